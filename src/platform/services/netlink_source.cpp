/*
 * Builds a model of the kernel's links, global addresses and default routes from rtnetlink bytes,
 * and classifies it into a NetworkStatus. Each parser reads a header by copying it, checks its
 * length against the bytes left, and steps on by the aligned length clamped to what remains. A
 * background thread owns reading the socket after the first dump. A mutex guards the model and its
 * status, which connection() reads from other threads. The destructor wakes that thread through an
 * eventfd and joins it before closing either descriptor.
 */
#include "platform/services/netlink_source.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/foundation/log.h"

namespace services {
namespace {

template <typename T>
std::optional<T> readStruct(std::span<const uint8_t> bytes) {
  // Too few bytes yields nullopt; memcpy copies the struct out rather than reading it in place
  // from an unaligned byte buffer.
  if (bytes.size() < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data(), sizeof(T));
  return value;
}

// Rounds up to a multiple of four: 5 becomes 8, 8 stays 8, 0 stays 0.
constexpr size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// The attributes after a family header, by type; empty (and false) when an attribute is malformed.
struct Attributes {
  std::map<uint16_t, std::span<const uint8_t>> byType;

  bool parse(std::span<const uint8_t> bytes) {
    while (bytes.size() >= sizeof(rtattr)) {
      auto header = *readStruct<rtattr>(bytes);
      // An attribute length shorter than its own header, or running past the bytes, rejects the
      // whole set.
      if (header.rta_len < sizeof(rtattr) || header.rta_len > bytes.size()) return false;
      // The mask drops the nested and byte-order flag bits from the type. A repeated type keeps
      // the last value seen.
      byType[header.rta_type & NLA_TYPE_MASK] = bytes.subspan(sizeof(rtattr), header.rta_len - sizeof(rtattr));
      // The padded length of the last attribute can exceed what is left; clamping keeps the offset
      // inside the span and ends the loop.
      bytes = bytes.subspan(std::min(bytes.size(), align4(header.rta_len)));
    }
    return true;
  }

  std::optional<std::span<const uint8_t>> get(uint16_t type) const {
    auto it = byType.find(type);
    if (it == byType.end()) return std::nullopt;
    return it->second;
  }

  template <typename T>
  std::optional<T> value(uint16_t type) const {
    auto data = get(type);
    return data ? readStruct<T>(*data) : std::nullopt;
  }
};

// The payload after a family header of `headerSize` bytes, and its attributes; nullopt when malformed.
std::optional<Attributes> attributesAfter(std::span<const uint8_t> payload, size_t headerSize) {
  if (payload.size() < headerSize) return std::nullopt;
  Attributes attributes;
  // Attributes start at the header size rounded up to four; rtmsg's 12 bytes stay 12, while a
  // 5-byte header would start them at 8.
  if (!attributes.parse(payload.subspan(std::min(payload.size(), align4(headerSize))))) return std::nullopt;
  return attributes;
}

// rfind at position 0 is a prefix test: "wwan0" gives true, "eth0" false.
bool isCellularName(const std::string& name) { return name.rfind("ww", 0) == 0; }

}  // namespace

int NetlinkState::apply(std::span<const uint8_t> datagram) {
  int applied = 0;
  while (datagram.size() >= sizeof(nlmsghdr)) {
    auto header = *readStruct<nlmsghdr>(datagram);
    // A bad length stops the rest of the datagram, since every later message's position depends on
    // it.
    if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size()) break;  // truncated
    if (applyMessage(header.nlmsg_type, datagram.subspan(sizeof(nlmsghdr), header.nlmsg_len - sizeof(nlmsghdr)))) {
      ++applied;
    }
    datagram = datagram.subspan(std::min(datagram.size(), size_t(NLMSG_ALIGN(header.nlmsg_len))));
  }
  return applied;
}

bool NetlinkState::applyMessage(uint16_t type, std::span<const uint8_t> payload) {
  switch (type) {
    case RTM_NEWLINK:
    case RTM_DELLINK:
      return applyLink(type, payload);
    case RTM_NEWADDR:
    case RTM_DELADDR:
      return applyAddress(type, payload);
    case RTM_NEWROUTE:
    case RTM_DELROUTE:
      return applyRoute(type, payload);
    default:
      return false;
  }
}

