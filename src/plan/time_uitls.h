// Day and time texts the application stores and compares.
//
// Every operation reads "now" from foundation::Clock::current() and works in the process's local time
// zone (TZ). Texts have four-digit years with leading zeros in month and day:
//   "yyyy-MM-dd"  a day, as in a note's due_time
//   "yyyyMMdd"    a day; its integer value orders days (later days compare greater)
//   "yyyyMM"      a month, the folder part of a note image key
// Epoch texts are whole seconds or milliseconds since 1970-01-01 00:00 UTC in decimal, fraction dropped.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TimeUitls {
 public:
  TimeUitls() = delete;

  static std::string getCurrentTime_yyyy_MM_dd();
  // The application's notion of today.
  static std::string getCurrentTime_yyyyMMdd();
  static std::string getCurrentTime_yyyyMM();

  // Now plus n whole periods of 86400 seconds, as "yyyy-MM-dd" in local time (so a day counted from the
  // local date of the present moment, even across a daylight-saving change).
  static std::string currentDay_add(int n);

  // Now as epoch seconds / epoch milliseconds. Two calls within one millisecond give the same text.
  static std::string miao();
  static std::string haomiao();

  // The moment `epochSeconds` as "yyyyMMdd" in local time.
  static std::string miao_to_timeString(int32_t epochSeconds);

  // The due test: true when today (getCurrentTime_yyyyMMdd) is on or after the day `due_time` names.
  // The day is read from the text alone, so the answer does not depend on the zone's offset.
  // A due_time that is absent or not a valid "yyyy-MM-dd" day counts as due.
  static bool needReviewbyDueTime(const std::optional<std::string>& due_time);
  // The same test against `today`, a day as the integer yyyyMMdd: for testing many notes against one
  // reading of the clock (a local-time conversion may cost a system call).
  static bool needReviewbyDueTime(std::optional<std::string_view> due_time, int64_t today);
  // Today as the integer yyyyMMdd (the value of getCurrentTime_yyyyMMdd).
  static int64_t currentDayNumber();

  // The due test for a note record (any record with a `due_time` text).
  template <class Note>
    requires requires(const Note& memo) {
      { memo.due_time } -> std::convertible_to<std::optional<std::string>>;
    }
  static bool needReviewbymemo(const Note& memo) {
    return needReviewbyDueTime(memo.due_time);
  }
};
