/*
 * Checks the free time functions and the process-wide Clock. Local formatting and parsing follow
 * the zone set by ScopedTimeZone, and the epoch getters truncate. Clock::install swaps the current
 * clock, and nullptr restores one shared system clock that stays alive across installs.
 */
#include "platform/foundation/clock.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/environment_fixture.h"

namespace {

using namespace foundation;

TEST(ClockTest, LocalConversionsFollowTheZone) {
  TimePoint t = fromEpochSeconds(1773100800);  // 2026-03-10 00:00:00 UTC
  {
    testsupport::ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(formatLocal(t, "%Y-%m-%d %H:%M"), "2026-03-10 08:00");
  }
  {
    testsupport::ScopedTimeZone zone("America/Los_Angeles");
    EXPECT_EQ(formatLocal(t, "%Y-%m-%d %H:%M"), "2026-03-09 17:00");
    EXPECT_EQ(epochSeconds(fromLocalTime(LocalTime{2026, 3, 9, 17, 0, 0})), 1773100800);
  }
}

TEST(ClockTest, EpochFiguresDropTheFraction) {
  // 1000 s plus 1999 µs: seconds drop the 1.999 ms entirely, while milliseconds keep only the
  // whole 1 ms, giving 1000001.
  TimePoint t = fromEpochSeconds(1000) + std::chrono::microseconds(1999);
  EXPECT_EQ(epochSeconds(t), 1000);
  EXPECT_EQ(epochMilliseconds(t), 1000001);
}

TEST(ClockTest, InstalledManualClockIsTheCurrentClock) {
  auto manual = std::make_shared<ManualClock>(fromEpochSeconds(5));
  Clock::install(manual);
  EXPECT_EQ(epochSeconds(Clock::current().now()), 5);
  manual->advance(std::chrono::seconds(3));
  EXPECT_EQ(epochSeconds(Clock::current().now()), 8);
  // Installing nullptr puts the system clock back, so later tests do not inherit the manual one.
  Clock::install(nullptr);
  EXPECT_FALSE(Clock::current().isManual());
}

TEST(ClockTest, SystemClockIsOneInstanceThatOutlivesEveryInstall) {
  // Worker threads read Clock::current() while tests install clocks: the system clock they may hold a
  // reference to must not be destroyed by an install.
  Clock::install(nullptr);
  std::weak_ptr<Clock> system = Clock::currentShared();
  Clock::install(std::make_shared<ManualClock>(fromEpochSeconds(0)));
  EXPECT_FALSE(system.expired());
  Clock::install(nullptr);
  EXPECT_EQ(Clock::currentShared(), system.lock());
  EXPECT_FALSE(Clock::current().isManual());
}

}  // namespace
