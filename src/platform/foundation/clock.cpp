/*
 * Holds the process-wide replaceable clock behind a mutex, a lockable manual clock for tests, and
 * conversions between time points, local calendar fields, strftime texts and epoch counts.
 */
#include "platform/foundation/clock.h"

#include <ctime>

namespace foundation {
namespace {

std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}

// One system clock for the process, never destroyed: a reference to it from current() stays valid
// whatever another thread installs meanwhile.
const std::shared_ptr<Clock>& systemClock() {
  static const auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}

std::shared_ptr<Clock>& installedClock() {
  static std::shared_ptr<Clock> clock = systemClock();
  return clock;
}

}  // namespace

Clock& Clock::current() { return *currentShared(); }

// The copy is taken under the lock, so its holder keeps that clock alive even if install replaces
// it.
std::shared_ptr<Clock> Clock::currentShared() {
  std::lock_guard lock(clockMutex());
  return installedClock();
}

void Clock::install(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(clockMutex());
  // Installing null restores the system clock.
  installedClock() = clock ? std::move(clock) : systemClock();
}

TimePoint ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::set(TimePoint t) {
  std::lock_guard lock(mutex_);
  now_ = t;
}

void ManualClock::advance(Duration d) {
  std::lock_guard lock(mutex_);
  now_ += d;
}

LocalTime toLocalTime(TimePoint t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  // to_time_t may round; floor so that the last millisecond of a day stays in that day.
  if (std::chrono::system_clock::from_time_t(seconds) > t) --seconds;
  // tzset makes a changed TZ take effect, since localtime_r need not read it.
  tzset();
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

TimePoint fromLocalTime(const LocalTime& local) {
  tzset();
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // -1 lets mktime decide whether daylight saving applies; out-of-range fields are normalised, so
  // day 32 becomes a day of the next month.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(mktime(&tm));
}

std::string formatLocal(TimePoint t, const char* strftimeFormat) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  if (std::chrono::system_clock::from_time_t(seconds) > t) --seconds;
  tzset();
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buffer[128];
  // strftime returns 0 when the result does not fit in 128 bytes, which gives an empty text.
  size_t n = std::strftime(buffer, sizeof buffer, strftimeFormat, &tm);
  return std::string(buffer, n);
}

int64_t epochSeconds(TimePoint t) {
  // floor rounds toward earlier times, so 1.5 s before the epoch gives -2, not -1.
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

int64_t epochMilliseconds(TimePoint t) {
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

TimePoint fromEpochSeconds(int64_t seconds) {
  return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(seconds)));
}

}  // namespace foundation
