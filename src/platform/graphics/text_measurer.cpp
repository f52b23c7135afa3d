/*
 * Measures text with fixed made-up metrics, keeps the process-wide measurer, and supplies caret
 * and hit-test fallbacks built only on measure and lineHeight. FixedLayout decodes the text into
 * glyphs and splits them at "\n" into paragraphs. It then breaks each paragraph greedily into
 * lines and keeps the lines that fit the line count and height. Finally it sums their heights and
 * takes the widest, shortening a truncated last line for "…". The installed measurer sits behind a
 * mutex, and null falls back to pango's.
 */
#include "platform/graphics/text_measurer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace graphics {

namespace {

// One character of the fixed-metrics layout.
struct Glyph {
  char32_t code;
  double size;
  // At 12 pt, "a" advances 6 and "é" advances 12.
  double advance() const { return code < 0x80 ? 0.5 * size : size; }
  bool isSpace() const { return code == U' '; }
};

struct Line {
  size_t begin;
  size_t end;  // one past the last glyph, the paragraph break excluded
  double height;
};

double limit(double side) {
  return side > 0 && std::isfinite(side) ? side : std::numeric_limits<double>::infinity();
}

bool isTruncating(const TextLayout& layout) {
  return layout.truncateLastVisibleLine || layout.lineBreak == LineBreakMode::TruncateHead ||
         layout.lineBreak == LineBreakMode::TruncateTail || layout.lineBreak == LineBreakMode::TruncateMiddle;
}

// Decodes UTF-8 (an invalid byte counts as one non-ASCII character).
void appendGlyphs(std::string_view text, double size, std::vector<Glyph>& out) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte. For C3 A9, lead >> 5 == 6, so the sequence is 2 bytes,
    // giving 0x03 << 6 | 0x29 = 0xE9. A byte of 0x80 or more that starts no sequence becomes
    // U+FFFD. A sequence cut short by the text's end takes only the bytes that are left.
    const size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xe ? 3 : lead >> 3 == 0x1e ? 4 : 1;
    char32_t code = length == 1 ? (lead < 0x80 ? lead : 0xfffd) : lead & (0x7f >> length);
    for (size_t k = 1; k < length && i + k < text.size(); ++k) code = code << 6 | (text[i + k] & 0x3f);
    out.push_back(Glyph{code, size});
    i += length;
  }
}

class FixedLayout {
 public:
  FixedLayout(std::vector<Glyph> glyphs, double emptyLineSize, const TextLayout& layout)
      : glyphs_(std::move(glyphs)), emptyLineSize_(emptyLineSize), layout_(layout), maxWidth_(limit(layout.maxSize.width)) {}

  // Only text with no glyphs measures 0 lines. "\n" alone gives two empty lines.
  TextMetrics measure() {
    if (glyphs_.empty()) return TextMetrics{};
    breakIntoLines();
    const size_t visible = visibleLineCount();
    TextMetrics metrics;
    metrics.lines = int(visible);
    metrics.truncated = visible < lines_.size();
    for (size_t i = 0; i < visible; ++i) {
      const bool ellipsis = metrics.truncated && i + 1 == visible && isTruncating(layout_);
      metrics.size.width = std::max(metrics.size.width, ellipsis ? truncatedWidth(lines_[i]) : width(lines_[i]));
      metrics.size.height += lines_[i].height;
    }
    return metrics;
  }

 private:
  // Needs i ≥ 1. Outside CharWrap, a line may end after a space or beside a non-ASCII glyph, so
  // ASCII words stay whole as long as another break fits.
  bool mayBreakBefore(size_t i) const {
    if (layout_.lineBreak == LineBreakMode::CharWrap) return true;
    const Glyph& before = glyphs_[i - 1];
    return before.isSpace() || before.code >= 0x80 || glyphs_[i].code >= 0x80;
  }

  // The width of glyphs [begin, end) without the spaces at its end.
  double width(size_t begin, size_t end) const {
    while (end > begin && glyphs_[end - 1].isSpace()) --end;
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += glyphs_[i].advance();
    return sum;
  }
  double width(const Line& line) const { return width(line.begin, line.end); }

