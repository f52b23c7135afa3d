#include "platform/html/css.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace html {
namespace {

struct NamedColor {
  const char* name;
  uint32_t rgb;
};

// The CSS named colours, sorted by name.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F},
    {"grey", 0x808080}, {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6},
    {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F},
    {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080},
    {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool allHex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return hexDigit(c) >= 0; });
}

std::optional<graphics::Color> fromHex(std::string_view hex) {
  if (!allHex(hex)) return std::nullopt;
  auto channel = [&](size_t index, size_t width) {
    const int high = hexDigit(hex[index * width]);
    const int low = width == 2 ? hexDigit(hex[index * width + 1]) : high;
    return uint8_t(high * 16 + low);
  };
  switch (hex.size()) {
    case 3: return graphics::Color::fromRGBA8(channel(0, 1), channel(1, 1), channel(2, 1));
    case 4: return graphics::Color::fromRGBA8(channel(0, 1), channel(1, 1), channel(2, 1), channel(3, 1));
    case 6: return graphics::Color::fromRGBA8(channel(0, 2), channel(1, 2), channel(2, 2));
    case 8: return graphics::Color::fromRGBA8(channel(0, 2), channel(1, 2), channel(2, 2), channel(3, 2));
    default: return std::nullopt;
  }
}

// A number or percentage of rgb()/rgba(), as a fraction of `full` (255 for colours, 1 for alpha).
std::optional<double> component(std::string_view text, double full) {
  text = css::trim(text);
  const bool percent = !text.empty() && text.back() == '%';
  if (percent) text.remove_suffix(1);
  const std::string number(text);
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(value)) return std::nullopt;
  return std::clamp(percent ? value / 100 : value / full, 0.0, 1.0);
}

std::optional<graphics::Color> fromFunction(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos || text.back() != ')') return std::nullopt;
  const std::string name = css::lower(css::trim(text.substr(0, open)));
  if (name != "rgb" && name != "rgba") return std::nullopt;
  std::string_view inside = text.substr(open + 1, text.size() - open - 2);
  std::vector<std::string_view> parts;
  while (parts.size() < 5) {
    const size_t comma = inside.find_first_of(", /");
    parts.push_back(inside.substr(0, comma));
    if (comma == std::string_view::npos) break;
    inside.remove_prefix(comma + 1);
    while (!inside.empty() && (inside.front() == ' ' || inside.front() == ',' || inside.front() == '/')) inside.remove_prefix(1);
  }
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  graphics::Color color;
  double* channels[] = {&color.red, &color.green, &color.blue, &color.alpha};
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto value = component(parts[i], i == 3 ? 1.0 : 255.0);
    if (!value) return std::nullopt;
    *channels[i] = *value;
  }
  return color;
}

}  // namespace

std::optional<graphics::Color> parseColor(std::string_view text) {
  text = css::trim(text);
  if (text.empty() || text.size() > 64) return std::nullopt;
  if (text.front() == '#') return fromHex(text.substr(1));
  if (text.back() == ')') return fromFunction(text);
  const std::string name = css::lower(text);
  if (name == "transparent") return graphics::Color::clear();
  const NamedColor* found = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), name,
                                             [](const NamedColor& c, const std::string& key) { return key.compare(c.name) > 0; });
  if (found != std::end(kNamedColors) && name == found->name) {
    return graphics::Color::fromRGBA8(uint8_t(found->rgb >> 16), uint8_t(found->rgb >> 8), uint8_t(found->rgb));
  }
  if (text.size() == 6 && allHex(text)) return fromHex(text);
  return std::nullopt;
}

namespace css {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<Length> parseLength(std::string_view text) {
  text = trim(text);
  if (text.empty() || text.size() > 32) return std::nullopt;
  const std::string written(text);
  char* end = nullptr;
  const double value = std::strtod(written.c_str(), &end);
  if (end == written.c_str() || !std::isfinite(value)) return std::nullopt;
  const std::string unit = lower(trim(std::string_view(end)));
  Length length{value, Length::Unit::None};
  if (unit.empty()) length.unit = Length::Unit::None;
  else if (unit == "px") length.unit = Length::Unit::Pixels;
  else if (unit == "pt") length.unit = Length::Unit::Points;
  else if (unit == "pc") length.unit = Length::Unit::Picas;
  else if (unit == "in") length.unit = Length::Unit::Inches;
  else if (unit == "cm") length.unit = Length::Unit::Centimeters;
  else if (unit == "mm") length.unit = Length::Unit::Millimeters;
  else if (unit == "q") length.unit = Length::Unit::QuarterMillimeters;
  else if (unit == "em") length.unit = Length::Unit::Em;
  else if (unit == "rem") length.unit = Length::Unit::RootEm;
  else if (unit == "%") length.unit = Length::Unit::Percent;
  else return std::nullopt;
  return length;
}

std::optional<double> absolutePixels(const Length& length) {
  constexpr double kPixelsPerInch = 96;
  constexpr double kPixelsPerCentimeter = kPixelsPerInch / 2.54;
  switch (length.unit) {
    case Length::Unit::Pixels: return length.value;
    case Length::Unit::Points: return length.value * kPixelsPerInch / 72;
    case Length::Unit::Picas: return length.value * kPixelsPerInch / 6;
    case Length::Unit::Inches: return length.value * kPixelsPerInch;
    case Length::Unit::Centimeters: return length.value * kPixelsPerCentimeter;
    case Length::Unit::Millimeters: return length.value * kPixelsPerCentimeter / 10;
    case Length::Unit::QuarterMillimeters: return length.value * kPixelsPerCentimeter / 40;
    default: return std::nullopt;
  }
}

namespace {

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         (unsigned char)c >= 0x80;
}

// Where the string starting at `open` (a quote) ends: after its closing quote, or at an unescaped line
// break (a bad string, which leaves the break to the text after it), or at the end of the text.
size_t stringEnd(std::string_view text, size_t open) {
  size_t i = open + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == text[open]) return i + 1;
    if (c == '\n' || c == '\r' || c == '\f') return i;
    i += c == '\\' ? 2 : 1;
  }
  return text.size();
}

