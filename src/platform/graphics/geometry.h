// Points, sizes, rectangles and insets in points (floating point), origin at the top left, y down.
#pragma once

#include <algorithm>

namespace graphics {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // Min and max compare both edges, so a negative size still gives the true extent: x 10 with
  // width -4 yields minX 6 and maxX 10.
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  // The midpoint needs no min or max: the origin plus half a negative width still lands halfway
  // between the edges.
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return Point{midX(), midY()}; }
  // A zero or negative side counts as empty, even though the extent getters accept negative sizes.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  // Half-open on the far edges: a point on the right or bottom edge is outside.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  bool operator==(const Rect&) const = default;
};

// Distances inward from each edge; negative values make insetRect grow the rect instead.
struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// Insets are not clamped: a width of 10 with left 4 and right 8 gives width -2, which isEmpty then
// reports.
inline Rect insetRect(const Rect& r, const EdgeInsets& in) {
  return Rect(r.origin.x + in.left, r.origin.y + in.top, r.size.width - in.left - in.right,
              r.size.height - in.top - in.bottom);
}

}  // namespace graphics
