// The one source of "now" for the whole process.
//
// Wall time drives dates (the plan's day, epoch texts) and the main run loop's timers alike, so a test
// that installs a ManualClock controls both: advancing it is the only way time passes.
// Local-time conversions use the process's time zone (TZ), read at every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace foundation {

using TimePoint = std::chrono::system_clock::time_point;
using Duration = std::chrono::system_clock::duration;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // True when time passes only by advance(): the run loop then never waits for a timer in real time.
  virtual bool isManual() const { return false; }

  // The clock of the process; the system clock unless a test installed another. The reference stays
  // valid while its clock is owned: always for the system clock (one instance for the process); for an
  // installed clock, while its installer holds it. Code that may race an install() of another thread
  // and keeps the clock beyond one call takes currentShared().
  static Clock& current();
  static std::shared_ptr<Clock> currentShared();
  // Installs `clock` for the whole process (nullptr restores the system clock).
  static void install(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// Thread-safe manual clock for tests: time stands still until set or advanced.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start) : now_(start) {}
  TimePoint now() const override;
  bool isManual() const override { return true; }
  void set(TimePoint t);
  void advance(Duration d);

 private:
  mutable std::mutex mutex_;
  TimePoint now_;
};

// A broken-down local time in the process's time zone.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime toLocalTime(TimePoint t);
// The moment a local wall time names. For a time skipped or repeated by a daylight-saving change,
// the C library's choice (mktime with tm_isdst = -1) is taken.
TimePoint fromLocalTime(const LocalTime& local);
// strftime of `t` in local time (for example "%Y-%m-%d").
std::string formatLocal(TimePoint t, const char* strftimeFormat);

int64_t epochSeconds(TimePoint t);
int64_t epochMilliseconds(TimePoint t);
TimePoint fromEpochSeconds(int64_t seconds);

}  // namespace foundation
