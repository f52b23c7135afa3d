/*
 * Checks NotificationCenter::defaultCenter. post calls the observers of the matching name before
 * it returns, passing the object in Notification::object. An observer stays registered only while
 * its ObserverToken lives, even when another observer drops that token in the middle of a post.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using foundation::Notification;
using foundation::NotificationCenter;

TEST(NotificationCenterTest, DeliversByNameWithObjectSynchronously) {
  auto& center = NotificationCenter::defaultCenter();
  std::string received;
  int other = 0;
  auto token = center.addObserver("Filter_Notification", [&](const Notification& n) {
    received = std::any_cast<std::string>(n.object);
  });
  auto otherToken = center.addObserver("Other", [&](const Notification&) { ++other; });
  center.post("Filter_Notification", std::string("数学"));
  EXPECT_EQ(received, "数学");
  EXPECT_EQ(other, 0);
}

TEST(NotificationCenterTest, DroppedTokenStopsDelivery) {
  auto& center = NotificationCenter::defaultCenter();
  int count = 0;
  auto token = center.addObserver("n", [&](const Notification&) { ++count; });
  center.post("n");
  token.reset();
  center.post("n");
  EXPECT_EQ(count, 1);
}

TEST(NotificationCenterTest, ObserverMayDropAnotherObserverDuringPost) {
  auto& center = NotificationCenter::defaultCenter();
  int second = 0;
  foundation::ObserverToken secondToken;
  auto first = center.addObserver("n", [&](const Notification&) { secondToken.reset(); });
  secondToken = center.addObserver("n", [&](const Notification&) { ++second; });
  center.post("n");
  // The second observer, dropped by the first during the post, must not be called even in that
  // same post.
  EXPECT_EQ(second, 0);
}

}  // namespace
