/*
 * Tests network reachability in three layers. NetlinkState is fed netlink link, address and route
 * messages built byte by byte in the kernel's layout, and it classifies the connection by its
 * default routes. NetlinkNetworkSource is run on this machine and in a private network namespace
 * changed with iproute2. Reachability monitors over a ManualNetworkSource post
 * kReachabilityChangedNotification on the main loop. The message builders at the top feed the
 * classification, malformed-input and recorded-dump tests.
 */
#include "platform/services/reachability.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/netlink_source.h"
#include "support/environment_fixture.h"

namespace {

using services::NetlinkState;
using services::NetworkStatus;
using Bytes = std::vector<uint8_t>;

// Messages laid out as the kernel sends them: a header, the family header, 4-byte aligned attributes.
void appendAligned(Bytes& out, const void* data, size_t size) {
  // Copies size raw bytes from data onto the end of out.
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
  // Rounds the whole vector up to a multiple of 4 with zero bytes, so a 13-byte vector becomes 16.
  // This keeps each piece aligned only if out was aligned before, which every caller here ensures.
  out.resize((out.size() + 3) & ~size_t(3), 0);
}

// Copies size bytes from the address of value, so size may differ from sizeof(T), as it does for
// names.
template <typename T>
void appendAttribute(Bytes& out, uint16_t type, const T& value, size_t size = sizeof(T)) {
  // rta_len counts the 4-byte attribute header and the value but not the padding. A 7-byte name
  // gives 11, which is padded to 12 in out.
  rtattr header{static_cast<unsigned short>(sizeof(rtattr) + size), type};
  Bytes attribute(sizeof header);
  std::memcpy(attribute.data(), &header, sizeof header);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  attribute.insert(attribute.end(), bytes, bytes + size);
  appendAligned(out, attribute.data(), attribute.size());
}

template <typename Family>
Bytes message(uint16_t type, const Family& family, const Bytes& attributes) {
  Bytes body;
  appendAligned(body, &family, sizeof family);
  body.insert(body.end(), attributes.begin(), attributes.end());
  nlmsghdr header{};
  // nlmsg_len covers the 16-byte netlink header, the padded family header and every attribute with
  // its padding.
  header.nlmsg_len = uint32_t(sizeof header + body.size());
  header.nlmsg_type = type;
  Bytes out(sizeof header);
  std::memcpy(out.data(), &header, sizeof header);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Flags default to IFF_UP | IFF_RUNNING; passing 0 models a link that went down.
Bytes link(uint16_t type, int index, const std::string& name, unsigned flags = IFF_UP | IFF_RUNNING) {
  ifinfomsg info{};
  info.ifi_index = index;
  info.ifi_flags = flags;
  Bytes attributes;
  // Passing the first character by reference gives the string's buffer as the address, and
  // name.size() + 1 copies the name with its terminating NUL.
  appendAttribute(attributes, IFLA_IFNAME, *name.c_str(), name.size() + 1);
  return message(type, info, attributes);
}

// The address has prefix length 24 and universe scope by default; the loopback address passes host
// scope.
Bytes address(uint16_t type, int index, uint32_t ipv4, unsigned char scope = RT_SCOPE_UNIVERSE) {
  ifaddrmsg info{};
  info.ifa_family = AF_INET;
  info.ifa_prefixlen = 24;
  info.ifa_scope = scope;
  info.ifa_index = index;
  Bytes attributes;
  appendAttribute(attributes, IFA_LOCAL, ipv4);
  return message(type, info, attributes);
}

// A dstLen of 0 makes a default route, and any other length makes a route to a network. table
// picks the routing table, RTA_OIF carries the outgoing interface index and RTA_PRIORITY the
// metric.
Bytes defaultRoute(uint16_t type, int oif, uint32_t metric, unsigned char table = RT_TABLE_MAIN, unsigned char dstLen = 0) {
  rtmsg info{};
  info.rtm_family = AF_INET;
  info.rtm_dst_len = dstLen;
  info.rtm_table = table;
  info.rtm_type = RTN_UNICAST;
  Bytes attributes;
  appendAttribute(attributes, RTA_OIF, int32_t(oif));
  appendAttribute(attributes, RTA_PRIORITY, metric);
  return message(type, info, attributes);
}

// Concatenates messages into one datagram, the way the kernel batches them.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A machine with an Ethernet, a Wi-Fi and a WWAN device, each up with an address and no routes yet.
Bytes threeDevices() {
  // Interfaces 1 to 4. Loopback carries IFF_LOOPBACK and a host-scope address; the other three
  // carry universe-scope addresses.
  return join({link(RTM_NEWLINK, 1, "lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK), link(RTM_NEWLINK, 2, "enp3s0"),
               link(RTM_NEWLINK, 3, "wlp2s0"), link(RTM_NEWLINK, 4, "wwan0"),
               address(RTM_NEWADDR, 1, 0x0100007f, RT_SCOPE_HOST), address(RTM_NEWADDR, 2, 0x0201a8c0),
               address(RTM_NEWADDR, 3, 0x0202a8c0), address(RTM_NEWADDR, 4, 0x0a00000a)});
}

struct ClassificationCase {
  const char* name;
  Bytes changes;  // applied after threeDevices()
  NetworkStatus expected;
};

void PrintTo(const ClassificationCase& c, std::ostream* os) { *os << c.name; }

// A plain parameterized test with no AppTest fixture, since NetlinkState is used here without a
// run loop.
class Classification : public testing::TestWithParam<ClassificationCase> {};

TEST_P(Classification, DefaultRouteDecidesTheConnection) {
  NetlinkState state;
  state.apply(threeDevices());
  state.apply(GetParam().changes);
  EXPECT_EQ(state.classify(), GetParam().expected);
}

// Ethernet and Wi-Fi both classify as WiFi, and the modem as Cellular. With several default routes
// the lowest metric wins: 600 beats 700, and 50 beats 600. A default route stops counting once it
// is deleted or once its link goes down, disappears or loses its address. A route with a
// destination length of 24, or one in the local table, is not a default route.
INSTANTIATE_TEST_SUITE_P(
    Routes, Classification,
    testing::Values(
        ClassificationCase{"none", {}, NetworkStatus::NotReachable},
        ClassificationCase{"viaEthernet", defaultRoute(RTM_NEWROUTE, 2, 100), NetworkStatus::WiFi},
        ClassificationCase{"viaWifi", defaultRoute(RTM_NEWROUTE, 3, 600), NetworkStatus::WiFi},
        ClassificationCase{"viaWwan", defaultRoute(RTM_NEWROUTE, 4, 700), NetworkStatus::Cellular},
        ClassificationCase{"wifiWithLowerMetricThanWwan",
                           join({defaultRoute(RTM_NEWROUTE, 4, 700), defaultRoute(RTM_NEWROUTE, 3, 600)}),
                           NetworkStatus::WiFi},
        ClassificationCase{"wwanWithLowerMetricThanWifi",
                           join({defaultRoute(RTM_NEWROUTE, 4, 50), defaultRoute(RTM_NEWROUTE, 3, 600)}),
                           NetworkStatus::Cellular},
        ClassificationCase{"routeThatGoesAway",
                           join({defaultRoute(RTM_NEWROUTE, 3, 600), defaultRoute(RTM_DELROUTE, 3, 600)}),
                           NetworkStatus::NotReachable},
        ClassificationCase{"wifiRouteGoneLeavesWwan",
                           join({defaultRoute(RTM_NEWROUTE, 4, 700), defaultRoute(RTM_NEWROUTE, 3, 600),
                                 defaultRoute(RTM_DELROUTE, 3, 600)}),
                           NetworkStatus::Cellular},
        ClassificationCase{"linkDown", join({defaultRoute(RTM_NEWROUTE, 3, 600), link(RTM_NEWLINK, 3, "wlp2s0", 0)}),
                           NetworkStatus::NotReachable},
        ClassificationCase{"linkRemoved", join({defaultRoute(RTM_NEWROUTE, 3, 600), link(RTM_DELLINK, 3, "wlp2s0")}),
                           NetworkStatus::NotReachable},
        ClassificationCase{"addressRemoved",
                           join({defaultRoute(RTM_NEWROUTE, 3, 600), address(RTM_DELADDR, 3, 0x0202a8c0)}),
                           NetworkStatus::NotReachable},
        ClassificationCase{"onlyANonDefaultRoute", defaultRoute(RTM_NEWROUTE, 3, 600, RT_TABLE_MAIN, 24),
                           NetworkStatus::NotReachable},
        ClassificationCase{"defaultRouteOfAnotherTable", defaultRoute(RTM_NEWROUTE, 3, 600, RT_TABLE_LOCAL),
                           NetworkStatus::NotReachable}),
    [](const testing::TestParamInfo<ClassificationCase>& info) { return std::string(info.param.name); });

TEST(NetlinkState, TruncatedAndUnknownMessagesAreSkipped) {
  NetlinkState state;
  state.apply(threeDevices());
  Bytes route = defaultRoute(RTM_NEWROUTE, 3, 600);

  // The header promises more than the datagram holds.
  Bytes truncated(route.begin(), route.end() - 4);
  // apply returns how many messages it took from the datagram, here 0.
  EXPECT_EQ(state.apply(truncated), 0);
  // An attribute longer than its message.
  Bytes badAttribute = route;
  rtattr attribute;
  // The first attribute sits right after the 16-byte netlink header and the aligned rtmsg. Its
  // length is raised to 200, past the end of the message.
  std::memcpy(&attribute, badAttribute.data() + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(rtmsg)), sizeof attribute);
  attribute.rta_len = 200;
  std::memcpy(badAttribute.data() + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(rtmsg)), &attribute, sizeof attribute);
  EXPECT_EQ(state.apply(badAttribute), 0);
  // A family header cut short, a type the state does not know, and a length below the header's own.
  Bytes shortBody = message(RTM_NEWROUTE, uint16_t(0), {});
  Bytes unknown = route;
  // RTM_NEWNEIGH is a valid netlink type, but not one the state tracks.
  reinterpret_cast<nlmsghdr*>(unknown.data())->nlmsg_type = RTM_NEWNEIGH;
  Bytes tooShort = route;
  // 3 is smaller than the 16-byte netlink header itself.
  reinterpret_cast<nlmsghdr*>(tooShort.data())->nlmsg_len = 3;
  EXPECT_EQ(state.apply(join({shortBody, unknown})), 0);
  EXPECT_EQ(state.apply(tooShort), 0);
  // None of the broken route messages left a route behind.
  EXPECT_EQ(state.classify(), NetworkStatus::NotReachable);

  // The same route whole, after all that, is taken.
  EXPECT_EQ(state.apply(route), 1);
  EXPECT_EQ(state.classify(), NetworkStatus::WiFi);
}

TEST(NetlinkState, RandomBytesNeverCrash) {
  NetlinkState state;
  // A fixed seed, so every run feeds the same bytes and any crash reproduces.
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    // Odd rounds damage a valid dump, and even rounds damage 64 zero bytes.
    Bytes bytes = round % 2 ? threeDevices() : Bytes(64);
    for (auto& b : bytes) {
      // A linear congruential step. About one byte in seven is replaced with the seed's top byte.
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 7 == 0) b = uint8_t(seed >> 24);
    }
    // Only the absence of a crash is checked; the results are ignored.
    state.apply(bytes);
    (void)state.classify();
  }
}

