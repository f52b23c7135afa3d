/*
 * Cleans and decodes text for the HTML renderer. cleanUtf8 turns raw bytes into valid UTF-8: it
 * replaces NUL bytes and malformed sequences, and drops other control characters. appendDecoded
 * expands named and numeric character references, looking names up by binary search in the sorted
 * entity table and encoding code points through appendUtf8. preparedUrl and urlScheme normalise a
 * URL the way a URL parser does and read its lowercased scheme. Every pass does a bounded amount
 * of work per input byte.
 */
#include "platform/html/text_cleaning.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace html::detail {
namespace {

// A name ends with ";" unless it is a legacy name, and appendDecoded checks its last byte to tell
// which.
struct Entity {
  const char* name;
  const char* text;
};

// Must stay sorted by byte order of name, because findEntity binary-searches it with
// std::string_view's operator<.
constexpr Entity kEntities[] = {
#include "platform/html/entity_table.inc"
};
// Caps the letters scanned after "&", so a long run of letters costs a bounded number of steps.
constexpr size_t kLongestEntityName = 32;

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The characters that numeric references to 0x80-0x9F stand for (windows-1252); 0 where the byte is
// undefined there (the reference then stands for itself).
constexpr std::array<uint16_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII only, so the result never depends on the locale.
bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr size_t kLongestLegacyName = 6;  // names that may appear without ";"

// Returns an exact match only; a lower_bound that lands on a longer name sharing the prefix is
// rejected.
const Entity* findEntity(std::string_view name) {
  const Entity* found = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                         [](const Entity& e, std::string_view key) { return std::string_view(e.name) < key; });
  return found != std::end(kEntities) && std::string_view(found->name) == name ? found : nullptr;
}

// The entity that `text` starts with: the whole name with its ";", else the longest legacy name that
// is a prefix. At most kLongestLegacyName + 1 look-ups, so decoding stays linear.
const Entity* longestEntityAt(std::string_view text) {
  // For "ampx", letters is 4 and no ";" follows, so only the prefixes of length 4 down to 1 are
  // tried.
  size_t letters = 0;
  while (letters < text.size() && letters <= kLongestEntityName && isAsciiAlnum(text[letters])) ++letters;
  if (letters == 0) return nullptr;
  if (letters < text.size() && text[letters] == ';') {
    if (const Entity* whole = findEntity(text.substr(0, letters + 1))) return whole;
  }
  // Longest first, so a longer legacy name wins over a shorter one that is its prefix.
  for (size_t length = std::min(letters, kLongestLegacyName); length > 0; --length) {
    if (const Entity* legacy = findEntity(text.substr(0, length))) return legacy;
  }
  return nullptr;
}

// Decodes "&#..." at the start of `text` (which begins after "&#"); returns the bytes consumed after
// "&#", or 0 when this is no numeric reference.
size_t decodeNumeric(std::string& out, std::string_view text) {
  size_t i = 0;
  int base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  const size_t digitsStart = i;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    // Clamping at 0x110000 stops overflow on long digit runs and still leaves the value out of
    // range, so appendUtf8 writes the replacement.
    value = std::min<uint32_t>(value * uint32_t(base) + uint32_t(digit), 0x110000);  // saturates
  }
  // With no digits, as in "&#x;", 0 is returned and appendDecoded outputs the "&" literally.
  if (i == digitsStart) return 0;
  // The ";" is optional and is consumed only when present.
  if (i < text.size() && text[i] == ';') ++i;
  // For example, &#150; is 0x96, index 0x16, which maps to U+2013. Undefined slots keep their
  // value, which is then dropped below as a control.
  if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0) value = kWindows1252[value - 0x80];
  // Zero counts as a non-control here, so appendUtf8 turns it into the replacement rather than
  // dropping it.
  const bool control = (value < 0x20 && value != '\t' && value != '\n' && value != '\f' && value != '\r' && value != 0) ||
                       (value >= 0x7F && value <= 0x9F);
  if (!control) appendUtf8(out, value);
  return i;
}

}  // namespace