bool NetlinkState::applyLink(uint16_t type, std::span<const uint8_t> payload) {
  auto info = readStruct<ifinfomsg>(payload);
  auto attributes = attributesAfter(payload, sizeof(ifinfomsg));
  if (!info || !attributes) return false;
  if (type == RTM_DELLINK) {
    // Addresses and routes of a deleted link stay stored, but classify() skips any route whose
    // link is missing.
    links_.erase(info->ifi_index);
    return true;
  }
  // operator[] creates the link on first sight. A message without IFLA_IFNAME keeps the name from
  // earlier messages.
  Link& link = links_[info->ifi_index];
  link.flags = info->ifi_flags;
  if (auto name = attributes->get(IFLA_IFNAME)) {
    std::string text(reinterpret_cast<const char*>(name->data()), name->size());
    // Cut at the first NUL so the kernel's terminator is not part of the name.
    link.name = text.substr(0, text.find('\0'));
  }
  return true;
}

bool NetlinkState::applyAddress(uint16_t type, std::span<const uint8_t> payload) {
  auto info = readStruct<ifaddrmsg>(payload);
  auto attributes = attributesAfter(payload, sizeof(ifaddrmsg));
  if (!info || !attributes) return false;
  auto address = attributes->get(IFA_LOCAL);
  if (!address) address = attributes->get(IFA_ADDRESS);
  if (!address) return false;
  AddressKey key{info->ifa_family, int(info->ifa_index),
                 std::string(reinterpret_cast<const char*>(address->data()), address->size()), info->ifa_prefixlen};
  if (type == RTM_DELADDR) {
    globalAddresses_.erase(key);
  } else if (info->ifa_scope == RT_SCOPE_UNIVERSE) {
    globalAddresses_.insert(key);
  }
  return true;
}

bool NetlinkState::applyRoute(uint16_t type, std::span<const uint8_t> payload) {
  auto route = readStruct<rtmsg>(payload);
  auto attributes = attributesAfter(payload, sizeof(rtmsg));
  if (!route || !attributes) return false;
  // RTA_TABLE can hold table ids above the 8-bit rtm_table, so it takes precedence when present.
  const uint32_t table = attributes->value<uint32_t>(RTA_TABLE).value_or(route->rtm_table);
  // Routes with a destination prefix, non-unicast routes and routes of other tables are valid
  // messages: counted as applied but not stored.
  if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST || table != RT_TABLE_MAIN) return true;
  // A route without a priority counts as metric 0.
  const uint32_t metric = attributes->value<uint32_t>(RTA_PRIORITY).value_or(0);

  std::vector<int> outputs;
  if (auto oif = attributes->value<int32_t>(RTA_OIF)) outputs.push_back(*oif);
  // Every next hop of a multipath route becomes its own key with the route's shared metric.
  if (auto hops = attributes->get(RTA_MULTIPATH)) {
    std::span<const uint8_t> rest = *hops;
    while (auto hop = readStruct<rtnexthop>(rest)) {
      // A malformed next hop rejects the whole message before any key is stored.
      if (hop->rtnh_len < sizeof(rtnexthop) || hop->rtnh_len > rest.size()) return false;
      outputs.push_back(hop->rtnh_ifindex);
      rest = rest.subspan(std::min(rest.size(), align4(hop->rtnh_len)));
    }
  }
  for (int output : outputs) {
    // Family is part of the key, so IPv4 and IPv6 default routes through the same link are kept
    // apart.
    RouteKey key{route->rtm_family, table, metric, output};
    if (type == RTM_DELROUTE) {
      defaultRoutes_.erase(key);
    } else {
      defaultRoutes_.insert(key);
    }
  }
  return true;
}

NetworkStatus NetlinkState::classify() const {
  std::optional<std::pair<uint32_t, bool>> best;  // (metric, cellular): the smaller wins
  for (const auto& [family, table, metric, output] : defaultRoutes_) {
    auto link = links_.find(output);
    if (link == links_.end()) continue;
    if ((link->second.flags & IFF_UP) == 0 || (link->second.flags & IFF_RUNNING) == 0) continue;
    // The empty address and zero prefix sort before any real key of this family and interface. The
    // checks below confirm the found key belongs to them.
    auto address = globalAddresses_.lower_bound(AddressKey{family, output, "", 0});
    if (address == globalAddresses_.end() || std::get<0>(*address) != family || std::get<1>(*address) != output) {
      continue;
    }
    std::pair<uint32_t, bool> candidate{metric, isCellularName(link->second.name)};
    // Pairs compare metric first, then false before true. (100, cellular) against (100, not) picks
    // WiFi; (50, cellular) against (100, not) picks Cellular.
    if (!best || candidate < *best) best = candidate;
  }
  if (!best) return NetworkStatus::NotReachable;
  return best->second ? NetworkStatus::Cellular : NetworkStatus::WiFi;
}

void NetlinkState::clear() {
  links_.clear();
  globalAddresses_.clear();
  defaultRoutes_.clear();
}

struct NetlinkNetworkSource::Impl {
  explicit Impl(NetlinkNetworkSource& owner) : owner(owner) {}

