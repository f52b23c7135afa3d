/*
 * Checks the dispatch layer under the AppTest fixture. A SerialQueue must run its blocks one at a
 * time in submission order. A Group must call its notifyMain block once, on the main thread, after
 * every block and every manual enter is balanced, or at once when nothing is pending.
 */
#include "platform/foundation/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "support/environment_fixture.h"

namespace {

using namespace foundation;
using foundation::dispatch::Priority;

class DispatchTest : public testsupport::AppTest {};

TEST_F(DispatchTest, SerialQueueRunsBlocksOneAtATimeInOrder) {
  dispatch::SerialQueue queue("test.serial");
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 50; ++i) {
    queue.async([&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);  // unsynchronised on purpose: the queue must serialise
      running.fetch_sub(1);
    });
  }
  // A sync block queued behind the 50 async ones returns only after they have all run, so the
  // checks below see the finished order.
  queue.sync([] {});
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(DispatchTest, GroupNotifiesOnMainThreadOnceAfterEveryBlock) {
  dispatch::Group group;
  std::atomic<int> done{0};
  for (int i = 0; i < 8; ++i) group.async(Priority::High, [&] { ++done; });
  int notified = 0;
  int doneAtNotify = -1;
  bool onMain = false;
  group.notifyMain([&] {
    ++notified;
    doneAtNotify = done;
    onMain = RunLoop::isMainThread();
  });
  // Draining the main loop lets the workers finish and the main-thread notification run.
  runUntilIdle();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(doneAtNotify, 8);
  EXPECT_TRUE(onMain);
}

TEST_F(DispatchTest, EmptyGroupNotifiesAtOnce) {
  dispatch::Group group;
  bool notified = false;
  group.notifyMain([&] { notified = true; });
  runUntilIdle();
  EXPECT_TRUE(notified);
}

TEST_F(DispatchTest, ManualEnterKeepsGroupOpenUntilLeave) {
  dispatch::Group group;
  group.enter();
  bool notified = false;
  group.notifyMain([&] { notified = true; });
  runUntilIdle();
  EXPECT_FALSE(notified);
  group.leave();
  runUntilIdle();
  EXPECT_TRUE(notified);
}

}  // namespace
