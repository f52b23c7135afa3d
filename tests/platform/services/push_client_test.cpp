/*
 * Tests the push client by driving it, then running the loop with runUntilIdle or advance, then
 * checking what its callbacks recorded. The fixture sends its four event callbacks into string
 * vectors. The tests cover which notify arguments are handed over, the random device token kept in
 * a user defaults file, the shared client following a reset of the standard defaults, local
 * notifications firing on time and badge change posts.
 */
#include "platform/services/push_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <cstdlib>
#include <regex>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/application_badge.h"
#include "support/environment_fixture.h"

namespace {

using namespace std::chrono_literals;

class PushClientTest : public testsupport::AppTest {
 protected:
  // Each event goes to its own vector. Remote payloads are kept as dumped JSON text and local
  // notifications by their alert body.
  PushClientTest() {
    client.setEvents(services::PushEvents{
        [this](const std::string& token) { tokens.push_back(token); },
        [this](const std::string& error) { errors.push_back(error); },
        [this](const nlohmann::json& userInfo) { remote.push_back(userInfo.dump()); },
        [this](const services::LocalNotification& n) { local.push_back(n.alertBody); },
    });
  }

  // Backed by a file in the data folder, so a second UserDefaults on the same path reads back what
  // this client stored.
  foundation::UserDefaults defaults{dataFolder() / "defaults.json"};
  services::DevicePushClient client{defaults};
  std::vector<std::string> tokens;
  std::vector<std::string> errors;
  std::vector<std::string> remote;
  std::vector<std::string> local;
};

struct NotifyCase {
  const char* name;
  const char* argument;
  bool delivered;
};

void PrintTo(const NotifyCase& c, std::ostream* os) { *os << c.name; }

class NotifyHandOver : public PushClientTest, public testing::WithParamInterface<NotifyCase> {};

TEST_P(NotifyHandOver, OnlyAnObjectWithAnApsObjectIsDelivered) {
  const NotifyCase& c = GetParam();
  // The return value says whether the argument was accepted; the remote event itself comes later.
  EXPECT_EQ(client.handOverNotifyArgument(c.argument), c.delivered);
  EXPECT_TRUE(remote.empty()) << "delivered on the main loop, not inside the hand-over";
  runUntilIdle();
  if (c.delivered) {
    ASSERT_EQ(remote.size(), 1u);
    // Compared as parsed JSON, so key order and spacing in the dump do not matter.
    EXPECT_EQ(nlohmann::json::parse(remote[0]), nlohmann::json::parse(c.argument));
  } else {
    EXPECT_TRUE(remote.empty());
  }
}

// Only a JSON object whose "aps" member is itself an object is delivered, and its alert may be a
// string or an object. Malformed text, an empty string, a top-level array, a missing "aps" and a
// string "aps" are all refused.
INSTANTIATE_TEST_SUITE_P(
    Payloads, NotifyHandOver,
    testing::Values(NotifyCase{"valid", R"({"aps":{"alert":"该复习了","badge":3},"memo":"42"})", true},
                    NotifyCase{"alertAsDictionary", R"({"aps":{"alert":{"body":"b"}}})", true},
                    NotifyCase{"notJson", "{aps: alert}", false}, NotifyCase{"empty", "", false},
                    NotifyCase{"array", R"([{"aps":{}}])", false},
                    NotifyCase{"withoutAps", R"({"alert":"x"})", false},
                    NotifyCase{"apsNotAnObject", R"({"aps":"x"})", false}),
    [](const testing::TestParamInfo<NotifyCase>& info) { return std::string(info.param.name); });

// The process-wide client outlives a reset of the standard user defaults (a test's new data folder):
// it then keeps its token in the new ones instead of writing into the replaced ones.
TEST_F(PushClientTest, TheSharedClientFollowsTheStandardDefaultsAcrossAReset) {
  // Clears any installed client so shared() hands out the process-wide one.
  services::PushClient::install(nullptr);
  services::PushClient& shared = services::PushClient::shared();
  std::vector<std::string> seen;
  shared.setEvents(services::PushEvents{[&](const std::string& token) { seen.push_back(token); }});
  shared.registerForRemoteNotifications(15);
  runUntilIdle();
  ::setenv("VARNELO_HOME", (dataFolder() / "other-phone").c_str(), 1);
  // Points the standard defaults at a fresh folder through the home variable; the shared client
  // must now store its token there.
  foundation::UserDefaults::resetStandard();
  shared.registerForRemoteNotifications(15);
  runUntilIdle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1], seen[0]) << "the new folder's defaults had no token yet";
  // The second token is the one now stored under PushDeviceToken in the new standard defaults.
  EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("PushDeviceToken"), seen[1]);
  ::setenv("VARNELO_HOME", dataFolder().c_str(), 1);
  foundation::UserDefaults::resetStandard();
  services::PushClient::install(nullptr);
}

