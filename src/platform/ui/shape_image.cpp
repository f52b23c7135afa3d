/*
 * Renders stroked arcs and polylines into pixel images. Each public function hands a path-building
 * callback to one shared helper. The helper makes an ARGB32 cairo surface, sets the colour, width
 * and round caps and joins, lets the callback lay out the path, strokes it once and copies the
 * rows into an Image. A size that rounds up to zero or less, or a surface cairo cannot create,
 * gives no image.
 */
#include "platform/ui/shape_image.h"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>

namespace ui::detail {
namespace {

// Draws with `paint` on a transparent cairo surface of `size` and copies the pixels into an Image.
graphics::ImagePtr drawn(graphics::Size size, graphics::Color color, double lineWidth,
                         const std::function<void(cairo_t*)>& paint) {
  // Fractional sizes round up, so a 10.2 by 4 size becomes an 11 by 4 surface.
  const int width = int(std::ceil(size.width));
  const int height = int(std::ceil(size.height));
  if (width <= 0 || height <= 0) return nullptr;
  // The unique_ptr destroys the surface on every return path, including the early ones below.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
  // A failed creation still returns a surface object, but one in an error state, which this status
  // check catches.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  {
    // The inner scope destroys the context before the surface is flushed and its pixels are read.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    cairo_set_source_rgba(cr.get(), color.red, color.green, color.blue, color.alpha);
    cairo_set_line_width(cr.get(), lineWidth);
    cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    paint(cr.get());
    cairo_stroke(cr.get());
  }
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Cairo may pad each row past width times four bytes, so each row is read at its stride and only
  // its first width pixels are kept.
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    std::copy(row, row + width, pixels.begin() + std::ptrdiff_t(size_t(y) * size_t(width)));
  }
  return graphics::Image::fromPixels(width, height, std::move(pixels));
}

}  // namespace

graphics::ImagePtr arcImage(graphics::Size size, double lineWidth, double startAngle, double endAngle,
                            graphics::Color color) {
  return drawn(size, color, lineWidth, [&](cairo_t* cr) {
    // The radius keeps the whole stroke inside the image: for 40 by 30 with width 4 it is 15 - 2 =
    // 13. At zero or below no path is laid, so the stroke draws nothing.
    const double radius = std::min(size.width, size.height) / 2 - lineWidth / 2;
    if (radius > 0) cairo_arc(cr, size.width / 2, size.height / 2, radius, startAngle, endAngle);
  });
}

graphics::ImagePtr polylineImage(graphics::Size size, const std::vector<std::vector<graphics::Point>>& lines,
                                 double lineWidth, graphics::Color color) {
  return drawn(size, color, lineWidth, [&](cairo_t* cr) {
    for (const auto& line : lines) {
      for (size_t i = 0; i < line.size(); ++i) {
        (i == 0 ? cairo_move_to : cairo_line_to)(cr, line[i].x, line[i].y);
      }
    }
  });
}

}  // namespace ui::detail
