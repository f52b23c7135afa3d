// The usage-analytics client: the application starts it with its application key and a report policy,
// then reports its version. Reports never block the caller and never fail the application.
//
// Every report is one event, a JSON object with at least "time" (epoch milliseconds of Clock::current())
// and "event". Before a successful start() nothing is recorded. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace services {

class Analytics {
 public:
  virtual ~Analytics() = default;

  // The client of the process: the installed one, else a FileAnalytics made on first use.
  static Analytics& shared();
  static void install(std::shared_ptr<Analytics> analytics);

  // {"event": "start", "app_key", "report_policy", "channel" (null without one)}. A key that is not
  // 24 lowercase hexadecimal characters leaves the client stopped (and says so in the debug log).
  void start(const std::string& appKey, int reportPolicy, const std::string& channel = {});
  // {"event": "app_version", "version"}.
  void reportAppVersion(const std::string& version);

  bool isStarted() const { return started_; }

 protected:
  // Takes one event; called on the main thread, must return at once.
  virtual void record(const nlohmann::json& event) = 0;

 private:
  void report(nlohmann::json event);
  bool started_ = false;
};

// Appends each event as one line of JSON to a file (by default "analytics.jsonl" in the data folder) on a
// serial queue of its own. A line is written whole or not at all: a failed write (a full disk, a missing
// folder) is undone, noted once in the debug log and otherwise ignored. At most kMaxQueuedEvents wait for
// the queue; further events are dropped rather than held.
class FileAnalytics final : public Analytics {
 public:
  static constexpr int kMaxQueuedEvents = 1000;

  explicit FileAnalytics(std::filesystem::path file = defaultFile());
  ~FileAnalytics() override;

  static std::filesystem::path defaultFile();
  const std::filesystem::path& file() const { return file_; }

 protected:
  void record(const nlohmann::json& event) override;

 private:
  struct Writer;
  std::filesystem::path file_;
  std::shared_ptr<Writer> writer_;
};

// Keeps every event in memory, as compact JSON texts in the order reported (tests).
class RecordingAnalytics final : public Analytics {
 public:
  std::vector<std::string> events() const;

 protected:
  void record(const nlohmann::json& event) override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace services
