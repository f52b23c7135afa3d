/*
 * Exercises RunLoop::main under the AppTest fixture, whose advance moves the clock forward and
 * runs the timers it passes, and whose runUntilIdle drains the loop. Timers fire in deadline order
 * and read the clock at their own deadline. Posted tasks run on the main thread whichever thread
 * posts them. run and runUntil wake for work added elsewhere, and observeTurns reports each turn
 * that ran work.
 */
#include "platform/foundation/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "support/environment_fixture.h"

namespace {

using namespace std::chrono_literals;
using foundation::RunLoop;

class RunLoopTest : public testsupport::AppTest {};

TEST_F(RunLoopTest, TimersFireInTimeOrderNotSchedulingOrder) {
  std::vector<int> fired;
  auto& loop = RunLoop::main();
  auto t3 = loop.postAfter(3s, [&] { fired.push_back(3); });
  auto t1 = loop.postAfter(1s, [&] { fired.push_back(1); });
  auto t2 = loop.postAfter(2s, [&] { fired.push_back(2); });
  // At 1.5 s only the 1 s timer is due; the further 2 s reaches 3.5 s, past both remaining
  // deadlines.
  advance(1500ms);
  EXPECT_EQ(fired, (std::vector<int>{1}));
  advance(2s);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTest, TimerSeesClockAtItsOwnFireTime) {
  auto start = clock().now();
  std::vector<foundation::Duration> seen;
  auto a = RunLoop::main().postAfter(2s, [&] { seen.push_back(clock().now() - start); });
  auto b = RunLoop::main().postAfter(5s, [&] { seen.push_back(clock().now() - start); });
  // A single 10 s advance passes both deadlines, yet each callback must still read the clock at
  // its own deadline, and the clock ends at the full 10 s.
  advance(10s);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], foundation::Duration(2s));
  EXPECT_EQ(seen[1], foundation::Duration(5s));
  EXPECT_EQ(clock().now() - start, foundation::Duration(10s));
}

TEST_F(RunLoopTest, RepeatingTimerFiresOncePerIntervalUntilCancelled) {
  int count = 0;
  auto timer = RunLoop::main().scheduleRepeating(1s, [&] { ++count; });
  // 3.5 s of 1 s intervals holds deadlines at 1, 2 and 3 s, hence three firings.
  advance(3500ms);
  EXPECT_EQ(count, 3);
  timer->cancel();
  EXPECT_FALSE(timer->isValid());
  advance(5s);
  EXPECT_EQ(count, 3);
}

TEST_F(RunLoopTest, TimerScheduledByATimerFiresWithinTheSameAdvance) {
  std::vector<std::string> fired;
  foundation::TimerHandle inner;
  auto outer = RunLoop::main().postAfter(1s, [&] {
    fired.push_back("outer");
    inner = RunLoop::main().postAfter(1s, [&] { fired.push_back("inner"); });
  });
  // The inner timer is set at 1 s for 1 s later, so its 2 s deadline lies within the same 2 s
  // advance.
  advance(2s);
  EXPECT_EQ(fired, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(RunLoopTest, TaskPostedFromWorkerThreadRunsOnMainThread) {
  std::atomic<bool> ranOnMain{false};
  std::thread worker([&] { RunLoop::main().post([&] { ranOnMain = RunLoop::isMainThread(); }); });
  worker.join();
  runUntilIdle();
  EXPECT_TRUE(ranOnMain);
}

TEST_F(RunLoopTest, RunUntilIdleWaitsForBackgroundWorkAndWhatItPostsBack) {
  std::atomic<bool> gate{false};
  bool postedBack = false;
  foundation::dispatch::async(foundation::dispatch::Priority::Default, [&] {
    while (!gate) std::this_thread::yield();
    foundation::dispatch::asyncMain([&] { postedBack = true; });
  });
  // The worker is released only from inside runUntilIdle, so the loop finds its queue empty while the
  // worker still runs: only the worker's PendingWork keeps it from returning.
  RunLoop::main().post([&] { gate = true; });
  runUntilIdle();
  EXPECT_TRUE(postedBack);
  EXPECT_EQ(RunLoop::main().pendingWorkCount(), 0);
}

TEST_F(RunLoopTest, RunWakesAtOnceForATaskOrDueTimerAddedFromAnotherThread) {
  // run() waits up to a second at a time; something added from another thread must end the wait.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"task", [] { RunLoop::main().post([] { RunLoop::main().quit(); }); }},
      {"timer", [] { RunLoop::main().postAfter(0s, [] { RunLoop::main().quit(); }); }},
  };
  for (const auto& [name, addQuit] : cases) {
    SCOPED_TRACE(name);
    std::thread worker;
    // Started from inside run(), so the worker adds its quit while the loop is waiting (or about to).
    RunLoop::main().post([&] { worker = std::thread(addQuit); });
    auto start = std::chrono::steady_clock::now();
    // run() returns only after quit; the elapsed real time shows whether the worker's addition
    // woke the wait at once.
    RunLoop::main().run();
    auto waited = std::chrono::steady_clock::now() - start;
    worker.join();
    // Well under the one-second wait slice, so a missed wakeup would fail here.
    EXPECT_LT(waited, 500ms);
  }
}

TEST_F(RunLoopTest, RunUntilStopsWhenConditionHoldsAndGivesUpAfterTimeout) {
  int n = 0;
  RunLoop::main().post([&] { n = 1; });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return n == 1; }));
  // Nothing makes the condition true, so runUntil gives up after 30 ms and reports false.
  EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 30ms));
}

TEST_F(RunLoopTest, FutureTimerDoesNotKeepLoopBusy) {
  bool fired = false;
  auto timer = RunLoop::main().postAfter(1h, [&] { fired = true; });
  // runUntilIdle returns without firing the hour-away timer, which stays scheduled.
  runUntilIdle();
  EXPECT_FALSE(fired);
  EXPECT_TRUE(timer->isValid());
}

TEST_F(RunLoopTest, TurnObserverHearsOfEveryTurnThatRanWorkWhileItsTokenLives) {
  int turns = 0;
  auto token = RunLoop::main().observeTurns([&] { ++turns; });
  runUntilIdle();
  EXPECT_EQ(turns, 0);  // nothing ran
  RunLoop::main().post([] {});
  runUntilIdle();
  EXPECT_EQ(turns, 1);
  auto timer = RunLoop::main().postAfter(1s, [] {});
  advance(2s);
  EXPECT_EQ(turns, 2);  // the timer's turn
  token.reset();
  RunLoop::main().post([] {});
  runUntilIdle();
  // Once the token is reset, the posted task's turn must not be counted.
  EXPECT_EQ(turns, 2);
}

}  // namespace
