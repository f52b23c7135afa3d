// Process-wide sequences of epoch milliseconds that never repeat a value.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class EpochSequence {
 public:
  constexpr EpochSequence() = default;
  EpochSequence(const EpochSequence&) = delete;
  EpochSequence& operator=(const EpochSequence&) = delete;

  // Thread-safe. The clock's current epoch milliseconds, or one more than the value this sequence gave
  // before when that is not smaller: the values strictly increase, even within one millisecond.
  int64_t next();

  // The `native_memo_id` of a new note: next() of the one note sequence of the process, in decimal (the
  // form of TimeUitls::haomiao()). No two notes made in one process get the same id.
  static std::string nextNativeMemoId();

 private:
  std::atomic<int64_t> last_{0};
};