void appendUtf8(std::string& out, uint32_t cp) {
  // NUL, values beyond U+10FFFF and surrogate halves cannot appear in the output as themselves.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out += kReplacement;
  } else if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

std::string cleanUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      if (b == 0) out += kReplacement;
      else if (b == '\r') out.push_back('\n');  // CR LF is one line feed, as is a CR alone
      else if (b >= 0x20 ? b != 0x7F : (b == '\t' || b == '\n' || b == '\f')) out.push_back(char(b));
      // A CR followed by LF consumes both bytes, so the pair yields one line feed.
      i += b == '\r' && i + 1 < in.size() && in[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    // The length and the smallest code point of a sequence led by b (0: not a lead byte).
    size_t length = 0;
    uint32_t cp = 0, smallest = 0;
    // C0, C1 and F5-FF are never lead bytes: C0 and C1 can only start overlong forms, and F5 and
    // above start values past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) length = 2, cp = b & 0x1F, smallest = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) length = 3, cp = b & 0x0F, smallest = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) length = 4, cp = b & 0x07, smallest = 0x10000;
    size_t k = 1;
    for (; length != 0 && k < length && i + k < in.size(); ++k) {
      const auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) break;
      cp = cp << 6 | (c & 0x3F);
    }
    // An overlong form such as E0 80 80 decodes to 0, which is below 0x800, so it is replaced.
    const bool wellFormed = length != 0 && k == length && cp >= smallest && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (wellFormed) {
      out.append(in.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      // For E2 82 followed by "A", k is 2: one replacement is written, both bytes are skipped, and
      // "A" is kept.
      i += std::max<size_t>(1, length == 0 ? 1 : k);  // skip the lead and the continuation bytes seen
    }
  }
  return out;
}

void appendDecoded(std::string& out, std::string_view text, bool inAttribute) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    if (i < text.size() && text[i] == '#') {
      const size_t used = decodeNumeric(out, text.substr(i + 1));
      if (used > 0) {
        i += 1 + used;
      } else {
        out.push_back('&');
      }
      continue;
    }
    const Entity* entity = longestEntityAt(text.substr(i));
    if (entity == nullptr) {
      out.push_back('&');
      continue;
    }
    const size_t length = std::strlen(entity->name);
    const bool withSemicolon = entity->name[length - 1] == ';';
    const char next = i + length < text.size() ? text[i + length] : '\0';
    // In attributes, a legacy name followed by a letter, digit or "=" stays literal, as in
    // "?a=1&copy=2".
    if (!withSemicolon && inAttribute && (isAsciiAlnum(next) || next == '=')) {
      out.push_back('&');
      continue;
    }
    out.append(entity->text);
    i += length;
  }
}

// Trims bytes up to 0x20 at both ends and removes tab, LF and CR inside, so "java\tscript:" is
// read as "javascript:".
std::string preparedUrl(std::string_view url) {
  auto controlOrSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!url.empty() && controlOrSpace(url.front())) url.remove_prefix(1);
  while (!url.empty() && controlOrSpace(url.back())) url.remove_suffix(1);
  std::string prepared;
  prepared.reserve(url.size());
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') prepared.push_back(c);
  }
  return prepared;
}

// Expects preparedUrl's output. It returns empty when no ":" follows a letter and [A-Za-z0-9+.-]
// characters, so "JavaScript:x" gives "javascript" but "/a:b" gives nothing.
std::string urlScheme(std::string_view prepared) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (prepared.empty() || !letter(prepared.front())) return {};
  for (size_t i = 1; i < prepared.size(); ++i) {
    const char c = prepared[i];
    if (c == ':') {
      std::string scheme(prepared.substr(0, i));
      for (char& s : scheme) {
        if (s >= 'A' && s <= 'Z') s = char(s - 'A' + 'a');
      }
      return scheme;
    }
    if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

}  // namespace html::detail
