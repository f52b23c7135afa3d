// Internal to the platform: drawing into a Canvas with cairo directly, for platform code that lays out
// its own content (the HTML layout draws its pango layouts this way).
#pragma once

#include <cairo.h>

#include <functional>

#include "platform/graphics/canvas.h"

namespace graphics::detail {

struct CanvasAccess {
  // Runs `draw` with the canvas's cairo context in its current state (transform, clip) and applies the
  // canvas's global alpha to everything it draws. `draw` must leave the cairo state as it found it.
  static void draw(Canvas& canvas, const std::function<void(cairo_t*)>& draw);
};

}  // namespace graphics::detail