// A dump of a real machine (Ethernet eth0 with IPv4 and IPv6 default routes), recorded as it came from
// the kernel: each datagram as a 32-bit native length followed by its bytes.
TEST(NetlinkState, RecordedDumpOfAnEthernetMachineIsReachable) {
  std::ifstream in(VARNELO_SERVICES_TEST_DATA "/netlink_dump_eth0.bin", std::ios::binary);
  ASSERT_TRUE(in);
  NetlinkState state;
  int applied = 0;
  uint32_t length = 0;
  // The loop ends when no further length can be read at the end of the file. A datagram shorter
  // than its stated length fails the assertion.
  while (in.read(reinterpret_cast<char*>(&length), sizeof length)) {
    Bytes datagram(length);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(datagram.data()), length));
    applied += state.apply(datagram);
  }
  // More than 5 messages were taken from the dump.
  EXPECT_GT(applied, 5);
  // An Ethernet default route classifies as WiFi.
  EXPECT_EQ(state.classify(), NetworkStatus::WiFi);

  // eth0 is interface 4 in the recording; its IPv4 and IPv6 default routes going away leave nothing.
  state.apply(defaultRoute(RTM_DELROUTE, 4, 0));
  EXPECT_EQ(state.classify(), NetworkStatus::WiFi) << "the IPv6 default route remains";
  // Flags 0 take eth0 down, so its IPv6 default route stops counting too.
  state.apply(link(RTM_NEWLINK, 4, "eth0", 0));
  EXPECT_EQ(state.classify(), NetworkStatus::NotReachable);
}

