// Internal to platform/html: making outside text safe to lay out, and character references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace html::detail {

// `input` as valid UTF-8 in one pass: every byte that does not start a well-formed sequence (overlong
// forms, surrogates and code points above U+10FFFF included) becomes U+FFFD, NUL becomes U+FFFD, and the
// other C0 controls but tab, line feed and form feed are dropped, as is DEL; a carriage return, alone or
// before a line feed, becomes one line feed (HTML's input stream normalises line breaks so).
std::string cleanUtf8(std::string_view input);

// Appends the UTF-8 form of `codePoint`; surrogates, values above U+10FFFF and NUL append U+FFFD.
void appendUtf8(std::string& out, uint32_t codePoint);

// Decodes the character references of `text` (named, decimal "&#65;" and hexadecimal "&#x41;") in one
// pass, appending to `out`. Numeric references follow the HTML rules: zero, surrogates and values above
// U+10FFFF give U+FFFD, 0x80-0x9F give their windows-1252 characters, controls other than white space
// give nothing. A named reference is recognised with its ";" and, for the legacy names, without it
// (not inside attribute values when followed by a letter, a digit or "="). Anything else stays as written.
// Time: linear in the text (a name is at most 32 bytes long).
void appendDecoded(std::string& out, std::string_view text, bool inAttribute);

// `url` as a URL parser reads it before anything else: C0 controls and spaces at either end dropped,
// tabs, line feeds and carriage returns removed wherever they are.
std::string preparedUrl(std::string_view url);

// The scheme of a prepared URL in lower case ("javascript" for "JavaScript:x"); empty when the URL does
// not start with one (a relative URL).
std::string urlScheme(std::string_view prepared);

}  // namespace html::detail
