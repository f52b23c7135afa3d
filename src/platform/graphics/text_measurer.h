// Text measurement: how large a text is when laid out within a maximum size.
//
// Two implementations: pango's (real fonts, what the canvas draws with) and a fixed-metrics one whose
// numbers never depend on installed fonts (layout tests choose it). The process-wide current measurer is
// pango's unless a test installs another.
#pragma once

#include <memory>
#include <string_view>

#include "platform/graphics/attributed_text.h"
#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"

namespace graphics {

// Every mode wraps long paragraphs into lines (Clip and the truncating modes like WordWrap); they differ in
// where a line breaks and in how the last visible line ends when text is left out.
enum class LineBreakMode {
  WordWrap,        // break between words; a word longer than the line breaks between characters
  CharWrap,        // break between any two characters
  Clip,            // the last visible line is cut off
  TruncateHead,    // "…" at the start of the last visible line
  TruncateTail,    // "…" at the end of the last visible line
  TruncateMiddle,  // "…" in the middle of the last visible line
};

struct TextLayout {
  // The room for the text. A side that is not positive, or is infinite, is unlimited. Only whole lines fit
  // in the height; the first line is always laid out.
  Size maxSize;
  int numberOfLines = 0;  // 0: as many as fit
  LineBreakMode lineBreak = LineBreakMode::WordWrap;
  // When lines are left out (by the height or numberOfLines), the last visible line ends in "…" whatever
  // the mode.
  bool truncateLastVisibleLine = false;
};

// The layout of an editable text (caret and hit positions): every line, no truncation, words kept whole
// unless the layout breaks by character.
TextLayout editableTextLayout(const TextLayout& layout);

struct TextMetrics {
  Size size;       // the used width (the widest line) and the height of the laid-out lines, unrounded
  int lines = 0;   // laid-out lines (0 for the empty text)
  bool truncated = false;  // some text was left out
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextMetrics measure(std::string_view text, const Font& font, const TextLayout& layout) const = 0;
  virtual TextMetrics measure(const AttributedText& text, const TextLayout& layout) const = 0;
  // The height of one line of the font (ascent + descent + leading).
  virtual double lineHeight(const Font& font) const = 0;

  // Where a caret before the byte `index` of `text` (a code-point boundary, clamped to the text) stands when
  // the text is laid out left-aligned within layout.maxSize.width: the top of its line and its x. The base
  // version derives it from measurements of prefixes (exact for texts without wrapped lines).
  virtual Point caretPosition(std::string_view text, const Font& font, const TextLayout& layout, size_t index) const;
  // The code-point boundary (a byte index) nearest to `point` in the same layout.
  virtual size_t indexAtPoint(std::string_view text, const Font& font, const TextLayout& layout, Point point) const;
};

// Real fonts through pango (one shared instance; safe to use from any thread).
std::shared_ptr<const TextMeasurer> pangoTextMeasurer();

// Every character (code point) advances 0.5 × size when ASCII and 1.0 × size otherwise; a line is
// 1.2 × the largest size on it high. Word wrapping may break after a space and before or after a non-ASCII
// character; spaces at a line end take no width. "\n" ends a paragraph (a final one starts an empty line).
// "…" is one non-ASCII character; every truncating mode is measured as TruncateTail.
class FixedMetricsTextMeasurer final : public TextMeasurer {
 public:
  TextMetrics measure(std::string_view text, const Font& font, const TextLayout& layout) const override;
  TextMetrics measure(const AttributedText& text, const TextLayout& layout) const override;
  double lineHeight(const Font& font) const override { return 1.2 * font.pointSize(); }
};

std::shared_ptr<const TextMeasurer> currentTextMeasurer();
// nullptr restores pango's.
void setCurrentTextMeasurer(std::shared_ptr<const TextMeasurer> measurer);

// Installs a measurer for a scope (tests), restoring the previous one afterwards.
class ScopedTextMeasurer {
 public:
  explicit ScopedTextMeasurer(std::shared_ptr<const TextMeasurer> measurer);
  ~ScopedTextMeasurer();
  ScopedTextMeasurer(const ScopedTextMeasurer&) = delete;
  ScopedTextMeasurer& operator=(const ScopedTextMeasurer&) = delete;

 private:
  std::shared_ptr<const TextMeasurer> previous_;
};

// The size of `text` drawn with `font` within `maxSize` by the current measurer: word wrapping from the
// line-fragment origin, the font's leading included, lines that do not fit the height left out and the
// last visible line truncated.
Size boundingRectWithSize(std::string_view text, Size maxSize, const Font& font);

}  // namespace graphics