TEST(NetlinkNetworkSource, ReadsThisMachineWithoutBlocking) {
  services::NetlinkNetworkSource source;
  const NetworkStatus status = source.connection();
  EXPECT_TRUE(status == NetworkStatus::NotReachable || status == NetworkStatus::WiFi ||
              status == NetworkStatus::Cellular);
  // localhost resolves, and an empty name never does.
  EXPECT_TRUE(source.resolves("localhost"));
  EXPECT_FALSE(source.resolves(""));
}

// The machine's source in a network namespace of its own, changed with iproute2 as an administrator
// would: the source follows the kernel's change messages and posts each change of the connection on the
// main loop. Only a helper thread enters the namespace, so the rest of the test process keeps its network.
class PrivateNetwork {
 public:
  // unshare with CLONE_NEWNET moves only the calling thread into a new namespace, so a separate
  // thread does it and is joined. The open descriptor keeps the namespace alive after that thread
  // ends and lets run() enter it later. When unshare fails, fd_ stays -1 and source_ stays empty.
  PrivateNetwork() {
    std::thread([this] {
      if (::unshare(CLONE_NEWNET) != 0) return;
      fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      // Made inside the namespace: its socket and its thread stay there.
      source_ = std::make_shared<services::NetlinkNetworkSource>();
    }).join();
  }
  ~PrivateNetwork() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Requires both the namespace and a working ip command inside it; callers check this before
  // calling source().
  bool available() const { return fd_ >= 0 && run("ip link show lo > /dev/null 2>&1"); }
  // Dereferences source_, so it is only valid after available() returned true.
  services::NetlinkNetworkSource& source() { return *source_; }

