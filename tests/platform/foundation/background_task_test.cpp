/*
 * Checks background tasks against the fixture's advanceable clock. Each begun task counts in
 * openBackgroundTaskCount until it is ended or until its three-minute allowance lapses, at which
 * point its handler runs once on the main thread.
 */
#include "platform/foundation/background_task.h"

#include <gtest/gtest.h>

#include "support/environment_fixture.h"

namespace {

using namespace std::chrono_literals;

class BackgroundTaskTest : public testsupport::AppTest {};

TEST_F(BackgroundTaskTest, TaskEndedInTimeNeverExpires) {
  const int before = foundation::openBackgroundTaskCount();
  int expired = 0;
  auto task = foundation::beginBackgroundTask([&] { ++expired; });
  EXPECT_NE(task, foundation::kInvalidBackgroundTask);
  EXPECT_EQ(foundation::openBackgroundTaskCount(), before + 1);
  foundation::endBackgroundTask(task);
  foundation::endBackgroundTask(task);  // a second end does nothing
  foundation::endBackgroundTask(foundation::kInvalidBackgroundTask);
  EXPECT_EQ(foundation::openBackgroundTaskCount(), before);
  // An hour is far past the allowance, so any leftover expiry would have fired by now.
  advance(1h);
  EXPECT_EQ(expired, 0);
}

TEST_F(BackgroundTaskTest, AllowanceOfThreeMinutesRunsTheHandlerOnceAndEndsTheTask) {
  const int before = foundation::openBackgroundTaskCount();
  int expired = 0;
  auto first = foundation::beginBackgroundTask([&] { ++expired; });
  auto second = foundation::beginBackgroundTask({});
  EXPECT_NE(first, second);
  // 179 s plus the next 1 s makes exactly 180 s, the first moment the handler may run.
  advance(179s);
  EXPECT_EQ(expired, 0);
  advance(1s);
  EXPECT_EQ(expired, 1);
  EXPECT_TRUE(foundation::RunLoop::isMainThread());
  EXPECT_EQ(foundation::openBackgroundTaskCount(), before);
  foundation::endBackgroundTask(first);  // after expiry: nothing
  advance(1h);
  EXPECT_EQ(expired, 1);
}

}  // namespace
