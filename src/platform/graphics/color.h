// An RGBA colour with components in 0..1.
#pragma once

#include <cstdint>

namespace graphics {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static constexpr Color fromRGBA8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return Color{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
  }
  static constexpr Color white() { return Color{1, 1, 1, 1}; }
  static constexpr Color black() { return Color{0, 0, 0, 1}; }
  static constexpr Color clear() { return Color{0, 0, 0, 0}; }
  // The platform's light grey (#aaaaaa): what screens mean by a light grey line or text.
  static constexpr Color lightGray() { return Color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }

  constexpr Color withAlpha(double a) const { return Color{red, green, blue, a}; }
  bool operator==(const Color&) const = default;
};

}  // namespace graphics