TEST_F(PushClientTest, DeviceTokenIsRandomAndKeptAcrossLaunches) {
  client.registerForRemoteNotifications(15);
  // The token comes through the run loop, not from inside the call.
  EXPECT_TRUE(tokens.empty());
  runUntilIdle();
  ASSERT_EQ(tokens.size(), 1u);
  // 64 lowercase hex characters, which is 32 bytes.
  EXPECT_TRUE(std::regex_match(tokens[0], std::regex("[0-9a-f]{64}")));

  // A later launch reads the same token back from the defaults file.
  foundation::UserDefaults reread(dataFolder() / "defaults.json");
  // A new client reading the same file stands for a later launch.
  services::DevicePushClient again(reread);
  std::string second;
  again.setEvents(services::PushEvents{[&](const std::string& token) { second = token; }});
  again.registerForRemoteNotifications(15);
  runUntilIdle();
  EXPECT_EQ(second, tokens[0]);

  // Another installation (an empty data folder) gets another token.
  foundation::UserDefaults otherDefaults(dataFolder() / "other.json");
  services::DevicePushClient third(otherDefaults);
  std::string thirdToken;
  third.setEvents(services::PushEvents{[&](const std::string& token) { thirdToken = token; }});
  third.registerForRemoteNotifications(15);
  runUntilIdle();
  EXPECT_EQ(thirdToken.size(), 64u);
  // A different defaults file gives a different token of the same 64-character length.
  EXPECT_NE(thirdToken, tokens[0]);
}

TEST_F(PushClientTest, LocalNotificationsFireAtTheirTimeUnlessCancelled) {
  const auto now = clock().now();
  client.scheduleLocalNotification({now + 10s, "later", {}});
  client.scheduleLocalNotification({now + 5s, "sooner", {}});
  // A time already past fires on the next loop run, while the two future ones stay scheduled.
  client.scheduleLocalNotification({now - 5s, "past", {}});
  runUntilIdle();
  EXPECT_EQ(local, std::vector<std::string>{"past"});
  // Only the two future notifications are still listed after "past" fires.
  EXPECT_EQ(client.scheduledLocalNotifications().size(), 2u);

  // Moving 5 s ahead reaches "sooner" at now + 5 s but not "later" at now + 10 s.
  advance(5s);
  EXPECT_EQ(local, (std::vector<std::string>{"past", "sooner"}));
  client.cancelAllLocalNotifications();
  EXPECT_TRUE(client.scheduledLocalNotifications().empty());
  // 60 s passes the time of "later", but it was cancelled and never fires.
  advance(60s);
  EXPECT_EQ(local.size(), 2u);
}

TEST_F(PushClientTest, BadgeChangesArePostedOnce) {
  int posts = 0;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      services::kApplicationBadgeNumberChangedNotification, [&](const foundation::Notification&) { ++posts; });
  // Setting the same value twice posts once. Setting -1 stores 0, which is a change from 3, so
  // posts ends at 2.
  services::setApplicationIconBadgeNumber(3);
  services::setApplicationIconBadgeNumber(3);
  EXPECT_EQ(services::applicationIconBadgeNumber(), 3);
  services::setApplicationIconBadgeNumber(-1);
  EXPECT_EQ(services::applicationIconBadgeNumber(), 0);
  EXPECT_EQ(posts, 2);
}

}  // namespace
