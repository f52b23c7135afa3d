// Shared pieces of every test: a private data folder, a fixed time zone and a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/clock.h"

namespace testsupport {

// A fresh data folder (VARNELO_HOME) for the scope; removed afterwards.
class TempDataFolder {
 public:
  TempDataFolder();
  ~TempDataFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

// Sets TZ for the scope (for example "Asia/Shanghai", "America/New_York").
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();

 private:
  std::optional<std::string> previous_;
};

// Installs a ManualClock at a local wall time of the current zone for the scope.
class ScopedManualClock {
 public:
  explicit ScopedManualClock(foundation::LocalTime local);
  ~ScopedManualClock();
  foundation::ManualClock& clock() { return *clock_; }

 private:
  std::shared_ptr<foundation::ManualClock> clock_;
};

// The usual fixture: a temporary data folder, TZ Asia/Shanghai, a manual clock at 2026-03-10 10:00
// local time, and a clean main run loop (drained before and after each case).
class AppTest : public ::testing::Test {
 protected:
  AppTest();
  ~AppTest() override;

  foundation::ManualClock& clock() { return clock_.clock(); }
  // Moves the manual clock, firing due timers in order (RunLoop::advance).
  void advance(foundation::Duration d);
  void runUntilIdle();
  const std::filesystem::path& dataFolder() const { return folder_.path(); }

 private:
  ScopedTimeZone zone_;
  TempDataFolder folder_;
  ScopedManualClock clock_;
};

}  // namespace testsupport
