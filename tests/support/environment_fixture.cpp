/*
 * Scoped guards for the process environment. Each reads the old value of VARNELO_HOME or TZ, sets
 * its own, and puts the old value back or unsets it in the destructor. AppTest combines them with
 * a manual clock and a reset main run loop.
 */
#include "support/environment_fixture.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"

namespace testsupport {
namespace {

// Copies the value, because a later setenv may invalidate the pointer getenv returned.
std::optional<std::string> readEnv(const char* name) {
  const char* value = getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// An absent previous value is restored by unsetting, not by setting an empty string.
void restoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

// mkdtemp fills in the XXXXXX in the pattern's own buffer. UserDefaults is reset so it reads from
// the new folder.
TempDataFolder::TempDataFolder() : previous_(readEnv("VARNELO_HOME")) {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnelo-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
  setenv("VARNELO_HOME", path_.c_str(), 1);
  foundation::UserDefaults::resetStandard();
}

// remove_all takes an error_code so that a failed removal cannot throw from a destructor.
TempDataFolder::~TempDataFolder() {
  foundation::UserDefaults::resetStandard();
  restoreEnv("VARNELO_HOME", previous_);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) : previous_(readEnv("TZ")) {
  setenv("TZ", zone.c_str(), 1);
  // tzset makes the C library's local-time conversions pick up the new TZ at once.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  restoreEnv("TZ", previous_);
  tzset();
}

ScopedManualClock::ScopedManualClock(foundation::LocalTime local)
    : clock_(std::make_shared<foundation::ManualClock>(foundation::fromLocalTime(local))) {
  foundation::Clock::install(clock_);
}

ScopedManualClock::~ScopedManualClock() { foundation::Clock::install(nullptr); }

// Members are built in declaration order (zone_, folder_, clock_), so the clock's local time is
// read in Asia/Shanghai.
AppTest::AppTest() : zone_("Asia/Shanghai"), clock_(foundation::LocalTime{2026, 3, 10, 10, 0, 0}) {
  foundation::RunLoop::main().reset();
}

// Drains pending main-loop work and background queues before the folder and the zone are torn
// down.
AppTest::~AppTest() {
  foundation::RunLoop::main().runUntilIdle();
  foundation::dispatch::waitForAllQueues();
  foundation::RunLoop::main().reset();
}

void AppTest::advance(foundation::Duration d) { foundation::RunLoop::main().advance(d); }

void AppTest::runUntilIdle() { foundation::RunLoop::main().runUntilIdle(); }

}  // namespace testsupport
