/*
 * Reads a colour from hexadecimal text and picks a subject's colour from the course catalogue by
 * name, with every lookup going through colorWithHexString.
 */
#include "plan/ui_color_util.h"

#include <optional>
#include <string>

#include "plan/course_utils.h"

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot miss here, because a non-blank character exists at first.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void removePrefix(std::string_view& text, std::string_view prefix) {
  if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
}

std::optional<uint8_t> hexByte(char high, char low) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int h = digit(high);
  int l = digit(low);
  if (h < 0 || l < 0) return std::nullopt;
  return static_cast<uint8_t>(h * 16 + l);
}

}  // namespace

graphics::Color UIColorUtil::colorWithHexString(std::string_view text) {
  std::string upper(trimmed(text));
  for (char& c : upper) {
    // Upper-casing first lets "0x" match the "0X" prefix and lets hexByte accept lowercase digits,
    // since it knows only 0-9 and A-F.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string_view digits = upper;
  removePrefix(digits, "0X");
  // The order matters: "0X#" loses both prefixes, while "#0X" keeps its "0X" and fails the length
  // test.
  removePrefix(digits, "#");
  if (digits.size() != 6) return graphics::Color::black();
  auto red = hexByte(digits[0], digits[1]);
  auto green = hexByte(digits[2], digits[3]);
  auto blue = hexByte(digits[4], digits[5]);
  if (!red || !green || !blue) return graphics::Color::black();
  return graphics::Color::fromRGBA8(*red, *green, *blue);
}

graphics::Color UIColorUtil::colorwithCourseName(std::string_view name) {
  if (name == kAllCoursesName) return colorWithHexString(kAllCoursesColor);
  for (const CourseInfo& course : kCourseCatalogue) {
    if (course.name == name) return colorWithHexString(course.color);
  }
  // A name that matches neither the all-courses name nor any catalogue entry takes the last
  // entry's colour.
  return colorWithHexString(kCourseCatalogue.back().color);
}
