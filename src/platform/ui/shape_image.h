// Stroked shapes the canvas does not draw (arcs and polylines), made as images with cairo. Internal to
// the ui library: progress rings, the progress overlay's icons.
#pragma once

#include <vector>

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

namespace ui::detail {

// An arc of the circle inscribed in `size` (less half the line width), from `startAngle` to `endAngle`
// in radians, clockwise on screen, 0 pointing right. None for an empty size.
graphics::ImagePtr arcImage(graphics::Size size, double lineWidth, double startAngle, double endAngle,
                            graphics::Color color);
// Open polylines with round joins and caps, in the image's coordinates.
graphics::ImagePtr polylineImage(graphics::Size size, const std::vector<std::vector<graphics::Point>>& lines,
                                 double lineWidth, graphics::Color color);

}  // namespace ui::detail
