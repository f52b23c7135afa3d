// A 2-D affine transform in points: x' = a·x + c·y + tx, y' = b·x + d·y + ty (y down, angles clockwise on
// screen for positive radians, as on the phone).
#pragma once

#include <optional>

#include "platform/graphics/geometry.h"

namespace graphics {

struct AffineTransform {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double tx = 0;
  double ty = 0;

  static constexpr AffineTransform identity() { return AffineTransform{}; }
  static AffineTransform rotation(double radians);
  static constexpr AffineTransform scale(double sx, double sy) { return AffineTransform{sx, 0, 0, sy, 0, 0}; }
  static constexpr AffineTransform translation(double dx, double dy) { return AffineTransform{1, 0, 0, 1, dx, dy}; }

  // The transform that applies *this first, then `next`.
  AffineTransform concatenating(const AffineTransform& next) const;
  // Each applies the named step first, then *this (so `t.rotatedBy(r)` rotates, then does t).
  AffineTransform translatedBy(double dx, double dy) const { return translation(dx, dy).concatenating(*this); }
  AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concatenating(*this); }
  AffineTransform rotatedBy(double radians) const { return rotation(radians).concatenating(*this); }

  // None when the transform is singular (its determinant is zero or not finite).
  std::optional<AffineTransform> inverted() const;

  Point apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The size's vector without the translation (may come out negative, as on the phone).
  Size apply(Size s) const { return Size{a * s.width + c * s.height, b * s.width + d * s.height}; }
  // The smallest upright rectangle holding the four transformed corners (the frame of a transformed view).
  Rect boundingBox(const Rect& r) const;

  bool isIdentity() const { return *this == identity(); }
  bool operator==(const AffineTransform&) const = default;
};

}  // namespace graphics
