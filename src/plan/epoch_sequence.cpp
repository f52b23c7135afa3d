/*
 * Hands out strictly increasing epoch milliseconds through a lock-free compare-and-swap loop.
 */
#include "plan/epoch_sequence.h"

#include "platform/foundation/clock.h"

int64_t EpochSequence::next() {
  const int64_t now = foundation::epochMilliseconds(foundation::Clock::current().now());
  int64_t last = last_.load();
  int64_t next = 0;
  // On failure, compare_exchange_weak reloads last, so next is recomputed. For example, now 1000
  // and last 1000 give 1001.
  do {
    next = now > last ? now : last + 1;
  } while (!last_.compare_exchange_weak(last, next));
  return next;
}

std::string EpochSequence::nextNativeMemoId() {
  static EpochSequence notes;
  return std::to_string(notes.next());
}
