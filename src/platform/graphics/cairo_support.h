// Internal to platform_graphics: RAII for cairo objects and the bridge between Image and cairo surfaces.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/graphics/image.h"

namespace graphics::detail {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// A read-only cairo view of the image's pixels; valid while `image` lives. Use only as a source.
SurfacePtr surfaceViewing(const Image& image);
// A new transparent surface of that pixel size (REQUIRES: within the image limits).
SurfacePtr newSurface(int width, int height);
// A copy of the surface's pixels; none when the surface is in error.
ImagePtr imageFromSurface(cairo_surface_t* surface);

// Premultiplied ARGB32 word for a colour.
uint32_t premultipliedWord(Color color);
}  // namespace graphics::detail