  // Runs a shell command inside the namespace; true when it succeeded.
  bool run(const std::string& command) const {
    // status stays -1 when setns fails, so run returns false.
    int status = -1;
    std::thread([&] {
      // setns moves only the fresh thread, and the child process std::system starts from it begins
      // in the namespace. std::system returns the raw wait status, which is 0 only on a zero exit.
      if (::setns(fd_, CLONE_NEWNET) == 0) status = std::system(command.c_str());
    }).join();
    return status == 0;
  }

 private:
  int fd_ = -1;
  std::shared_ptr<services::NetlinkNetworkSource> source_;
};

TEST(NetlinkNetworkSource, FollowsRouteChangesOfTheKernel) {
  testsupport::TempDataFolder folder;
  PrivateNetwork network;
  if (!network.available()) GTEST_SKIP() << "no private network namespace or no iproute2 here";
  int changes = 0;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      services::NetworkSource::kChangedNotification, [&](const foundation::Notification& n) {
        // Counts only posts from this test's source, matched by pointer, so other sources' posts
        // are ignored.
        if (std::any_cast<services::NetworkSource*>(n.object) == &network.source()) ++changes;
      });
  auto& loop = foundation::RunLoop::main();
  // Runs the main loop until both the status and the running count of posts match. The count keeps
  // growing across steps: 1, 2, 3, 4.
  auto settlesAt = [&](NetworkStatus status, int changeCount) {
    return loop.runUntil([&] { return network.source().connection() == status && changes == changeCount; });
  };
  // A fresh namespace has no default route.
  EXPECT_EQ(network.source().connection(), NetworkStatus::NotReachable);

  // A modem (wwan0) with an address and the default route: cellular.
  ASSERT_TRUE(network.run("ip link add wwan0 type veth peer name modem-peer && ip link set modem-peer up && "
                          "ip addr add 10.64.0.2/24 dev wwan0 && ip link set wwan0 up && "
                          "ip route add default dev wwan0 metric 700"));
  EXPECT_TRUE(settlesAt(NetworkStatus::Cellular, 1));

  // A wireless link with a better default route takes over; when it goes, the modem is left.
  ASSERT_TRUE(network.run("ip link add wlan0 type veth peer name wlan-peer && ip link set wlan-peer up && "
                          "ip addr add 192.168.7.2/24 dev wlan0 && ip link set wlan0 up && "
                          "ip route add default dev wlan0 metric 600"));
  EXPECT_TRUE(settlesAt(NetworkStatus::WiFi, 2));
  // Deleting wlan0 removes its address and route with it, which leaves wwan0's route at metric
  // 700.
  ASSERT_TRUE(network.run("ip link del wlan0"));
  EXPECT_TRUE(settlesAt(NetworkStatus::Cellular, 3));

  // The last default route goes away.
  ASSERT_TRUE(network.run("ip route del default dev wwan0"));
  EXPECT_TRUE(settlesAt(NetworkStatus::NotReachable, 4));
}

// The monitors on a source the test sets.
class ReachabilityTest : public testsupport::AppTest {
 protected:
  // Records every reachability post with the monitor that sent it, that monitor's status at post
  // time and whether the post came on the main thread.
  ReachabilityTest() {
    token_ = foundation::NotificationCenter::defaultCenter().addObserver(
        services::kReachabilityChangedNotification, [this](const foundation::Notification& n) {
          auto monitor = std::any_cast<std::shared_ptr<services::Reachability>>(n.object);
          posts.push_back({monitor.get(), monitor->status(), foundation::RunLoop::isMainThread()});
        });
  }
  // Releases any resolution still held by holdResolution before the fixture goes.
  ~ReachabilityTest() override { source->release(); }

