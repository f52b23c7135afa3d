/*
 * Writes debug lines to standard error, or keeps them in one shared list while at least one
 * LogCapture lives. Every access goes through a single mutex in a heap state that is never freed.
 */
#include "platform/foundation/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/foundation/text.h"

namespace foundation {
namespace {

struct LogState {
  std::mutex mutex;
  int captures = 0;
  std::vector<std::string> captured;
};

LogState& state() {
  // Never deleted, so logging stays usable from threads still running at exit.
  static LogState* s = new LogState();
  return *s;
}

}  // namespace

void debugLog(std::string_view line) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.captures > 0) {
    s.captured.emplace_back(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void debugLogf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = formatv(fmt, args);
  va_end(args);
  debugLog(text);
}

LogCapture::LogCapture() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Captures nest as a count. Only the first clears old lines, so all live captures share one
  // list, which outlives them until the next first capture.
  if (s.captures++ == 0) s.captured.clear();
}

LogCapture::~LogCapture() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  --s.captures;
}

std::vector<std::string> LogCapture::lines() const {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.captured;
}

bool LogCapture::contains(std::string_view text) const {
  for (const auto& line : lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace foundation
