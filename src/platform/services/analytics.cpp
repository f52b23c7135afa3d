/*
 * Gates analytics on a valid start and stamps each event with the time, then writes events as JSON
 * lines from a serial queue. start checks the key and sets the started flag; report merges each
 * event over a "time" field and passes it to record. FileAnalytics turns the event into one line
 * appended off the main thread, while RecordingAnalytics keeps it in memory. The writer state is
 * held by shared pointer, so queued blocks outlive the client.
 */
#include "platform/services/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/services/installable.h"

namespace services {
namespace {

bool isAppKey(const std::string& key) {
  // Exactly 24 characters, each 0-9 or a-f; uppercase hexadecimal is rejected.
  return key.size() == 24 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Appends `line` to `file` whole, or leaves the file as it was. Returns errno, 0 on success.
int appendWholeLine(const std::filesystem::path& file, const std::string& line) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The size before writing is where the file is cut back to if the write fails partway; when
  // fstat fails, a partial line is left as written.
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0;
  size_t done = 0;
  int error = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes would loop forever, so it is treated as an I/O error.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A regular file cut back to where it was keeps every line whole.
  if (error != 0 && done > 0 && sized && S_ISREG(before.st_mode)) (void)::ftruncate(fd, before.st_size);
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

Analytics& Analytics::shared() {
  return Installable<Analytics>::get([] { return std::make_shared<FileAnalytics>(); });
}

void Analytics::install(std::shared_ptr<Analytics> analytics) { Installable<Analytics>::install(std::move(analytics)); }

void Analytics::start(const std::string& appKey, int reportPolicy, const std::string& channel) {
  if (!isAppKey(appKey)) {
    foundation::debugLog("analytics: the application key is not 24 lowercase hexadecimal characters; not started");
    return;
  }
  started_ = true;
  report({{"event", "start"},
          {"app_key", appKey},
          {"report_policy", reportPolicy},
          {"channel", channel.empty() ? nlohmann::json() : nlohmann::json(channel)}});
}

void Analytics::reportAppVersion(const std::string& version) { report({{"event", "app_version"}, {"version", version}}); }

void Analytics::report(nlohmann::json event) {
  if (!started_) return;
  nlohmann::json stamped = {{"time", foundation::epochMilliseconds(foundation::Clock::current().now())}};
  // The event's keys are merged over the stamp, so an event that carries its own "time" keeps it.
  stamped.update(event);
  record(stamped);
}

// Shared with the queue's blocks, so a block still queued when the client goes away stays valid.
struct FileAnalytics::Writer {
  foundation::dispatch::SerialQueue queue{"analytics"};
  std::atomic<int> queued{0};
  std::atomic<bool> failureNoted{false};
  std::atomic<bool> dropNoted{false};
};

FileAnalytics::FileAnalytics(std::filesystem::path file)
    : file_(std::move(file)), writer_(std::make_shared<Writer>()) {}

FileAnalytics::~FileAnalytics() = default;

std::filesystem::path FileAnalytics::defaultFile() { return foundation::dataFolder() / "analytics.jsonl"; }

void FileAnalytics::record(const nlohmann::json& event) {
  // dropNoted is never reset, so the drop message is logged once per client.
  if (writer_->queued.load() >= kMaxQueuedEvents) {
    if (!writer_->dropNoted.exchange(true)) foundation::debugLog("analytics: writer behind, events dropped");
    return;
  }
  ++writer_->queued;
  // Invalid UTF-8 in strings is replaced rather than throwing, so a report never fails the caller.
  std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  writer_->queue.async([writer = writer_, file = file_, line = std::move(line)] {
    const int error = appendWholeLine(file, line);
    --writer->queued;
    // A success rearms the failure note, so a later run of failures is logged once again.
    if (error == 0) {
      writer->failureNoted = false;
    } else if (!writer->failureNoted.exchange(true)) {
      foundation::debugLogf("analytics: cannot write %s: %s", file.c_str(), std::strerror(error));
    }
  });
}

std::vector<std::string> RecordingAnalytics::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void RecordingAnalytics::record(const nlohmann::json& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event.dump());
}

}  // namespace services
