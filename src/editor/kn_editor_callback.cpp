/*
 * Takes apart the URLs the editor page navigates to and checks their values. parse splits a URL at
 * its first colon into a scheme and the rest, and hands the rest to parseItems for the name/value
 * pairs. decode is applied to a value only when asked, and styleList reads the selection's styles
 * straight from the specifier. None of these functions keeps state, so they can be called in any
 * order.
 */
#include "editor/kn_editor_callback.h"

#include <cctype>

namespace {

// Checks each sequence in turn. It rejects bad lead and continuation bytes, truncated sequences,
// overlong forms (C0/C1 leads, 3-byte values below 0x800, 4-byte values below 0x10000), surrogates
// and values above 0x10FFFF.
bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || (length == 2 && b < 0xC2) || i + length > s.size()) return false;
    // The mask keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For
    // C3 A9 this gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<KNEditorCallback> KNEditorCallback::parse(std::string_view url) {
  const size_t colon = url.find(':');
  // ":x" has an empty scheme and is refused, as is a text without a colon.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  // The scheme must start with a letter and may then hold only letters, digits, "+", "-" and ".".
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  KNEditorCallback callback;
  callback.scheme = std::string(scheme);
  callback.resourceSpecifier = std::string(url.substr(colon + 1));
  callback.items = parseItems(callback.resourceSpecifier);
  return callback;
}

std::vector<std::pair<std::string, std::string>> KNEditorCallback::parseItems(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> items;
  size_t start = 0;
  // The `<=` gives a text that ends in "~" (or an empty text) one last empty piece; it has no "=",
  // so it is skipped. For example, "a=1~b=2=3~c" gives (a,1) and (b,2=3); "c" is dropped.
  while (start <= text.size()) {
    size_t end = text.find('~', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    const size_t equals = piece.find('=');
    if (equals != std::string_view::npos) items.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
    start = end + 1;
  }
  return items;
}

std::optional<std::string> KNEditorCallback::decode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // This is a single pass, so "%2B" yields a literal "+" and not a space.
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      const int high = i + 1 < value.size() ? hexValue(value[i + 1]) : -1;
      const int low = i + 2 < value.size() ? hexValue(value[i + 2]) : -1;
      // A "%" without two hex digits after it, such as a trailing "%4", makes the whole value fail
      // rather than being kept as it is.
      if (high < 0 || low < 0) return std::nullopt;
      out += char(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

std::vector<std::string> KNEditorCallback::styleList(std::string_view resourceSpecifier) {
  std::string text;
  for (size_t i = 0; i < resourceSpecifier.size(); ++i) {
    if (resourceSpecifier.compare(i, 2, "//") == 0) {
      ++i;
      continue;
    }
    text += resourceSpecifier[i];
  }
  std::vector<std::string> styles;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('~', start);
    if (end == std::string::npos) end = text.size();
    std::string style = text.substr(start, end - start);
    if (style.rfind("link:", 0) == 0) {
      style = "link";
    } else if (style.rfind("image:", 0) == 0) {
      style = "image";
    }
    // An empty specifier reports no style at all.
    if (!(style.empty() && text.empty())) styles.push_back(std::move(style));
    start = end + 1;
  }
  return styles;
}
