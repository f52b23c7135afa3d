// An offscreen drawing surface (cairo ARGB32, transparent at first) of a size in points at scale 1, or a
// window's drawing pass seen through the same operations.
//
// State (transform, clip, global alpha) is a stack: save() pushes, restore() pops; unbalanced restores are
// ignored. Coordinates are in points, origin top left, y down, through the current transform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/graphics/affine_transform.h"
#include "platform/graphics/attributed_text.h"
#include "platform/graphics/color.h"
#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text_measurer.h"

typedef struct _cairo cairo_t;  // cairo's own declaration; cairo.h stays out of this header

namespace graphics {

enum class ContentMode {
  ScaleToFill,  // stretch to the rect
  AspectFit,    // whole image, centred, aspect kept (may leave bands)
  AspectFill,   // fills the rect, centred, aspect kept (the overflow is clipped)
};

// Where an image of `imageSize` lands when drawn in `rect` with `mode` (may extend beyond the rect for
// AspectFill).
Rect imageRectForContentMode(Size imageSize, const Rect& rect, ContentMode mode);

enum class TextAlignment { Left, Center, Right };
enum class VerticalAlignment { Top, Center };

struct TextStyle {
  Font font = Font::systemFont(17);
  Color color = Color::black();
  TextAlignment alignment = TextAlignment::Left;
  VerticalAlignment verticalAlignment = VerticalAlignment::Top;
  int numberOfLines = 1;  // 0: as many as fit the rect
  LineBreakMode lineBreak = LineBreakMode::TruncateTail;
};

struct Shadow {
  Color color = Color::black();
  double opacity = 0;   // 0 draws nothing
  Size offset{0, -3};
  double radius = 3;    // blur radius in points
};

class Canvas {
 public:
  // REQUIRES: size within the image limits; the pixel size is each side rounded up (at least 1).
  explicit Canvas(Size size);
  // Draws into a cairo context owned by someone else (a window's drawing pass), in its current user
  // space and at its device scale. The context is referenced while the canvas lives and left in the
  // state it was given in. size() is then the context's clip extents; snapshot, pngBytes and writePng
  // give nothing.
  explicit Canvas(cairo_t* context);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Size size() const;

  void save();
  void restore();
  void translate(double dx, double dy);
  void concat(const AffineTransform& transform);
  // Intersects the clip with the rect (rounded when radius > 0).
  void clipToRect(const Rect& rect, double cornerRadius = 0);
  // Multiplies the global alpha (clamped to 0..1); everything drawn afterwards is that transparent.
  void multiplyAlpha(double alpha);
  double alpha() const;

  void fillRect(const Rect& rect, Color color);
  void fillRoundedRect(const Rect& rect, double cornerRadius, Color color);
  // A border of `width` drawn inside the rect's edges (as a layer border is).
  void strokeRoundedRect(const Rect& rect, double cornerRadius, double width, Color color);
  // The shadow a rounded rect of this shape casts (an approximation of a blurred shadow: stacked
  // translucent outlines); draw the shape itself afterwards.
  void drawShadow(const Rect& rect, double cornerRadius, const Shadow& shadow);
  void drawImage(const Image& image, const Rect& rect, ContentMode mode = ContentMode::ScaleToFill);
  // Lays the text out (pango) within rect.size with the style and draws it; lines beyond the rect's
  // height or numberOfLines are left out.
  void drawText(std::string_view text, const Rect& rect, const TextStyle& style);
  // As above; the runs keep their own fonts and colours (style.font and style.color are unused).
  void drawText(const AttributedText& text, const Rect& rect, const TextStyle& style);

  // The pixels drawn so far.
  ImagePtr snapshot() const;
  std::vector<uint8_t> pngBytes() const;
  bool writePng(const std::filesystem::path& path) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace graphics
