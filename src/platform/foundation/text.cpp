/*
 * Measures and cuts UTF-8 text by UTF-16 code units or by bytes without splitting a code point,
 * formats printf-style text into a std::string, and extracts the bytes of data: URLs. Each
 * measuring and cutting function walks the text with sequenceLength, so a malformed byte is
 * stepped over as a one-byte, one-unit piece and the walk never stops early. dataUrlBytes hands
 * base64 bodies to base64Bytes and percent-decodes every other body.
 */
#include "platform/foundation/text.h"

#include <cstdio>

namespace foundation {
namespace {

// Byte length of the UTF-8 sequence starting at s[i], or 1 for a byte that starts no valid sequence.
size_t sequenceLength(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  // The lead byte picks the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx
  // gives 4, and a continuation byte or 0xF8 and above gives 0. For example, 0xE4 >> 4 is 0xE, so
  // the length is 3.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A bad lead byte, or a sequence cut short by the end of the text, counts as a single byte, so
  // callers always advance.
  if (n == 0 || i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    // Each following byte must have the form 10xxxxxx; otherwise only the lead byte is counted.
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

size_t utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = sequenceLength(utf8, i);
    // Only four-byte sequences lie outside the Basic Multilingual Plane and need a surrogate pair,
    // so they count 2. For example, "a€😀" gives 1 + 1 + 2 = 4 units.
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
    // A character that would cross the limit is left out whole. With units 1 and the text "😀x",
    // the cost 2 exceeds 1, so the result is empty.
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
    // Stops before any sequence that would end past `bytes`, so a code point is never split. For
    // example, "é" (2 bytes) with bytes 1 gives an empty text.
    if (i + n > bytes) break;
    i += n;
  }
  return std::string(utf8.substr(0, i));
}

std::string formatv(const char* fmt, va_list args) {
  va_list measure;
  va_copy(measure, args);
  // Measures on a copy, because using a va_list consumes it. With a null buffer, vsnprintf returns
  // the length without the terminator.
  int n = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  // An empty result and a formatting error (a negative count) both give an empty text.
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  va_list fill;
  va_copy(fill, args);
  // Passing size() + 1 lets vsnprintf put its terminating NUL in the string's own terminator slot,
  // so all n characters fit.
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

namespace foundation {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> base64Bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t buffer = 0;
  int bits = 0;
  // '+' or '-' and '/' or '_' cover both the standard and the URL-safe alphabets. White space is
  // skipped, and the first '=' ends the data.
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+' || c == '-') value = 62;
    else if (c == '/' || c == '_') value = 63;
    else if (c == '=') break;
    else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else return std::nullopt;
    // At most 13 bits are waiting (fewer than 8 left over plus 6 new), so keeping the low 24 loses
    // nothing.
    buffer = (buffer << 6 | uint32_t(value)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Emits the oldest whole byte. For example, "TQ" gives 19 and 16, which is 010011 010000;
      // the top eight bits 0x4D ('M') are output and 4 bits wait.
      out.push_back(char((buffer >> bits) & 0xFF));
    }
  }
  // Leftover bits that make up less than a byte are dropped.
  return out;
}

}  // namespace

std::optional<std::string> dataUrlBytes(std::string_view url) {
  constexpr std::string_view kScheme = "data:";
  if (url.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    // Lowers ASCII capitals before comparing, so "DATA:" is accepted too.
    const char c = url[i] >= 'A' && url[i] <= 'Z' ? char(url[i] - 'A' + 'a') : url[i];
    if (c != kScheme[i]) return std::nullopt;
  }
  const size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view head = url.substr(kScheme.size(), comma - kScheme.size());
  const std::string_view data = url.substr(comma + 1);
  // Decodes as base64 only when the header ends with ";base64", as in "data:image/png;base64,…".
  // Other header parameters are ignored.
  if (head.size() >= 7 && head.substr(head.size() - 7) == ";base64") return base64Bytes(data);
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it; otherwise it is kept as it is, so "%4"
    // at the end stays literal.
    if (data[i] == '%' && i + 2 < data.size() && hexValue(data[i + 1]) >= 0 && hexValue(data[i + 2]) >= 0) {
      // For example, "%2C" gives 2·16 + 12 = 44, a comma.
      out.push_back(char(hexValue(data[i + 1]) * 16 + hexValue(data[i + 2])));
      i += 2;
    } else {
      out.push_back(data[i]);
    }
  }
  return out;
}

}  // namespace foundation
