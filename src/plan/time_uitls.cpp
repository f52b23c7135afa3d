/*
 * Turns the installed clock's present moment into the local-time day and epoch texts of the
 * header, and tests a due_time against a day. Both sides of the due test become the integer
 * yyyyMMdd, so comparing two days is a plain subtraction. Each public call reads the clock once.
 */
#include "plan/time_uitls.h"

#include <chrono>
#include <string_view>

#include "platform/foundation/clock.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

std::string formatNow(const char* strftimeFormat) {
  return foundation::formatLocal(foundation::Clock::current().now(), strftimeFormat);
}

// Reads `digits` decimal digits at `text[pos]`; nullopt when any of them is not a digit.
std::optional<int> readNumber(std::string_view text, size_t pos, size_t digits) {
  int value = 0;
  // The caller keeps pos + digits within the text; dayNumber checks for a size of 10 before any
  // read.
  for (size_t i = pos; i < pos + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The integer yyyyMMdd of an exact "yyyy-MM-dd" text naming a real calendar day, or 0.
int64_t dayNumber(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return 0;
  auto year = readNumber(text, 0, 4);
  auto month = readNumber(text, 5, 2);
  auto day = readNumber(text, 8, 2);
  if (!year || !month || !day) return 0;
  std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                                   std::chrono::day(*day)};
  // ok() rejects month 13, day 31 of a 30-day month and day 29 of February outside leap years, so
  // such a text reads as 0.
  if (!date.ok()) return 0;
  return int64_t{*year} * 10000 + *month * 100 + *day;
}

}  // namespace

std::string TimeUitls::getCurrentTime_yyyy_MM_dd() { return formatNow("%Y-%m-%d"); }

std::string TimeUitls::getCurrentTime_yyyyMMdd() { return formatNow("%Y%m%d"); }

std::string TimeUitls::getCurrentTime_yyyyMM() { return formatNow("%Y%m"); }

std::string TimeUitls::currentDay_add(int n) {
  // Formed in 64 bits: n * 86400 overflows 32 bits beyond about 68 years.
  auto later = foundation::Clock::current().now() + std::chrono::seconds(n * kSecondsPerDay);
  return foundation::formatLocal(later, "%Y-%m-%d");
}

std::string TimeUitls::miao() {
  return std::to_string(foundation::epochSeconds(foundation::Clock::current().now()));
}

std::string TimeUitls::haomiao() {
  return std::to_string(foundation::epochMilliseconds(foundation::Clock::current().now()));
}

std::string TimeUitls::miao_to_timeString(int32_t epochSeconds) {
  return foundation::formatLocal(foundation::fromEpochSeconds(epochSeconds), "%Y%m%d");
}

bool TimeUitls::needReviewbyDueTime(const std::optional<std::string>& due_time) {
  return needReviewbyDueTime(due_time ? std::optional<std::string_view>(*due_time) : std::nullopt, currentDayNumber());
}

bool TimeUitls::needReviewbyDueTime(std::optional<std::string_view> due_time, int64_t today) {
  // An absent or unreadable text becomes 0, and any positive today minus 0 is non-negative, so
  // that note counts as due; a due day one later than today gives -1 and is not due.
  int64_t due = due_time ? dayNumber(*due_time) : 0;
  return today - due >= 0;
}

int64_t TimeUitls::currentDayNumber() {
  foundation::LocalTime now = foundation::toLocalTime(foundation::Clock::current().now());
  // Year Y, month 3, day 5 gives Y0305: the month times 100 keeps the day in the last two digits,
  // so a later day always gives a larger number.
  return int64_t{now.year} * 10000 + now.month * 100 + now.day;
}
