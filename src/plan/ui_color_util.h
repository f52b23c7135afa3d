// Colour texts and the colour of each subject.
#pragma once

#include <string_view>

#include "platform/graphics/color.h"

class UIColorUtil {
 public:
  UIColorUtil() = delete;

  // An opaque colour from six hexadecimal digits "RRGGBB", in either case, after trimming white space at
  // both ends and removing a leading "0X" and then a leading "#" (so "0X#RRGGBB" is read too).
  // Black for a text that is not six hexadecimal digits after that.
  static graphics::Color colorWithHexString(std::string_view text);

  // The catalogue colour of a subject name, "#5495ce" for "全部", and the colour of "其他" for any
  // other text.
  static graphics::Color colorwithCourseName(std::string_view name);
};
