/*
 * Tests the file-based analytics client, which appends one JSON object per line to analytics.jsonl
 * in the data folder. start with a well-formed key writes a start event, and each later report
 * appends a line after it; the writes happen off the main thread, so each case drains the loop
 * before reading the file. The cases check the lines' contents, the key check, that the main
 * thread never waits on the file, and that a full disk, a line cut short and a missing folder
 * leave only whole lines and no crash.
 */
#include "platform/services/analytics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "support/environment_fixture.h"

namespace {

// Twenty-four lower-case hex characters, the well-formed key that the malformed cases each differ
// from.
constexpr const char* kKey = "0123456789abcdef01234567";

std::vector<nlohmann::json> readLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<nlohmann::json> lines;
  // Each line is parsed on its own, so a torn or non-JSON line makes parse throw and fails the
  // case.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class AnalyticsTest : public testsupport::AppTest {};

TEST_F(AnalyticsTest, StartAndVersionAreJsonLinesInTheDataFolder) {
  services::FileAnalytics analytics;
  EXPECT_EQ(analytics.file(), dataFolder() / "analytics.jsonl");
  analytics.start(kKey, 0);
  analytics.reportAppVersion("1.2");
  runUntilIdle();

  auto lines = readLines(analytics.file());
  ASSERT_EQ(lines.size(), 2u);
  const int64_t now = foundation::epochMilliseconds(clock().now());
  // Both lines carry the test clock's current time in milliseconds, and channel is written as JSON
  // null when none was given.
  EXPECT_EQ(lines[0], (nlohmann::json{{"time", now}, {"event", "start"}, {"app_key", kKey},
                                      {"report_policy", 0}, {"channel", nullptr}}));
  EXPECT_EQ(lines[1], (nlohmann::json{{"time", now}, {"event", "app_version"}, {"version", "1.2"}}));
}

TEST_F(AnalyticsTest, MalformedKeyLeavesTheClientStoppedAndWritesNothing) {
  // Empty, upper case, 23 characters long, and a non-hex g at the end: each leaves the client
  // stopped, and not even an empty file is created.
  for (const char* key : {"", "0123456789ABCDEF01234567", "0123456789abcdef0123456", "0123456789abcdef0123456g"}) {
    services::FileAnalytics analytics;
    analytics.start(key, 0);
    analytics.reportAppVersion("1.2");
    runUntilIdle();
    EXPECT_FALSE(analytics.isStarted()) << key;
    EXPECT_FALSE(std::filesystem::exists(analytics.file())) << key;
  }
}

// The file is a FIFO without a reader: opening it for writing waits until a reader comes. A report
// written on the main thread would hang there; the watchdog then opens the reader itself and the case
// fails instead of hanging.
TEST_F(AnalyticsTest, ReportsAreWrittenOffTheMainThread) {
  const auto fifo = dataFolder() / "analytics.jsonl";
  // A FIFO in the file's place makes any open for writing block until a reader opens it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  services::FileAnalytics analytics;

  std::mutex mutex;
  std::condition_variable returned;
  bool callReturned = false;
  bool watchdogFired = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // Waits up to ten seconds for start to return; timing out means start blocked on the FIFO, and
    // the watchdog's own non-blocking read open releases it.
    if (!returned.wait_for(lock, std::chrono::seconds(10), [&] { return callReturned; })) {
      watchdogFired = true;
      ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    }
  });
  analytics.start(kKey, 0);
  {
    std::lock_guard lock(mutex);
    callReturned = true;
  }
  returned.notify_all();
  watchdog.join();
  ASSERT_FALSE(watchdogFired) << "the report waited for the file on the main thread";

  std::ifstream reader(fifo);  // lets the queue's open go on
  std::string line;
  // The first line read from the FIFO is the start event the queue wrote once this reader opened
  // it.
  ASSERT_TRUE(std::getline(reader, line));
  EXPECT_EQ(nlohmann::json::parse(line)["event"], "start");
  runUntilIdle();
}

TEST_F(AnalyticsTest, FullDiskIsIgnored) {
  // Every write to /dev/full fails for lack of space, so each report fails just as it would on a
  // full disk.
  std::filesystem::create_symlink("/dev/full", dataFolder() / "analytics.jsonl");
  foundation::LogCapture log;
  services::FileAnalytics analytics;
  analytics.start(kKey, 0);
  analytics.reportAppVersion("1.2");
  runUntilIdle();
  EXPECT_TRUE(analytics.isStarted());
  auto lines = log.lines();
  // Two failed reports give only one log note, and the client stays started through them.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("analytics: cannot write") != std::string::npos; }),
            1)
      << "one note for a run of failures";
}

// A write cut short by the file size limit (a disk that fills in the middle of a line) leaves only whole
// lines behind.
TEST_F(AnalyticsTest, ALineCutShortIsTakenBack) {
  services::FileAnalytics analytics;
  analytics.start(kKey, 0);
  runUntilIdle();
  const auto size = std::filesystem::file_size(analytics.file());

  // A write past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; ignored, it makes the
  // write fail with EFBIG after the bytes that fit.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limit = previous;
  // Ten bytes of room are far less than an app_version line holding a 100-character version, so
  // the write stops partway through the line.
  limit.rlim_cur = size + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  analytics.reportAppVersion(std::string(100, 'v'));
  runUntilIdle();
  ::setrlimit(RLIMIT_FSIZE, &previous);

  // A size equal to the start line's alone shows the partial bytes were cut away; with the old
  // limit restored, the next report lands as a whole second line.
  EXPECT_EQ(std::filesystem::file_size(analytics.file()), size);
  analytics.reportAppVersion("2");
  runUntilIdle();
  auto lines = readLines(analytics.file());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["version"], "2");
}

TEST_F(AnalyticsTest, MissingFolderIsIgnored) {
  // The folder named as the file's parent does not exist, and the client must not create it.
  services::FileAnalytics analytics(dataFolder() / "gone" / "analytics.jsonl");
  analytics.start(kKey, 0);
  runUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(dataFolder() / "gone"));
}

}  // namespace
