#include "plan/time_uitls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "platform/foundation/text.h"
#include "support/environment_fixture.h"

namespace {

using foundation::LocalTime;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

class TimeUitlsTest : public testsupport::AppTest {
 protected:
  // Moves the clock to a local wall time of the current zone.
  void setLocal(LocalTime local) { clock().set(foundation::fromLocalTime(local)); }
};

TEST_F(TimeUitlsTest, FormatsTodayInEveryForm) {
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyy_MM_dd(), "2026-03-10");
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyyMMdd(), "20260310");
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyyMM(), "202603");
}

TEST_F(TimeUitlsTest, DayChangesAtLocalMidnightNotAtUtcMidnight) {
  setLocal({2026, 3, 10, 23, 59, 59});
  clock().advance(milliseconds(999));
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyyMMdd(), "20260310");
  clock().advance(milliseconds(1));
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyyMMdd(), "20260311");
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyy_MM_dd(), "2026-03-11");
}

TEST_F(TimeUitlsTest, MonthTextChangesWithTheLocalMonth) {
  setLocal({2026, 12, 31, 23, 59, 59});
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyyMM(), "202612");
  clock().advance(seconds(1));
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyyMM(), "202701");
}

TEST_F(TimeUitlsTest, CurrentDayAddCountsWholeDaysFromNow) {
  EXPECT_EQ(TimeUitls::currentDay_add(0), "2026-03-10");
  EXPECT_EQ(TimeUitls::currentDay_add(1), "2026-03-11");
  EXPECT_EQ(TimeUitls::currentDay_add(3650), "2036-03-07");  // ten years minus three leap days
  EXPECT_EQ(TimeUitls::currentDay_add(30000), "2108-04-29");  // n * 86400 beyond 32 bits does not wrap
}

TEST_F(TimeUitlsTest, CurrentDayAddAcrossDaylightSavingStart) {
  testsupport::ScopedTimeZone zone("America/New_York");
  // 2026-03-08 02:00 local is skipped; that day lasts 23 hours.
  setLocal({2026, 3, 7, 12, 0, 0});
  EXPECT_EQ(TimeUitls::currentDay_add(1), "2026-03-08");
  EXPECT_EQ(TimeUitls::currentDay_add(2), "2026-03-09");
  // Just before midnight, 86400 s later is past the 23-hour day: the next day's text is skipped over.
  setLocal({2026, 3, 7, 23, 30, 0});
  EXPECT_EQ(TimeUitls::currentDay_add(1), "2026-03-09");
  setLocal({2026, 3, 8, 0, 30, 0});
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyyMMdd(), "20260308");
  clock().advance(hours(23));  // 23 elapsed hours reach the next local midnight
  EXPECT_EQ(TimeUitls::getCurrentTime_yyyyMMdd(), "20260309");
}

TEST_F(TimeUitlsTest, EpochTextsDropTheFraction) {
  clock().set(foundation::fromEpochSeconds(1773108000) + milliseconds(123) + std::chrono::microseconds(999));
  EXPECT_EQ(TimeUitls::miao(), "1773108000");
  EXPECT_EQ(TimeUitls::haomiao(), "1773108000123");
}

TEST_F(TimeUitlsTest, HaomiaoIsStableWithinOneMillisecond) {
  clock().set(foundation::fromEpochSeconds(1773108000) + milliseconds(5));
  std::string first = TimeUitls::haomiao();
  clock().advance(std::chrono::microseconds(999));
  EXPECT_EQ(TimeUitls::haomiao(), first);
  clock().advance(std::chrono::microseconds(1));
  EXPECT_NE(TimeUitls::haomiao(), first);
}

TEST_F(TimeUitlsTest, MiaoToTimeStringUsesTheLocalDay) {
  // 2026-03-10 16:30 UTC is 2026-03-11 00:30 in Shanghai and 2026-03-10 12:30 in New York.
  constexpr int32_t kMoment = 1773160200;
  EXPECT_EQ(TimeUitls::miao_to_timeString(kMoment), "20260311");
  testsupport::ScopedTimeZone zone("America/New_York");
  EXPECT_EQ(TimeUitls::miao_to_timeString(kMoment), "20260310");
}

struct DueCase {
  const char* zone;
  LocalTime now;
  std::optional<std::string> due_time;
  bool due;
};

void PrintTo(const DueCase& c, std::ostream* out) {
  *out << c.zone << " " << foundation::format("%04d-%02d-%02d %02d:%02d", c.now.year, c.now.month, c.now.day,
                                               c.now.hour, c.now.minute)
       << " due_time " << (c.due_time ? "\"" + *c.due_time + "\"" : "absent");
}

class DueTest : public TimeUitlsTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueTest, NoteIsDueFromItsLocalDueDayOn) {
  const DueCase& c = GetParam();
  testsupport::ScopedTimeZone zone(c.zone);
  setLocal(c.now);
  EXPECT_EQ(TimeUitls::needReviewbyDueTime(c.due_time), c.due);
}

constexpr LocalTime kEarly{2026, 3, 10, 0, 5, 0};
constexpr LocalTime kLate{2026, 3, 10, 23, 55, 0};

INSTANTIATE_TEST_SUITE_P(
    Zones, DueTest,
    ::testing::Values(
        // East of UTC: early morning local time is still the previous day in UTC.
        DueCase{"Asia/Tokyo", kEarly, "2026-03-10", true}, DueCase{"Asia/Tokyo", kEarly, "2026-03-11", false},
        DueCase{"Asia/Tokyo", kLate, "2026-03-09", true}, DueCase{"Asia/Tokyo", kLate, "2026-03-11", false},
        // West of UTC: late evening local time is already the next day in UTC.
        DueCase{"America/Los_Angeles", kLate, "2026-03-10", true},
        DueCase{"America/Los_Angeles", kLate, "2026-03-11", false},
        DueCase{"America/Los_Angeles", kEarly, "2026-03-10", true},
        // On the day daylight saving time starts.
        DueCase{"America/New_York", LocalTime{2026, 3, 8, 0, 30, 0}, "2026-03-08", true},
        DueCase{"America/New_York", LocalTime{2026, 3, 8, 23, 30, 0}, "2026-03-09", false},
        // Earlier years and months compare as earlier days.
        DueCase{"Asia/Shanghai", kEarly, "2025-12-31", true}, DueCase{"Asia/Shanghai", kEarly, "2027-01-01", false},
        // Absent or unreadable due days count as due.
        DueCase{"Asia/Shanghai", kEarly, std::nullopt, true}, DueCase{"Asia/Shanghai", kEarly, "", true},
        DueCase{"Asia/Shanghai", kEarly, "2099-3-1", true}, DueCase{"Asia/Shanghai", kEarly, "20990301", true},
        DueCase{"Asia/Shanghai", kEarly, "2099-02-30", true},
        DueCase{"Asia/Shanghai", kEarly, "2099-03-01 ", true}));

struct NoteWithDueTime {
  std::optional<std::string> due_time;
};

TEST_F(TimeUitlsTest, NeedReviewbymemoReadsTheNotesDueTime) {
  EXPECT_TRUE(TimeUitls::needReviewbymemo(NoteWithDueTime{"2026-03-10"}));
  EXPECT_FALSE(TimeUitls::needReviewbymemo(NoteWithDueTime{"2026-03-11"}));
}

}  // namespace