  // An empty line takes the size of the glyph before its paragraph (the "\n" ending the previous
  // one), or emptyLineSize_ at the text's start. At 12 pt, a line is 14.4 high.
  double height(size_t begin, size_t end, size_t paragraphStart) const {
    double size = 0;
    for (size_t i = begin; i < end; ++i) size = std::max(size, glyphs_[i].size);
    if (size == 0) size = paragraphStart > 0 ? glyphs_[paragraphStart - 1].size : emptyLineSize_;
    return 1.2 * size;
  }

  void breakIntoLines() {
    size_t paragraphStart = 0;
    while (true) {
      size_t paragraphEnd = paragraphStart;
      while (paragraphEnd < glyphs_.size() && glyphs_[paragraphEnd].code != U'\n') ++paragraphEnd;
      breakParagraph(paragraphStart, paragraphEnd);
      // A final "\n" yields an empty last paragraph: "ab\n" gives [0,2) and [3,3).
      if (paragraphEnd == glyphs_.size()) return;
      paragraphStart = paragraphEnd + 1;
    }
  }

  void breakParagraph(size_t begin, size_t end) {
    if (begin == end) {
      lines_.push_back(Line{begin, end, height(begin, end, begin)});
      return;
    }
    size_t start = begin;
    while (start < end) {
      size_t lastBreak = start;  // the latest position after `start` where the line may end
      size_t stop = end;
      double total = 0, trimmed = 0;  // the width of [start, i], with and without its trailing spaces
      for (size_t i = start; i < end; ++i) {
        total += glyphs_[i].advance();
        if (!glyphs_[i].isSpace()) trimmed = total;
        // Trailing spaces are left out of trimmed, so they can hang past the width, and 1e-9
        // absorbs rounding. On overflow, the line ends at the last break, or else before the
        // overflowing glyph but after at least one glyph. Width 20 at 12 pt: "abc def" overflows
        // at d (total 30) with lastBreak 4, giving "abc " (width 18) and "def".
        if (trimmed > maxWidth_ + 1e-9) {
          stop = lastBreak > start ? lastBreak : std::max(i, start + 1);
          break;
        }
        if (i + 1 < end && mayBreakBefore(i + 1)) lastBreak = i + 1;
      }
      lines_.push_back(Line{start, stop, height(start, stop, begin)});
      start = stop;
    }
  }

  size_t visibleLineCount() const {
    size_t count = lines_.size();
    if (layout_.numberOfLines > 0) count = std::min(count, size_t(layout_.numberOfLines));
    const double maxHeight = limit(layout_.maxSize.height);
    double bottom = 0;
    for (size_t i = 0; i < count; ++i) {
      bottom += lines_[i].height;
      if (i > 0 && bottom > maxHeight + 1e-9) return i;
    }
    return count;
  }

  // The line shortened from its end until it and "…" fit the width.
  double truncatedWidth(const Line& line) const {
    // "…" counts as a full-size glyph of the line's last glyph size. Glyphs come off the end until
    // the rest plus "…" fits, or until none are left. "abcd" at 12 pt in width 30: 24 + 12 > 30,
    // so "abc" remains, and 18 + 12 = 30.
    const double ellipsis = line.end > line.begin ? glyphs_[line.end - 1].size : emptyLineSize_;
    size_t end = line.end;
    while (end > line.begin && width(line.begin, end) + ellipsis > maxWidth_ + 1e-9) --end;
    return width(line.begin, end) + ellipsis;
  }

  std::vector<Glyph> glyphs_;
  double emptyLineSize_;
  TextLayout layout_;
  double maxWidth_;
  std::vector<Line> lines_;
};

std::mutex& measurerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const TextMeasurer>& installedMeasurer() {
  static std::shared_ptr<const TextMeasurer> measurer;
  return measurer;
}

}  // namespace

TextMetrics FixedMetricsTextMeasurer::measure(std::string_view text, const Font& font,
                                              const TextLayout& layout) const {
  std::vector<Glyph> glyphs;
  appendGlyphs(text, font.pointSize(), glyphs);
  return FixedLayout(std::move(glyphs), font.pointSize(), layout).measure();
}

TextMetrics FixedMetricsTextMeasurer::measure(const AttributedText& text, const TextLayout& layout) const {
  std::vector<Glyph> glyphs;
  for (const TextRun& run : text.runs) appendGlyphs(run.text, run.font.pointSize(), glyphs);
  const double firstSize = text.runs.empty() ? 0 : text.runs.front().font.pointSize();
  return FixedLayout(std::move(glyphs), firstSize, layout).measure();
}

