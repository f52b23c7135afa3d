// Helpers for UTF-8 texts measured the way the screens and the server count characters.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Length in UTF-16 code units (a character outside the Basic Multilingual Plane counts 2).
// Invalid bytes count as one unit each.
size_t utf16Length(std::string_view utf8);
// The longest prefix of at most `units` UTF-16 code units that ends on a code-point boundary.
std::string prefixUtf16(std::string_view utf8, size_t units);
// The longest prefix of at most `bytes` bytes that ends on a code-point boundary.
std::string prefixUtf8Bytes(std::string_view utf8, size_t bytes);

// The bytes of a "data:" URL ("data:[<type>][;base64],<data>"): base64 data decoded (white space
// skipped, "-" and "_" accepted), other data percent-decoded. None for another scheme, a URL without
// ",", or base64 data with a character outside the alphabet.
std::optional<std::string> dataUrlBytes(std::string_view url);

// printf-style formatting of the system's texts, for example format("记住%d/总计%d", 3, 5).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments as a va_list, which it leaves unconsumed (it works on copies).
std::string formatv(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace foundation
