// The small part of CSS and of HTML's presentational attributes that notes use: colours, lengths and
// the declarations of a style attribute.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics/color.h"

namespace html {

// An HTML or CSS colour value: one of the named colours (case-insensitive; "transparent" included),
// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(r, g, b)" or "rgba(r, g, b, a)" with numbers or
// percentages; a bare "rrggbb" of six hex digits is read as "#rrggbb", as browsers read legacy colour
// attributes. None for anything else.
std::optional<graphics::Color> parseColor(std::string_view text);

namespace css {

// A length as written: a number and its unit (the unit's name is case-insensitive).
struct Length {
  enum class Unit { Pixels, Points, Picas, Inches, Centimeters, Millimeters, QuarterMillimeters, Em, RootEm, Percent, None };
  double value = 0;
  Unit unit = Unit::None;
};

// "12px", "9pt", "1pc", "1in", "2.54cm", "25.4mm", "4q", "1.5em", "2rem", "120%", "14"; none for anything
// else (or a number that is not finite).
std::optional<Length> parseLength(std::string_view text);

// An absolute length in CSS pixels, by the fixed ratios between the absolute units (1in = 2.54cm =
// 25.4mm = 101.6q = 72pt = 6pc = 96px); none for em, rem, percent and a bare number.
std::optional<double> absolutePixels(const Length& length);

// The declarations of a style attribute, in order, as (lower-case property, value) pairs with white
// space trimmed. Comments are dropped first, each as if it were a space ("/*" in a string or an unquoted
// url is text); a value's final "!important" is dropped, and only a "!" at the value's own level (not in
// a string, url or block) followed by nothing but "important" is one. Malformed declarations are skipped. A ";" ends a declaration
// only outside strings, unquoted urls and parentheses, brackets and braces (as CSS tokenizes it), so
// "background:url(data:image/png;base64,...)" and 'font-family:"a;b"' are one declaration each; a url
// or block left open runs to the end of the text, a string to its line's end. Linear in the text; at most
// kMaxDeclarations are kept.
inline constexpr size_t kMaxDeclarations = 64;
std::vector<std::pair<std::string, std::string>> parseDeclarations(std::string_view style);

// ASCII lower case.
std::string lower(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace css
}  // namespace html
