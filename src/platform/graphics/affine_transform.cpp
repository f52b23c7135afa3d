/*
 * Implements the non-inline AffineTransform operations as row-vector matrix arithmetic, where a
 * point (x, y, 1) is multiplied by [a b 0; c d 0; tx ty 1].
 */
#include "platform/graphics/affine_transform.h"

#include <algorithm>
#include <cmath>

namespace graphics {

AffineTransform AffineTransform::rotation(double radians) {
  const double cosine = std::cos(radians);
  const double sine = std::sin(radians);
  // With y pointing down, a positive angle turns clockwise. For example, π/2 maps (1, 0) to (0,
  // 1).
  return AffineTransform{cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform& n) const {
  // Computes the product this × n, so a point goes through *this first. For example,
  // translation(5, 0) followed by scale(2, 2) gives tx 10.
  return AffineTransform{a * n.a + b * n.c,          a * n.b + b * n.d,
                         c * n.a + d * n.c,          c * n.b + d * n.d,
                         tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

std::optional<AffineTransform> AffineTransform::inverted() const {
  const double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  // The inverse is the adjugate divided by the determinant. Its translation is minus the inverted
  // linear part applied to (tx, ty).
  return AffineTransform{d / det,  -b / det, -c / det,
                         a / det,  (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::boundingBox(const Rect& r) const {
  const Point corners[] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                           apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
  // A rotation can move an extreme to any corner, so all four corners are compared. For example, a
  // 10×20 rect at the origin rotated by π/2 spans x from −20 to 0, giving a 20×10 box.
  double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Point& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace graphics
