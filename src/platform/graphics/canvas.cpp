/*
 * Draws rectangles, shadows, images and text with cairo, onto either a surface the canvas owns or
 * a context it borrows. State pairs the cairo context with a stack of global alphas kept in step
 * with save and restore. Fills, strokes, shadows and text go through withGlobalAlpha, and images
 * paint with the alpha directly. A borrowed context is saved on construction and restored,
 * together with any unbalanced saves, on destruction. Snapshots and PNG output come only from an
 * owned surface.
 */
#include "platform/graphics/canvas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "platform/graphics/cairo_support.h"
#include "platform/graphics/pango_support.h"

namespace graphics {

Rect imageRectForContentMode(Size imageSize, const Rect& rect, ContentMode mode) {
  // ScaleToFill, or an image with no area, simply takes the whole rect.
  if (mode == ContentMode::ScaleToFill || imageSize.width <= 0 || imageSize.height <= 0) return rect;
  const double sx = rect.width() / imageSize.width;
  const double sy = rect.height() / imageSize.height;
  // AspectFit uses the smaller scale so the whole image shows; any other mode uses the larger
  // scale so the image covers the rect. For example, a 200×100 image in a 100×100 rect fits at 0.5
  // as 100×50 at y 25, and otherwise scales by 1 to 200×100 at x −50.
  const double s = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
  const Size drawn{imageSize.width * s, imageSize.height * s};
  return Rect(rect.midX() - drawn.width / 2, rect.midY() - drawn.height / 2, drawn.width, drawn.height);
}

struct Canvas::State {
  detail::SurfacePtr surface;  // none when drawing into a borrowed context
  detail::ContextPtr cr;
  // The first entry matches no canvas save, and restore never pops it.
  std::vector<double> alphas{1.0};  // the global alpha of each saved state; back() is current
};

namespace {

// Rounds a point size up to whole pixels, with a minimum of 1. The 1e-9 keeps 10.0000000001 from
// becoming 11; 0.2 gives 1 and 10.5 gives 11.
int pixelSide(double points) { return std::max(1, int(std::ceil(points - 1e-9))); }

void addRoundedRect(cairo_t* cr, const Rect& r, double radius) {
  // The radius is clamped to half the shorter side so the arcs never overlap. For example, a 40×10
  // rect with radius 8 uses 5.
  radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  // A new sub-path stops the first arc from being joined by a line to wherever the path last
  // ended.
  cairo_new_sub_path(cr);
  // Draws the corners clockwise from the top right, each as a quarter arc in cairo's y-down
  // angles.
  cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void setColor(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

Rect outset(const Rect& r, double by) { return Rect(r.x() - by, r.y() - by, r.width() + 2 * by, r.height() + 2 * by); }

// Runs `draw` at the current global alpha: directly when opaque, else through a group painted with it.
template <typename Draw>
void withGlobalAlpha(cairo_t* cr, double alpha, Draw draw) {
  if (alpha <= 0) return;
  if (alpha >= 1) {
    draw();
    return;
  }
  // Drawing into a group and painting it with the alpha fades the combined result once, rather
  // than fading each overlapping part separately.
  cairo_push_group(cr);
  draw();
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
}

}  // namespace

Canvas::Canvas(Size size) : state_(std::make_unique<State>()) {
  const int width = pixelSide(size.width), height = pixelSide(size.height);
  // An oversized canvas throws here, so no surface is created for it.
  if (!withinImageLimits(width, height)) throw std::length_error("canvas larger than the image limits");
  state_->surface = detail::newSurface(width, height);
  state_->cr.reset(cairo_create(state_->surface.get()));
}

Canvas::Canvas(cairo_t* context) : state_(std::make_unique<State>()) {
  // Takes its own reference to the borrowed context and saves it, so the destructor can undo the
  // canvas's clips and transforms.
  state_->cr.reset(cairo_reference(context));
  cairo_save(context);
}

Canvas::~Canvas() {
  // Only a borrowed context is restored: first the canvas's own unmatched saves, then the save
  // from the constructor. An owned surface is simply destroyed.
  if (!state_->surface) {
    while (state_->alphas.size() > 1) restore();
    cairo_restore(state_->cr.get());
  }
}

Size Canvas::size() const {
  if (!state_->surface) {
    double x1, y1, x2, y2;
    // A borrowed context has no known surface size, so the size is the width and height of its
    // clip extents in user space.
    cairo_clip_extents(state_->cr.get(), &x1, &y1, &x2, &y2);
    return Size{x2 - x1, y2 - y1};
  }
  return Size{double(cairo_image_surface_get_width(state_->surface.get())),
              double(cairo_image_surface_get_height(state_->surface.get()))};
}

void Canvas::save() {
  cairo_save(state_->cr.get());
  state_->alphas.push_back(state_->alphas.back());
}

void Canvas::restore() {
  // Without a matching save this does nothing, so it can never undo the borrowed context's
  // constructor save.
  if (state_->alphas.size() == 1) return;
  cairo_restore(state_->cr.get());
  state_->alphas.pop_back();
}

void Canvas::translate(double dx, double dy) { cairo_translate(state_->cr.get(), dx, dy); }

void Canvas::concat(const AffineTransform& t) {
  const cairo_matrix_t matrix{t.a, t.b, t.c, t.d, t.tx, t.ty};
  // A singular matrix would put cairo in a permanent error state; drawing through it shows nothing anyway.
  if (!t.inverted()) {
    clipToRect(Rect());
    return;
  }
  cairo_transform(state_->cr.get(), &matrix);
}

void Canvas::clipToRect(const Rect& rect, double cornerRadius) {
  addRoundedRect(state_->cr.get(), rect, cornerRadius);
  cairo_clip(state_->cr.get());
}

// Factors are clamped to 0…1 and multiply, so the alpha only shrinks until restore. For example,
// 0.5 and then 0.5 gives 0.25.
void Canvas::multiplyAlpha(double alpha) { state_->alphas.back() *= std::clamp(alpha, 0.0, 1.0); }

double Canvas::alpha() const { return state_->alphas.back(); }

void Canvas::fillRect(const Rect& rect, Color color) { fillRoundedRect(rect, 0, color); }

void Canvas::fillRoundedRect(const Rect& rect, double cornerRadius, Color color) {
  cairo_t* cr = state_->cr.get();
  withGlobalAlpha(cr, alpha(), [&] {
    addRoundedRect(cr, rect, cornerRadius);
    setColor(cr, color);
    cairo_fill(cr);
  });
}

void Canvas::strokeRoundedRect(const Rect& rect, double cornerRadius, double width, Color color) {
  // A zero or negative width draws nothing.
  if (width <= 0) return;
  cairo_t* cr = state_->cr.get();
  withGlobalAlpha(cr, alpha(), [&] {
    // Insets the path by half the line width and shrinks the radius to match, so the stroke lies
    // inside rect. For example, width 2 on a 10×10 rect strokes an 8×8 path at offset 1, covering
    // the original 10×10 exactly.
    addRoundedRect(cr, outset(rect, -width / 2), std::max(0.0, cornerRadius - width / 2));
    cairo_set_line_width(cr, width);
    setColor(cr, color);
    cairo_stroke(cr);
  });
}

void Canvas::drawShadow(const Rect& rect, double cornerRadius, const Shadow& shadow) {
  // Combines the shadow's opacity with its colour's alpha; if either is zero, nothing is drawn.
  const double opacity = std::clamp(shadow.opacity, 0.0, 1.0) * std::clamp(shadow.color.alpha, 0.0, 1.0);
  if (opacity <= 0) return;
  const Rect cast(rect.x() + shadow.offset.width, rect.y() + shadow.offset.height, rect.width(), rect.height());
  // Layers growing out to the blur radius; each lets the same share through, so the core of the stack
  // reaches the full opacity and the edge fades.
  const int steps = std::clamp(int(std::ceil(shadow.radius)), 1, 8);
  // The layers are nested, so the core is covered by all of them and reaches 1 − (1 −
  // layerAlpha)^steps, which equals the opacity. For example, opacity 0.5 with 4 layers gives 1 −
  // 0.5^(1/4) ≈ 0.159 per layer. The 0.999 cap keeps an opacity of 1 from making every layer
  // opaque, which would leave no fade at the edge.
  const double layerAlpha = 1 - std::pow(1 - std::min(opacity, 0.999), 1.0 / steps);
  cairo_t* cr = state_->cr.get();
  withGlobalAlpha(cr, alpha(), [&] {
    setColor(cr, shadow.color.withAlpha(layerAlpha));
    for (int k = steps; k >= 1; --k) {
      // Spreads run from +radius/2 inward. For example, radius 4 with 4 steps gives spreads 2, 1,
      // 0 and −1. Only positive spreads enlarge the corner radius.
      const double spread = shadow.radius * (double(k) / steps - 0.5);
      addRoundedRect(cr, outset(cast, spread), cornerRadius + std::max(0.0, spread));
      cairo_fill(cr);
    }
  });
}

void Canvas::drawImage(const Image& image, const Rect& rect, ContentMode mode) {
  // An empty target rect draws nothing.
  if (rect.isEmpty()) return;
  cairo_t* cr = state_->cr.get();
  const Rect placed = imageRectForContentMode(image.size(), rect, mode);
  detail::SurfacePtr source = detail::surfaceViewing(image);
  cairo_save(cr);
  // Clipping to both the target rect and the placed rect keeps an aspect-filled image inside the
  // target and the padded edges out of view.
  cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_clip(cr);
  cairo_rectangle(cr, placed.x(), placed.y(), placed.width(), placed.height());
  cairo_clip(cr);
  cairo_translate(cr, placed.x(), placed.y());
  // Maps image pixels onto the placed rect. For example, a 200-pixel-wide image placed 100 points
  // wide is scaled by 0.5.
  cairo_scale(cr, placed.width() / image.width(), placed.height() / image.height());
  cairo_set_source_surface(cr, source.get(), 0, 0);
  // Padding repeats the edge pixels, so filtering at the borders does not blend in transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, alpha());
  cairo_restore(cr);
}

namespace {

TextLayout layoutFor(const Rect& rect, const TextStyle& style) {
  TextLayout layout;
  layout.maxSize = rect.size;
  layout.numberOfLines = style.numberOfLines;
  layout.lineBreak = style.lineBreak;
  return layout;
}

void showText(cairo_t* cr, double alpha, const detail::PangoText& text, const Rect& rect, const TextStyle& style) {
  // Centred text starts half the free height down. For example, 20-point-high text in a 40-point
  // rect starts 10 below the top. Any other alignment starts at the top.
  const double top = style.verticalAlignment == VerticalAlignment::Center
                         ? rect.y() + (rect.height() - text.metrics().size.height) / 2
                         : rect.y();
  withGlobalAlpha(cr, alpha, [&] { text.show(cr, Point{rect.x(), top}, style.color); });
}

}  // namespace

void Canvas::drawText(std::string_view text, const Rect& rect, const TextStyle& style) {
  // The layout is bounded by the rect's size, the style's line count and its line-break mode.
  if (rect.isEmpty() || text.empty()) return;
  const detail::PangoText laidOut(text, style.font, layoutFor(rect, style), style.alignment);
  showText(state_->cr.get(), alpha(), laidOut, rect, style);
}

void Canvas::drawText(const AttributedText& text, const Rect& rect, const TextStyle& style) {
  if (rect.isEmpty() || text.empty()) return;
  // Here the style supplies no font, because each run brings its own.
  const detail::PangoText laidOut(text, layoutFor(rect, style), style.alignment);
  showText(state_->cr.get(), alpha(), laidOut, rect, style);
}

ImagePtr Canvas::snapshot() const {
  // A borrowed context has no owned surface, so there is no snapshot; pngBytes then returns empty
  // bytes and writePng returns false.
  return state_->surface ? detail::imageFromSurface(state_->surface.get()) : nullptr;
}

std::vector<uint8_t> Canvas::pngBytes() const {
  const ImagePtr image = snapshot();
  return image ? encodePng(*image) : std::vector<uint8_t>();
}

bool Canvas::writePng(const std::filesystem::path& path) const {
  const ImagePtr image = snapshot();
  return image && writePngFile(*image, path);
}

}  // namespace graphics
