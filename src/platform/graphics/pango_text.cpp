/*
 * Lays text out with pango for measuring, drawing, caret placement and hit testing, under one
 * process-wide lock. A PangoText takes the lock when built and keeps it until destroyed. Its
 * constructor fills a layout on the shared context, and layOut works out which lines fit the
 * height and line limits, ellipsizing when the layout truncates. show then draws just those lines.
 * PangoTextMeasurer builds a fresh PangoText for each query.
 */
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>

#include "platform/foundation/main_thread.h"
#include "platform/graphics/pango_support.h"

namespace graphics {

namespace detail {

namespace {

std::mutex& pangoMutex() {
  static std::mutex mutex;
  return mutex;
}

// The main thread goes first: background work (a long note laid out for its height) takes the lock
// again right after each paragraph, and a plain mutex would let it do so paragraph after paragraph while
// the main thread waits to draw a frame. While the main thread waits, other threads wait behind it.
std::atomic<int> mainThreadWaiting{0};
std::condition_variable& mainThreadDone() {
  static std::condition_variable done;
  return done;
}

}  // namespace

// A main-thread caller raises the count before blocking, so a thread that gets the mutex meanwhile
// sees it nonzero and gives the mutex back inside wait. fetch_sub returning 1 means the last
// main-thread caller is through, and that caller wakes the others. The wait predicate is rechecked
// on every wakeup.
std::unique_lock<std::mutex> lockPango() {
  if (foundation::onMainThread()) {
    mainThreadWaiting.fetch_add(1);
    std::unique_lock<std::mutex> lock(pangoMutex());
    if (mainThreadWaiting.fetch_sub(1) == 1) mainThreadDone().notify_all();
    return lock;
  }
  std::unique_lock<std::mutex> lock(pangoMutex());
  mainThreadDone().wait(lock, [] { return mainThreadWaiting.load() == 0; });
  return lock;
}

// Metric hinting is off so that measured widths are exact fractions that do not depend on the device
// transform.
PangoContext* sharedPangoContext() {
  // Built once, on first use. The context holds its own reference to the font map and copies the
  // font options, so both creation references are dropped here.
  static PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* made = pango_font_map_create_context(map);
    g_object_unref(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(made, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(made, FALSE);
    return made;
  }();
  return context;
}

// The caller frees the result (describe wraps it for that). A negative size becomes 0. The size is
// absolute, in pango units: 12 pt gives 12 × 1024 = 12288.
PangoFontDescription* newFontDescription(const Font& font) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.family().c_str());
  pango_font_description_set_weight(description, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(description, std::max(font.pointSize(), 0.0) * PANGO_SCALE);
  return description;
}

namespace {

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

FontDescription describe(const Font& font) { return FontDescription(newFontDescription(font)); }

// Clamps to 0–1 and scales to 16 bits: 0.5 gives lround(32767.5) = 32768, and 1.2 gives 65535.
guint16 colorChannel(double value) { return guint16(std::lround(std::clamp(value, 0.0, 1.0) * 65535)); }

// Byte ranges follow the runs end to end from 0, so a run "ab" then a run "ç" get [0,2) and [2,4).
// They match the layout only when its text is the runs' texts in that order. The caller owns the
// returned list.
PangoAttrList* attributesOf(const AttributedText& text) {
  PangoAttrList* list = pango_attr_list_new();
  guint start = 0;
  for (const TextRun& run : text.runs) {
    const guint end = start + guint(run.text.size());
    FontDescription description = describe(run.font);
    PangoAttribute* attributes[] = {
        pango_attr_font_desc_new(description.get()),
        pango_attr_foreground_new(colorChannel(run.color.red), colorChannel(run.color.green),
                                  colorChannel(run.color.blue)),
        pango_attr_foreground_alpha_new(colorChannel(run.color.alpha)),
        pango_attr_underline_new(run.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE),
    };
    for (PangoAttribute* attribute : attributes) {
      attribute->start_index = start;
      attribute->end_index = end;
      pango_attr_list_insert(list, attribute);
    }
    start = end;
  }
  return list;
}

int toPango(double points) {
  // Zero, negative and non-finite values become -1, which pango_layout_set_width takes as no
  // limit. The cap keeps the int conversion from overflowing. For example, 100.5 pt gives 102912.
  return points > 0 && std::isfinite(points) ? int(std::min(points * PANGO_SCALE, double(INT32_MAX / 2))) : -1;
}

bool isTruncating(const TextLayout& layout) {
  return layout.truncateLastVisibleLine || layout.lineBreak == LineBreakMode::TruncateHead ||
         layout.lineBreak == LineBreakMode::TruncateTail || layout.lineBreak == LineBreakMode::TruncateMiddle;
}

// Non-truncating modes get here only through truncateLastVisibleLine, and they end in "…" like
// TruncateTail.
PangoEllipsizeMode ellipsizeMode(LineBreakMode mode) {
  switch (mode) {
    case LineBreakMode::TruncateHead: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncateMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    default: return PANGO_ELLIPSIZE_END;
  }
}

PangoAlignment alignmentOf(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Center: return PANGO_ALIGN_CENTER;
    case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
    default: return PANGO_ALIGN_LEFT;
  }
}

// The bottom of each line and the widest logical width among the first `count` lines, in pango units.
struct LineExtents {
  std::vector<int> bottoms;
  std::vector<int> widths;
};

LineExtents lineExtents(PangoLayout* layout) {
  LineExtents extents;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    extents.bottoms.push_back(logical.y + logical.height);
    extents.widths.push_back(logical.width);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return extents;
}

}  // namespace

// lock_ keeps the pango lock for the object's life. The destructor body unrefs the layout before
// the members, the lock among them, are destroyed.
PangoText::PangoText(std::string_view text, const Font& font, const TextLayout& layout, TextAlignment alignment)
    : lock_(lockPango()), layout_(pango_layout_new(sharedPangoContext())), empty_(text.empty()) {
  pango_layout_set_text(layout_, text.data(), int(text.size()));
  FontDescription description = describe(font);
  pango_layout_set_font_description(layout_, description.get());
  layOut(layout, alignment);
}

// The first run's font is the base for any text no attribute covers. With no runs, pango's default
// font stays.
PangoText::PangoText(const AttributedText& text, const TextLayout& layout, TextAlignment alignment)
    : lock_(lockPango()), layout_(pango_layout_new(sharedPangoContext())) {
  const std::string plain = text.plainText();
  empty_ = plain.empty();
  pango_layout_set_text(layout_, plain.data(), int(plain.size()));
  if (!text.runs.empty()) {
    FontDescription description = describe(text.runs.front().font);
    pango_layout_set_font_description(layout_, description.get());
  }
  PangoAttrList* attributes = attributesOf(text);
  pango_layout_set_attributes(layout_, attributes);
  pango_attr_list_unref(attributes);
  layOut(layout, alignment);
}

PangoText::~PangoText() { g_object_unref(layout_); }

void PangoText::layOut(const TextLayout& layout, TextAlignment alignment) {
  pango_layout_set_width(layout_, toPango(layout.maxSize.width));
  pango_layout_set_wrap(layout_, layout.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout_, alignmentOf(alignment));
  if (empty_) return;

  LineExtents extents = lineExtents(layout_);
  const size_t total = extents.bottoms.size();
  size_t visible = layout.numberOfLines > 0 ? std::min(total, size_t(layout.numberOfLines)) : total;
  const int maxHeight = toPango(layout.maxSize.height);
  // The first line always stays. Bottoms of 20, 40 and 60 pt with maxSize.height 45 leave 2 lines.
  if (maxHeight > 0) {
    while (visible > 1 && extents.bottoms[visible - 1] > maxHeight) --visible;
  }
  metrics_.truncated = visible < total;
  // Pango is given the last kept line's bottom (40 pt above) as the height and lays out again with
  // the ellipsis. The extents are remeasured because the ellipsized line is narrower, and visible
  // is clamped to the new line count.
  if (metrics_.truncated && isTruncating(layout)) {
    // A positive height makes pango keep the lines that fit it and end the last one in "…".
    pango_layout_set_ellipsize(layout_, ellipsizeMode(layout.lineBreak));
    pango_layout_set_height(layout_, extents.bottoms[visible - 1]);
    extents = lineExtents(layout_);
    visible = std::min(visible, extents.bottoms.size());
  }
  // Lines cut without an ellipsis stay in the layout but count in neither the height nor the
  // width.
  metrics_.lines = int(visible);
  metrics_.size.height = double(extents.bottoms[visible - 1]) / PANGO_SCALE;
  metrics_.size.width = double(*std::max_element(extents.widths.begin(), extents.widths.begin() + ptrdiff_t(visible))) /
                        PANGO_SCALE;
}

// The clip is metrics_.size.height tall from origin.y, so only the visible lines show. Across, it
// spans the layout width (or the measured width when the layout has none) plus that height on each
// side. save and restore keep the clip and colour from reaching the caller.
void PangoText::show(cairo_t* cr, Point origin, Color color) const {
  if (empty_) return;
  cairo_save(cr);
  // Only the visible lines: when lines were cut without an ellipsis the layout still holds the rest.
  const double width = pango_layout_get_width(layout_) > 0 ? double(pango_layout_get_width(layout_)) / PANGO_SCALE
                                                           : metrics_.size.width;
  cairo_rectangle(cr, origin.x - metrics_.size.height, origin.y, width + 2 * metrics_.size.height,
                  metrics_.size.height);
  cairo_clip(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}

// The natural height of one line: "X" laid out with no limits.
double PangoText::lineHeight(const Font& font) {
  PangoText text(std::string_view("X"), font, TextLayout{}, TextAlignment::Left);
  return text.metrics().size.height;
}

Point PangoText::caretAt(size_t index) const {
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout_, int(index), &strong, nullptr);
  return Point{double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE};
}

// Pango returns the grapheme start and, on its trailing half, how many characters past it the
// nearer edge lies. The loop steps that many UTF-8 characters, stopping at the text's end. With
// "é" at bytes 3–4 and the point on its right half, index 3 and trailing 1 give 5.
size_t PangoText::indexAt(Point point) const {
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout_, toPango(point.x), toPango(point.y), &index, &trailing);
  const char* text = pango_layout_get_text(layout_);
  const char* at = text + index;
  for (; trailing > 0 && *at; --trailing) at = g_utf8_next_char(at);
  return size_t(at - text);
}

}  // namespace detail

namespace {

class PangoTextMeasurer final : public TextMeasurer {
 public:
  TextMetrics measure(std::string_view text, const Font& font, const TextLayout& layout) const override {
    return detail::PangoText(text, font, layout, TextAlignment::Left).metrics();
  }
  TextMetrics measure(const AttributedText& text, const TextLayout& layout) const override {
    return detail::PangoText(text, layout, TextAlignment::Left).metrics();
  }
  double lineHeight(const Font& font) const override { return detail::PangoText::lineHeight(font); }
  Point caretPosition(std::string_view text, const Font& font, const TextLayout& layout,
                      size_t index) const override {
    // The index is clamped to the text and the layout opened, as the base class does.
    return detail::PangoText(text, font, editableTextLayout(layout), TextAlignment::Left)
        .caretAt(std::min(index, text.size()));
  }
  size_t indexAtPoint(std::string_view text, const Font& font, const TextLayout& layout, Point point) const override {
    return detail::PangoText(text, font, editableTextLayout(layout), TextAlignment::Left).indexAt(point);
  }
};

}  // namespace

std::shared_ptr<const TextMeasurer> pangoTextMeasurer() {
  static const auto measurer = std::make_shared<const PangoTextMeasurer>();
  return measurer;
}

}  // namespace graphics