// Whether the "(" at `open` opens url( (the name in any case, not the end of a longer name).
bool isUrlOpening(std::string_view text, size_t open) {
  return text[open] == '(' && open >= 3 && lower(text.substr(open - 3, 3)) == "url" &&
         (open == 3 || !isNameCharacter(text[open - 4]));
}

// The end of an unquoted url( whose "(" is at `open`: after the first unescaped ")", or the end of the text;
// npos when the url is quoted (it is then a function like any other, its argument a string).
size_t unquotedUrlEnd(std::string_view text, size_t open) {
  size_t i = open + 1;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f')) ++i;
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) return std::string_view::npos;
  while (i < text.size() && text[i] != ')') i += text[i] == '\\' ? 2 : 1;
  return std::min(i + 1, text.size());
}

// Calls `visit(i)` for each character i of `text` that stands at the text's own level: outside strings,
// unquoted urls and the blocks (), [] and {} (a function's arguments among them), whose closers match their
// openers; escaped characters are skipped. Stops at the first i for which `visit` answers true and returns
// it; npos if none.
template <typename Visit>
size_t scanOwnLevel(std::string_view text, Visit visit) {
  std::string closers;  // of the blocks open at i, innermost last
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '"' || c == '\'') {
      i = stringEnd(text, i);
    } else if (const size_t url = isUrlOpening(text, i) ? unquotedUrlEnd(text, i) : std::string_view::npos;
               url != std::string_view::npos) {
      i = url;
    } else if (c == '(' || c == '[' || c == '{') {
      closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
      ++i;
    } else if (!closers.empty() && c == closers.back()) {
      closers.pop_back();
      ++i;
    } else if (closers.empty() && visit(i)) {
      return i;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// The first ";" of `text` that ends a declaration: one at the text's own level; npos if none.
size_t declarationEnd(std::string_view text) {
  return scanOwnLevel(text, [&](size_t i) { return text[i] == ';'; });
}

// The text with each comment ("/*" to the next "*/", or to the end) replaced by one space, which keeps
// the tokens on its two sides apart as the comment did. Strings and unquoted urls are copied as they are:
// "/*" in them is text.
std::string withoutComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    size_t end = i + 1;
    if (c == '\\') {
      end = std::min(i + 2, text.size());
    } else if (c == '"' || c == '\'') {
      end = stringEnd(text, i);
    } else if (c == '(' && isUrlOpening(text, i)) {
      if (const size_t url = unquotedUrlEnd(text, i); url != std::string_view::npos) end = url;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
      out.push_back(' ');
      continue;
    }
    out.append(text.substr(i, end - i));
    i = end;
  }
  return out;
}

// The value without a final "!important" ("!", then the identifier important in any case, white space
// around them): the "!" must stand at the value's own level (see scanOwnLevel), and nothing but white
// space may follow the identifier. Any other "!" is part of the value.
std::string_view withoutImportant(std::string_view value) {
  size_t bang = std::string_view::npos;  // the last "!" at the value's own level
  scanOwnLevel(value, [&](size_t i) {
    if (value[i] == '!') bang = i;
    return false;
  });
  if (bang == std::string_view::npos || lower(trim(value.substr(bang + 1))) != "important") return value;
  return trim(value.substr(0, bang));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseDeclarations(std::string_view written) {
  // Comments are dropped before anything else is read (they are no tokens).
  std::string uncommented;
  std::string_view style = written;
  if (written.find("/*") != std::string_view::npos) {
    uncommented = withoutComments(written);
    style = uncommented;
  }
  std::vector<std::pair<std::string, std::string>> declarations;
  while (!style.empty() && declarations.size() < kMaxDeclarations) {
    const size_t semicolon = declarationEnd(style);
    const std::string_view declaration = style.substr(0, semicolon);
    style = semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
    const size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view property = trim(declaration.substr(0, colon));
    std::string_view value = trim(declaration.substr(colon + 1));
    if (property.empty() || property.size() > 64) continue;
    if (value.find('!') != std::string_view::npos) value = withoutImportant(value);
    if (value.empty()) continue;
    declarations.emplace_back(lower(property), std::string(value));
  }
  return declarations;
}

}  // namespace css
}  // namespace html