  struct Post {
    services::Reachability* monitor;
    NetworkStatus status;
    bool onMainThread;
  };
  std::shared_ptr<services::ManualNetworkSource> source = std::make_shared<services::ManualNetworkSource>();
  std::vector<Post> posts;

 private:
  foundation::ObserverToken token_;
};

TEST_F(ReachabilityTest, InternetMonitorAnswersAtOnceAndPostsEachChangeOnTheMainLoop) {
  source->setConnection(NetworkStatus::WiFi);
  runUntilIdle();
  // The connection was set before the monitor existed, so the monitor must read the current state
  // when it is created.
  auto monitor = services::Reachability::forInternetConnection(source);
  EXPECT_EQ(monitor->status(), NetworkStatus::WiFi);
  // Posts start only from startNotifier on.
  monitor->startNotifier();

  source->setConnection(NetworkStatus::Cellular);
  EXPECT_TRUE(posts.empty()) << "the change arrives through the main loop, not inside the setter";
  runUntilIdle();
  source->setConnection(NetworkStatus::NotReachable);
  runUntilIdle();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].monitor, monitor.get());
  EXPECT_EQ(posts[0].status, NetworkStatus::Cellular);
  EXPECT_EQ(posts[1].status, NetworkStatus::NotReachable);
  EXPECT_TRUE(posts[0].onMainThread && posts[1].onMainThread);

  // After stopNotifier a change still reaches the source but posts nothing.
  monitor->stopNotifier();
  source->setConnection(NetworkStatus::WiFi);
  runUntilIdle();
  EXPECT_EQ(posts.size(), 2u);
}

TEST_F(ReachabilityTest, CellularCountsAsNotReachableWhenSetSoAndPostsNothingForIt) {
  source->setConnection(NetworkStatus::NotReachable);
  source->setResolvable("probe.example", true);
  auto probe = services::Reachability::forHost("probe.example", source);
  // With cellular not counted, the probe stays NotReachable on a cellular connection: no status
  // change, so no post.
  probe->setCellularCountsAsReachable(false);
  probe->startNotifier();
  // This monitor is never started, so it never posts, yet its status still follows the source.
  auto internet = services::Reachability::forInternetConnection(source);

  source->setConnection(NetworkStatus::Cellular);
  runUntilIdle();
  EXPECT_EQ(probe->status(), NetworkStatus::NotReachable);
  EXPECT_EQ(internet->status(), NetworkStatus::Cellular);
  EXPECT_TRUE(posts.empty());

  // WiFi is the probe's first real change, so it gives exactly one post.
  source->setConnection(NetworkStatus::WiFi);
  runUntilIdle();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].monitor, probe.get());
  EXPECT_EQ(posts[0].status, NetworkStatus::WiFi);
}

TEST_F(ReachabilityTest, HostThatDoesNotResolveIsNotReachable) {
  source->setConnection(NetworkStatus::WiFi);
  // Never marked resolvable on the source, so the name does not resolve.
  auto monitor = services::Reachability::forHost("nowhere.invalid", source);
  monitor->startNotifier();
  runUntilIdle();
  EXPECT_EQ(monitor->status(), NetworkStatus::NotReachable);
  // The status never left NotReachable, so nothing is posted.
  EXPECT_TRUE(posts.empty());
}

TEST_F(ReachabilityTest, SlowResolutionNeverBlocksTheMainThread) {
  source->setConnection(NetworkStatus::WiFi);
  source->setResolvable("probe.example", true);
  // Keeps resolution pending until release() is called.
  source->holdResolution();
  auto monitor = services::Reachability::forHost("probe.example", source);
  monitor->startNotifier();

  // The main loop keeps running tasks while the resolution waits.
  bool ran = false;
  foundation::RunLoop::main().post([&] { ran = true; });
  // runUntil returns true once ran is set, which shows the loop kept running tasks while the
  // resolution waited.
  EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return ran; }));
  EXPECT_EQ(monitor->status(), NetworkStatus::NotReachable);
  EXPECT_TRUE(posts.empty());

  // Lets the held resolution finish; its result arrives as a single post on the main thread.
  source->release();
  runUntilIdle();
  EXPECT_EQ(monitor->status(), NetworkStatus::WiFi);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_TRUE(posts[0].onMainThread);
}

}  // namespace
