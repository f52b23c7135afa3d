#include "platform/foundation/text.h"

#include <cstdio>

namespace foundation {
namespace {

// Byte length of the UTF-8 sequence starting at s[i], or 1 for a byte that starts no valid sequence.
size_t sequenceLength(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

size_t utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = sequenceLength(utf8, i);
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

std::string prefixUtf16(std::string_view utf8, size_t units) {
  size_t used = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t n = sequenceLength(utf8, i);
    size_t cost = n == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    i += n;
  }
  return std::string(utf8.substr(0, i));
}

std::string prefixUtf8Bytes(std::string_view utf8, size_t bytes) {
  size_t i = 0;
  while (i < utf8.size()) {
    size_t n = sequenceLength(utf8, i);
    if (i + n > bytes) break;
    i += n;
  }
  return std::string(utf8.substr(0, i));
}

std::string formatv(const char* fmt, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  va_list fill;
  va_copy(fill, args);
  std::vsnprintf(text.data(), text.size() + 1, fmt, fill);
  va_end(fill);
  return text;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = formatv(fmt, args);
  va_end(args);
  return text;
}

}  // namespace foundation