  ~Impl() {
    // The eventfd write makes poll in follow() report stopFd and return. The join comes before the
    // closes, so the thread never polls a closed descriptor.
    if (thread.joinable()) {
      const uint64_t one = 1;
      (void)::write(stopFd, &one, sizeof one);
      thread.join();
    }
    if (fd >= 0) ::close(fd);
    if (stopFd >= 0) ::close(stopFd);
  }

  bool open() {
    fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    // A 1 MiB receive buffer makes overruns rarer; a failure to set it is ignored.
    const int bufferSize = 1 << 20;
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    // Made last; if an earlier step fails, the destructor still closes whatever descriptor was
    // opened.
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    return stopFd >= 0;
  }

  // Reads the three tables anew. Changes arriving meanwhile are applied in order with the dump.
  bool dumpAll() {
    // Holding the mutex for all three dumps keeps connection() from reading a half-built model.
    std::lock_guard lock(mutex);
    state.clear();
    for (uint16_t request : {RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE}) {
      if (!dump(request)) return false;
    }
    status = state.classify();
    return true;
  }

  // REQUIRES: mutex held.
  bool dump(uint16_t request) {
    struct {
      nlmsghdr header;
      rtgenmsg body;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = request;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // A fresh sequence number lets endsDump tell this request's end from any other message.
    message.header.nlmsg_seq = ++sequence;
    message.body.rtgen_family = AF_UNSPEC;
    if (::send(fd, &message, sizeof message, 0) < 0) return false;
    for (;;) {
      // With MSG_TRUNC the real datagram length is returned, which can exceed the buffer; the span
      // is clamped to the bytes actually held.
      ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      std::span<const uint8_t> datagram(buffer.data(), std::min(size_t(n), buffer.size()));
      state.apply(datagram);
      if (endsDump(datagram)) return true;
    }
  }

  bool endsDump(std::span<const uint8_t> datagram) const {
    while (auto header = readStruct<nlmsghdr>(datagram)) {
      if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > datagram.size()) return false;
      // Either NLMSG_DONE or NLMSG_ERROR carrying this request's sequence ends the wait for the
      // dump.
      if (header->nlmsg_seq == sequence && (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR)) {
        return true;
      }
      datagram = datagram.subspan(std::min(datagram.size(), size_t(NLMSG_ALIGN(header->nlmsg_len))));
    }
    return false;
  }

  void follow() {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Any event on stopFd ends the thread, even when netlink data is waiting as well.
      if (fds[1].revents != 0) return;
      // Non-blocking, so a wake-up with nothing to read gives EAGAIN and returns to poll instead
      // of blocking.
      ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
      NetworkStatus before;
      NetworkStatus after;
      if (n < 0 && errno == ENOBUFS) {
        // Changes were lost: the tables are read again.
        before = connection();
        // connection() and dumpAll() each take the mutex themselves, so neither is called with it
        // held. A failed dump ends the thread with the old status kept.
        if (!dumpAll()) return;
        after = connection();
      } else if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      } else {
        std::lock_guard lock(mutex);
        before = status;
        state.apply(std::span<const uint8_t>(buffer.data(), std::min(size_t(n), buffer.size())));
        status = state.classify();
        after = status;
      }
      // Notified outside the lock, and only when the classification changed.
      if (before != after) owner.postChanged();
    }
  }

  NetworkStatus connection() const {
    std::lock_guard lock(mutex);
    return status;
  }

  NetlinkNetworkSource& owner;
  int fd = -1;
  int stopFd = -1;
  uint32_t sequence = 0;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 1024);
  mutable std::mutex mutex;
  NetlinkState state;  // guarded by mutex
  NetworkStatus status = NetworkStatus::NotReachable;  // guarded by mutex
  std::thread thread;
};

NetlinkNetworkSource::NetlinkNetworkSource() : impl_(std::make_unique<Impl>(*this)) {
  // On failure no thread is started, and status keeps its initial NotReachable, since a failed
  // dump returns before assigning it.
  if (!impl_->open() || !impl_->dumpAll()) {
    foundation::debugLogf("reachability: rtnetlink unavailable (%s); the network counts as not reachable",
                          std::strerror(errno));
    return;
  }
  // Started only after the first dump, so the constructor and the thread never read the socket at
  // the same time.
  impl_->thread = std::thread([impl = impl_.get()] { impl->follow(); });
}

NetlinkNetworkSource::~NetlinkNetworkSource() = default;

NetworkStatus NetlinkNetworkSource::connection() const { return impl_->connection(); }

bool NetlinkNetworkSource::resolves(const std::string& host) const {
  if (host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  // Blocks until the resolver answers. Success is the return code alone; the address list is only
  // freed.
  const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (result) ::freeaddrinfo(result);
  return error == 0;
}

}  // namespace services
