// Internal to the platform: one laid-out pango text, shared by the pango measurer and the canvas so that
// what is measured is what is drawn; and the one pango lock and context, which the HTML layout
// (platform/html) uses too, so that every pango layout of the process is made and drawn the same way.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <mutex>
#include <string_view>

#include "platform/graphics/attributed_text.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/text_measurer.h"

namespace graphics::detail {

// Pango's shared objects (the context, its font map) are not thread-safe: hold this lock while any
// pango object made from the shared context is created, used or freed. A main thread waiting for it goes
// before every other thread (so a frame never waits for a long layout in the background, only for the
// piece of it under way); hold it for short pieces of work.
std::unique_lock<std::mutex> lockPango();
// The one pango context, metric hinting off. REQUIRES: the pango lock.
PangoContext* sharedPangoContext();
// A new description of the font (absolute size in points). The caller frees it.
PangoFontDescription* newFontDescription(const Font& font);

// Pango's shared objects are not thread-safe: every instance holds the one pango lock while it lives.
class PangoText {
 public:
  PangoText(std::string_view text, const Font& font, const TextLayout& layout, TextAlignment alignment);
  PangoText(const AttributedText& text, const TextLayout& layout, TextAlignment alignment);
  ~PangoText();
  PangoText(const PangoText&) = delete;
  PangoText& operator=(const PangoText&) = delete;

  TextMetrics metrics() const { return metrics_; }
  // Draws the visible lines with their top-left corner at `origin` (alignment within layout.maxSize.width);
  // `color` colours runs without their own colour.
  void show(cairo_t* cr, Point origin, Color color) const;

  static double lineHeight(const Font& font);
  // The top-left of a caret before the byte `index`, and the byte index nearest to a point.
  Point caretAt(size_t index) const;
  size_t indexAt(Point point) const;

 private:
  void layOut(const TextLayout& layout, TextAlignment alignment);

  std::unique_lock<std::mutex> lock_;
  PangoLayout* layout_ = nullptr;
  TextMetrics metrics_;
  bool empty_ = false;
};

}  // namespace graphics::detail
