// The one pango lock lets a waiting main thread go first: a background layout that takes the lock again
// after every paragraph must not keep a frame waiting until the whole layout is done.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/main_thread.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/pango_support.h"

namespace {

// Some work done while the lock is held: a paragraph's layout stands in as plain arithmetic.
unsigned pieceOfWork(unsigned seed) {
  for (int i = 0; i < 20000; ++i) seed = seed * 1664525u + 1013904223u;
  return seed;
}

TEST(PangoLock, AWaitingMainThreadGoesBeforeABackgroundThreadThatTakesItAgainAndAgain) {
  foundation::RunLoop::main();
  ASSERT_TRUE(foundation::onMainThread());
  std::atomic<bool> stop{false};
  std::atomic<long> pieces{0};
  std::atomic<unsigned> sink{0};
  std::thread worker([&] {
    unsigned seed = 1;
    while (!stop.load()) {
      auto lock = graphics::detail::lockPango();
      seed = pieceOfWork(seed);
      pieces.fetch_add(1);
    }
    sink.store(seed);
  });
  int overtakenRounds = 0;  // rounds in which the worker went first more than the bound below
  for (int round = 0; round < 20; ++round) {
    const long ready = pieces.load() + 3;  // the worker is busy taking the lock again and again
    while (pieces.load() < ready) std::this_thread::yield();
    const long asked = pieces.load();
    long got = 0;
    {
      auto lock = graphics::detail::lockPango();
      got = pieces.load();
    }
    // The piece under way when the main thread asked, and at most one that took the lock just before.
    if (got - asked > 2) ++overtakenRounds;
  }
  stop.store(true);
  worker.join();
  // A round may miss the bound only when this thread was preempted between reading the count and asking
  // for the lock; a lock that lets the worker go on misses it in nearly every round.
  EXPECT_LE(overtakenRounds, 2);
}

}  // namespace