// The copy is made under the lock, so the caller keeps its measurer alive even if another is
// installed meanwhile.
std::shared_ptr<const TextMeasurer> currentTextMeasurer() {
  std::lock_guard lock(measurerMutex());
  if (const auto& installed = installedMeasurer()) return installed;
  return pangoTextMeasurer();
}

void setCurrentTextMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
  std::lock_guard lock(measurerMutex());
  installedMeasurer() = std::move(measurer);
}

// The swap and the save happen under one lock. The destructor restores the saved measurer, so
// scopes must end in reverse order of creation.
ScopedTextMeasurer::ScopedTextMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
  std::lock_guard lock(measurerMutex());
  previous_ = std::exchange(installedMeasurer(), std::move(measurer));
}

ScopedTextMeasurer::~ScopedTextMeasurer() { setCurrentTextMeasurer(std::move(previous_)); }

TextLayout editableTextLayout(const TextLayout& layout) {
  TextLayout open = layout;
  open.maxSize.height = 0;
  open.numberOfLines = 0;
  open.truncateLastVisibleLine = false;
  open.lineBreak = layout.lineBreak == LineBreakMode::CharWrap ? LineBreakMode::CharWrap : LineBreakMode::WordWrap;
  return open;
}

namespace {

// Backs up over continuation bytes to the lead byte: in "é", index 1 gives 0. The clamped end is
// itself a boundary.
size_t codePointStart(std::string_view text, size_t index) {
  index = std::min(index, text.size());
  while (index > 0 && index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
  return index;
}

}  // namespace

Point TextMeasurer::caretPosition(std::string_view text, const Font& font, const TextLayout& layout,
                                  size_t index) const {
  const std::string_view prefix = text.substr(0, codePointStart(text, index));
  const TextLayout open = editableTextLayout(layout);
  const TextMetrics all = measure(prefix, font, open);
  const double line = lineHeight(font);
  const int lines = std::max(1, all.lines);
  // The caret's line starts after the prefix's last hard break; when that line wrapped, its last part is
  // estimated as what is left after whole widths.
  const size_t lineStart = prefix.rfind('\n') == std::string_view::npos ? 0 : prefix.rfind('\n') + 1;
  TextLayout single;
  const double width = measure(prefix.substr(lineStart), font, single).size.width;
  const double room = open.maxSize.width;
  const double x = room > 0 && std::isfinite(room) && width > room ? std::fmod(width, room) : width;
  return Point{x, (lines - 1) * line};
}

// partition_point needs before to hold for a prefix of the boundaries, which carets in reading
// order give. Each probe measures a prefix through caretPosition. A caret's line is its y over the
// line height, rounded. The nearer neighbour wins unless the later one is on another line: carets
// at x 0, 6 and 12 (bytes 0, 1, 2) with point.x 8 give 1, since 8 − 6 ≤ 12 − 8.
size_t TextMeasurer::indexAtPoint(std::string_view text, const Font& font, const TextLayout& layout,
                                  Point point) const {
  std::vector<size_t> boundaries;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) boundaries.push_back(i);
  }
  const double line = lineHeight(font);
  const double targetLine = std::max(0.0, std::floor(point.y / line));
  // Carets run in reading order: the last boundary not after the point, then the nearer of it and the next.
  const auto before = [&](size_t index) {
    const Point p = caretPosition(text, font, layout, index);
    const double l = std::floor(p.y / line + 0.5);
    return l < targetLine || (l == targetLine && p.x <= point.x);
  };
  const auto it = std::partition_point(boundaries.begin(), boundaries.end(), before);
  if (it == boundaries.begin()) return 0;
  const size_t low = *(it - 1);
  if (it == boundaries.end()) return low;
  const Point a = caretPosition(text, font, layout, low), b = caretPosition(text, font, layout, *it);
  if (std::floor(b.y / line + 0.5) != targetLine) return low;
  return point.x - a.x <= b.x - point.x ? low : *it;
}

// Always truncates the last visible line, through whichever measurer is current.
Size boundingRectWithSize(std::string_view text, Size maxSize, const Font& font) {
  TextLayout layout;
  layout.maxSize = maxSize;
  layout.lineBreak = LineBreakMode::WordWrap;
  layout.truncateLastVisibleLine = true;
  return currentTextMeasurer()->measure(text, font, layout).size;
}

}  // namespace graphics
