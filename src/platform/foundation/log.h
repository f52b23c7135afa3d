// Debug output: free text lines to standard error, without levels.
// Never pass passwords, digests, session ids or tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

void debugLog(std::string_view line);
// printf-style; the format is one of the system's own texts.
void debugLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While alive, debug lines are kept in memory (and not written to standard error).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view text) const;
};

}  // namespace foundation
