#include "platform/html/layout.h"

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>

#include "platform/graphics/canvas_access.h"
#include "platform/graphics/pango_support.h"

namespace html {

using graphics::Point;
using graphics::Rect;

namespace {

constexpr double kTableCellPadding = 4;
constexpr double kRuleThickness = 1;
constexpr double kMinimumTextWidth = 24;
const graphics::Color kTableLineColor = graphics::Color::fromRGBA8(170, 170, 170);
const graphics::Color kRuleColor = graphics::Color::fromRGBA8(160, 160, 160);

int toPango(double points) {
  if (!std::isfinite(points)) return 0;
  return int(std::clamp(points * PANGO_SCALE, -double(INT32_MAX / 4), double(INT32_MAX / 4)));
}
double fromPango(int units) { return double(units) / PANGO_SCALE; }
guint16 channel(double value) { return guint16(std::lround(std::clamp(value, 0.0, 1.0) * 65535)); }

void insert(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = guint(start);
  attribute->end_index = guint(end);
  pango_attr_list_insert(list, attribute);
}

void insertColor(PangoAttrList* list, graphics::Color color, size_t start, size_t end) {
  insert(list, pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)), start, end);
  // Pango reads an alpha of 0 as "opaque"; 1 / 65535 draws nothing.
  insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(color.alpha))), start, end);
}

// The colour of an underline or strikethrough (`make` is pango's constructor of the one or the other).
void insertLineColor(PangoAttrList* list, PangoAttribute* (*make)(guint16, guint16, guint16), graphics::Color color,
                     size_t start, size_t end) {
  insert(list, make(channel(color.red), channel(color.green), channel(color.blue)), start, end);
}

// Where a byte of a paragraph's text is in the text of its pango layout.
using Placement = std::function<size_t(size_t)>;

// A copy of `layout` whose runs of `link` (every link when -1) are drawn in `color`. The caller frees it.
// REQUIRES: the pango lock.
PangoLayout* recolouredLinks(PangoLayout* layout, const Paragraph& paragraph, const Placement& place, int link, graphics::Color color) {
  PangoLayout* copy = pango_layout_copy(layout);
  PangoAttrList* attributes = pango_attr_list_copy(pango_layout_get_attributes(copy));
  for (const Run& run : paragraph.runs) {
    if (run.style.link >= 0 && run.style.attachment < 0 && (link < 0 || run.style.link == link)) {
      const size_t start = place(run.start), end = place(run.end);
      insertColor(attributes, color, start, end);
      // The link's lines take its colour too (a highlighted link is drawn in one colour); a hidden link
      // draws no line at all.
      insertLineColor(attributes, pango_attr_underline_color_new, color, start, end);
      insertLineColor(attributes, pango_attr_strikethrough_color_new, color, start, end);
      if (color.alpha == 0) {
        insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_NONE), start, end);
        insert(attributes, pango_attr_strikethrough_new(FALSE), start, end);
      }
    }
  }
  pango_layout_set_attributes(copy, attributes);
  pango_attr_list_unref(attributes);
  return copy;
}

bool hasLinkText(const Paragraph& paragraph) {
  return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [](const Run& run) { return run.style.link >= 0 && run.style.attachment < 0; });
}

// Whether the paragraph has runs whose frames the layout reports (links and attachments).
bool placesRuns(const Paragraph& paragraph) {
  return std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                     [](const Run& run) { return run.style.link >= 0 || run.style.attachment >= 0; });
}

// The attributes of the paragraph's text, placed in the text of its pango layout.
PangoAttrList* attributesOf(const AttributedString& text, const Paragraph& paragraph, const Placement& place) {
  PangoAttrList* list = pango_attr_list_new();
  for (size_t r = 0; r < paragraph.runs.size(); ++r) {
    Run run = paragraph.runs[r];
    const bool last = r + 1 == paragraph.runs.size();
    run.start = place(run.start);
    run.end = place(run.end);
    // The last run's style reaches past the text: the height of an empty last line (after a final line
    // break, or of an empty paragraph) comes from the style at the text's end.
    if (last) run.end = PANGO_ATTR_INDEX_TO_TEXT_END;
    const RunStyle& style = run.style;
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, style.fontFamily.c_str());
    pango_font_description_set_absolute_size(font, style.fontSize * PANGO_SCALE);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    insert(list, pango_attr_font_desc_new(font), run.start, run.end);
    pango_font_description_free(font);
    insertColor(list, style.color, run.start, run.end);
    if (style.background) {
      const graphics::Color& b = *style.background;
      insert(list, pango_attr_background_new(channel(b.red), channel(b.green), channel(b.blue)), run.start, run.end);
      insert(list, pango_attr_background_alpha_new(std::max<guint16>(1, channel(b.alpha))), run.start, run.end);
    }
    // The lines keep the colour of the element that declared them, not the text's.
    if (style.underline) {
      insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), run.start, run.end);
      insertLineColor(list, pango_attr_underline_color_new, style.underlineColor, run.start, run.end);
    }
    if (style.strikethrough) {
      insert(list, pango_attr_strikethrough_new(TRUE), run.start, run.end);
      insertLineColor(list, pango_attr_strikethrough_color_new, style.strikethroughColor, run.start, run.end);
    }
    if (style.rise != 0) insert(list, pango_attr_rise_new(toPango(style.rise)), run.start, run.end);
    if (style.attachment >= 0 && size_t(style.attachment) < text.attachments.size()) {
      const graphics::Size size = text.attachments[size_t(style.attachment)].displaySize;
      PangoRectangle logical{0, -toPango(size.height), toPango(size.width), toPango(size.height)};
      insert(list, pango_attr_shape_new(&logical, &logical), run.start, run.end);
    }
  }
  const ParagraphStyle& style = paragraph.style;
  if (style.minimumLineHeight > 0 && style.minimumLineHeight == style.maximumLineHeight) {
    insert(list, pango_attr_line_height_new_absolute(toPango(style.minimumLineHeight)), 0, PANGO_ATTR_INDEX_TO_TEXT_END);
  } else if (style.lineHeightMultiple > 0) {
    insert(list, pango_attr_line_height_new(style.lineHeightMultiple), 0, PANGO_ATTR_INDEX_TO_TEXT_END);
  }
  return list;
}

PangoAlignment alignmentOf(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Center: return PANGO_ALIGN_CENTER;
    case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
    default: return PANGO_ALIGN_LEFT;
  }
}

struct LineBox {
  PangoLayoutLine* line = nullptr;
  int x = 0;       // the line's left edge in the layout (alignment and indent), pango units
  int start = 0;   // byte index of the line's first character
  int length = 0;
  double top = 0;  // in the pango layout's coordinates, points
  double bottom = 0;
  double baseline = 0;
};

std::vector<LineBox> linesOf(PangoLayout* layout) {
  std::vector<LineBox> lines;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    int y0 = 0, y1 = 0;
    pango_layout_iter_get_line_yrange(iter, &y0, &y1);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    lines.push_back(LineBox{line, logical.x, line->start_index, line->length, fromPango(y0), fromPango(y1),
                            fromPango(pango_layout_iter_get_baseline(iter))});
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return lines;
}

// Where each character cluster of a line starts (byte index) and its extent across, in points from
// the layout's left edge, sorted by index. One pass over the line's glyphs.
struct Cluster {
  int index = 0;
  double left = 0;
  double right = 0;
};

std::vector<Cluster> clustersOf(const LineBox& box) {
  std::vector<Cluster> clusters;
  int x = box.x;
  for (GSList* item = box.line->runs; item; item = item->next) {
    auto* run = static_cast<PangoGlyphItem*>(item->data);
    PangoGlyphString* glyphs = run->glyphs;
    for (int g = 0; g < glyphs->num_glyphs; ++g) {
      const int width = glyphs->glyphs[g].geometry.width;
      const int index = run->item->offset + glyphs->log_clusters[g];
      if (!clusters.empty() && clusters.back().index == index) {
        clusters.back().right = std::max(clusters.back().right, fromPango(x + width));
      } else {
        clusters.push_back(Cluster{index, fromPango(x), fromPango(x + width)});
      }
      x += width;
    }
  }
  std::sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.index < b.index; });
  return clusters;
}

// A line the layout broke itself: a byte range of the paragraph's text and where the line stands in the
// paragraph. A space the line was broken after takes no room and is not part of the range.
struct OwnLine {
  int start = 0;
  int length = 0;
  double top = 0;  // points, from the paragraph's top
  double bottom = 0;
  double baseline = 0;
  bool broken = false;     // ended by the layout's breaking (not by the text's end or a line break)
  int drawnStart = 0;      // where it starts in the text of the layout that draws the lines
};

}  // namespace

struct Layout::Laid {
  size_t paragraph = 0;
  // The paragraph's pango layout: wrapped by pango, or, for a paragraph whose lines the layout broke
  // itself, drawing those lines (made when first drawn). None for a rule, and while let go.
  PangoLayout* layout = nullptr;
  std::vector<OwnLine> lines;     // the lines the layout broke itself, if it did
  std::vector<Cluster> clusters;  // their characters' extents, while link runs and attachments are placed
  Point origin;                   // of the pango layout
  double height = 0;
  double width = 0;               // the text's width (without the hanging indent)
  double hanging = 0;             // how far the first line starts left of the others
  double firstBaseline = 0;

  // Frees its pango layout. REQUIRES: the pango lock.
  void letGo() {
    if (layout) g_object_unref(layout);
    layout = nullptr;
  }

  // Where a byte of the paragraph's text is in the text of its pango layout.
  size_t place(size_t byte) const {
    if (lines.empty()) return byte;
    const auto after = std::upper_bound(lines.begin(), lines.end(), byte, [](size_t b, const OwnLine& line) { return b < size_t(line.start); });
    if (after == lines.begin()) return byte;
    const OwnLine& line = *(after - 1);
    const size_t offset = byte - size_t(line.start);
    // A space a line was broken after is the line separator that ends the line.
    return size_t(line.drawnStart) + (line.broken ? std::min(offset, size_t(line.length)) : offset);
  }
};

namespace {

// A paragraph's pango layout for its width and hanging indent. REQUIRES: the pango lock.
PangoLayout* makePangoLayout(const AttributedString& text, const Paragraph& paragraph, bool wraps, double width, double hanging) {
  PangoLayout* layout = pango_layout_new(graphics::detail::sharedPangoContext());
  pango_layout_set_text(layout, paragraph.text.data(), int(paragraph.text.size()));
  PangoAttrList* attributes = attributesOf(text, paragraph, [](size_t byte) { return byte; });
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (wraps) pango_layout_set_width(layout, toPango(width + hanging));
  pango_layout_set_alignment(layout, alignmentOf(paragraph.style.alignment));
  pango_layout_set_justify(layout, paragraph.style.alignment == TextAlignment::Justify);
  if (hanging > 0) {
    pango_layout_set_indent(layout, -toPango(hanging));
    PangoTabArray* tabs = pango_tab_array_new_with_positions(1, FALSE, PANGO_TAB_LEFT, toPango(hanging));
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);
  }
  return layout;
}

// Whether layouts break lines themselves where they can (detail::setOwnLineBreaking).
std::atomic<bool> ownLineBreaking{true};

constexpr char kLineSeparator[] = "\xE2\x80\xA8";  // U+2028
constexpr int kLineSeparatorBytes = 3;

// Whether the layout can break the paragraph's lines itself, giving the lines pango's wrapping would:
// text left to right and aligned left, without tabs, soft hyphens or line separators, and no hanging
// indent (whose tab stop depends on the line).
bool breaksLinesItself(const Paragraph& paragraph, double hanging) {
  const std::string& text = paragraph.text;
  return ownLineBreaking.load(std::memory_order_relaxed) && !text.empty() && hanging <= 0 &&
         paragraph.style.alignment == TextAlignment::Left && text.find('\t') == std::string::npos &&
         text.find("\xC2\xAD") == std::string::npos && text.find(kLineSeparator) == std::string::npos;
}

// A run of the unwrapped layout: its characters (indices into the line's per-character arrays), its
// logical extent unshifted (from its own baseline, negative above it; pango units) and its rise.
//
// Pango stands each run of a line on the baseline of the line's first run: a run of Latin letters after
// Chinese ones is shifted so that the bottoms of their ideographic em boxes meet, and after a line break
// the same run may start a line and stand on its own roman baseline. A run's shift therefore depends on
// the line that holds it, and is found again for every line from the fonts' baselines (with harfbuzz's
// fallbacks where a font has none), as pango finds it.
struct RunExtent {
  PangoItem* item = nullptr;
  int first = 0;
  int end = 0;
  int y = 0;
  int height = 0;
  int rise = 0;
  hb_ot_layout_baseline_tag_t tag = hb_ot_layout_baseline_tag_t(0);  // the kind of baseline its script stands on
  std::pair<hb_ot_layout_baseline_tag_t, hb_position_t> baseline{hb_ot_layout_baseline_tag_t(0), 0};  // the last asked for

  // Where the run's baseline of kind `kind` is in its font.
  hb_position_t baselineOf(hb_ot_layout_baseline_tag_t kind) {
    if (baseline.first == kind) return baseline.second;
    hb_script_t script = hb_script_t(g_unicode_script_to_iso15924(GUnicodeScript(item->analysis.script)));
    hb_language_t language = hb_language_from_string(pango_language_to_string(item->analysis.language), -1);
    hb_tag_t scripts[HB_OT_MAX_TAGS_PER_SCRIPT];
    hb_tag_t languages[HB_OT_MAX_TAGS_PER_LANGUAGE];
    unsigned scriptCount = HB_OT_MAX_TAGS_PER_SCRIPT, languageCount = HB_OT_MAX_TAGS_PER_LANGUAGE;
    hb_ot_tags_from_script_and_language(script, language, &scriptCount, scripts, &languageCount, languages);
    hb_position_t position = 0;
    hb_ot_layout_get_baseline_with_fallback(pango_font_get_hb_font(item->analysis.font), kind, HB_DIRECTION_LTR,
                                            scriptCount ? scripts[scriptCount - 1] : HB_OT_TAG_DEFAULT_SCRIPT,
                                            languageCount ? languages[languageCount - 1] : HB_TAG_NONE, &position);
    baseline = {kind, position};
    return position;
  }
};

// Breaks a paragraph into lines of at most `width` from one shaping of its text. Pango's own wrapping
// shapes a line's text again for every break it weighs near the line's end (about three times the text
// in all); here pango shapes and measures the unwrapped text once, and the lines are chosen as pango's
// word-then-character wrapping chooses them: the last break opportunity at which the line, without one
// final space, fits; failing one, the last character boundary that fits; failing that, one character.
// Unlike pango (and like browsers), a word broken between characters gets no hyphen. Line heights
// and baselines are pango's. Returns false, with `lines` empty, when a line runs right to left.
// `clusters` gets every character's extent across its line when `wantsClusters`.
// REQUIRES: the pango lock; breaksLinesItself(paragraph, 0).
bool breakLines(const AttributedString& text, const Paragraph& paragraph, double width, bool wantsClusters,
                std::vector<OwnLine>& lines, std::vector<Cluster>& clusters, double& height) {
  const std::string& s = paragraph.text;
  PangoLayout* layout = makePangoLayout(text, paragraph, false, 0, 0);
  const int limit = toPango(width);
  const ParagraphStyle& style = paragraph.style;
  const bool absoluteLineHeight = style.minimumLineHeight > 0 && style.minimumLineHeight == style.maximumLineHeight;
  const int fixedLineHeight = absoluteLineHeight ? toPango(style.minimumLineHeight) : 0;
  const double lineHeightFactor = !absoluteLineHeight && style.lineHeightMultiple > 0 ? style.lineHeightMultiple : 0;
  // A run's logical extent grown (or shrunk) to the paragraph's line height about its middle.
  auto withLineHeight = [&](int& y, int& h) {
    if (fixedLineHeight == 0 && lineHeightFactor == 0) return;
    const int lineHeight = std::max(fixedLineHeight, int(std::ceil(float(lineHeightFactor * h))));
    const int leading = lineHeight - h;
    y -= leading / 2;
    h += leading;
  };

  int attributeCount = 0;
  const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &attributeCount);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  std::vector<int> widths, bytes;
  std::vector<RunExtent> runs;
  int y = 0;            // the next line's top, pango units
  int lineChar = 0;     // the character index of the current unwrapped line's start
  int scannedByte = 0;  // the byte index lineChar was counted to
  bool leftToRight = true;
  auto addLine = [&](int start, int end, int top, int logicalY, int logicalHeight, bool broken) {
    lines.push_back(OwnLine{start, end - start, fromPango(top), fromPango(top + logicalHeight), fromPango(top - logicalY), broken});
  };
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    if (line->resolved_dir != PANGO_DIRECTION_LTR) {
      leftToRight = false;
      break;
    }
    lineChar += int(g_utf8_pointer_to_offset(s.data() + scannedByte, s.data() + line->start_index));
    scannedByte = line->start_index;
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    const int baseline = pango_layout_iter_get_baseline(iter);
    widths.clear();
    bytes.clear();
    runs.clear();
    int lineWidth = 0;
    for (PangoLayoutRun* run; (run = pango_layout_iter_get_run_readonly(iter)); pango_layout_iter_next_run(iter)) {
      if (run->item->analysis.level != 0) {
        leftToRight = false;
        break;
      }
      const int count = run->item->num_chars;
      const size_t first = widths.size();
      widths.resize(first + size_t(count));
      pango_glyph_item_get_logical_widths(run, s.data(), widths.data() + first);
      const char* p = s.data() + run->item->offset;
      for (int c = 0; c < count; ++c, p = g_utf8_next_char(p)) bytes.push_back(int(p - s.data()));
      PangoRectangle extent;
      pango_layout_iter_get_run_extents(iter, nullptr, &extent);
      RunExtent added{run->item, int(first), int(widths.size()), extent.y - baseline + run->y_offset, extent.height};
      for (GSList* a = run->item->analysis.extra_attrs; a; a = a->next) {
        const auto* attribute = static_cast<const PangoAttribute*>(a->data);
        if (attribute->klass->type == PANGO_ATTR_RISE) added.rise += reinterpret_cast<const PangoAttrInt*>(attribute)->value;
      }
      added.tag = hb_ot_layout_get_horizontal_baseline_tag_for_script(
          hb_script_t(g_unicode_script_to_iso15924(GUnicodeScript(run->item->analysis.script))));
      runs.push_back(added);
      lineWidth += pango_glyph_string_get_width(run->glyphs);
    }
    if (!leftToRight) break;
    const int count = int(widths.size());
    const int lineEnd = line->start_index + line->length;
    bytes.push_back(lineEnd);
    if (wantsClusters) {
      int x = 0;
      for (int c = 0; c < count; ++c) {
        clusters.push_back(Cluster{bytes[size_t(c)], fromPango(x), fromPango(x + widths[size_t(c)])});
        x += widths[size_t(c)];
      }
    }
    if (lineWidth <= limit || count <= 1) {
      // The whole unwrapped line fits: it is pango's line as it stands.
      addLine(line->start_index, lineEnd, y, logical.y - baseline, logical.height, false);
      y += logical.height;
      continue;
    }
    const size_t firstCluster = clusters.size() - (wantsClusters ? size_t(count) : 0);
    const PangoLogAttr* at = attributes + lineChar;  // at[c]: the boundary before character c of the line
    for (int start = 0; start < count;) {
      int x = 0, wordBreak = -1, charBreak = -1, end = start + 1;
      for (; end <= count; ++end) {
        x += widths[size_t(end - 1)];
        const int space = at[end - 1].is_white ? widths[size_t(end - 1)] : 0;
        if (x - space > limit) break;
        if (end == count || at[end].is_line_break) wordBreak = end;
        if (end == count || at[end].is_char_break) charBreak = end;
      }
      if (wordBreak > start) {
        end = wordBreak;
      } else if (charBreak > start) {
        end = charBreak;
      } else {
        for (end = start + 1; end < count && !at[end].is_char_break;) ++end;  // one whole character at least
      }
      // A space the line is broken after takes no room (as pango zeroes it) and does not count, unless
      // it is all the line holds.
      const bool broken = end < count;
      const int drawnEnd = broken && at[end - 1].is_white ? end - 1 : end;
      const int countedEnd = drawnEnd > start ? drawnEnd : end;
      // The line's height: the extents of the runs it holds, each standing on the first one's baseline.
      int top = INT32_MAX, bottom = INT32_MIN;
      RunExtent* lineFirst = nullptr;
      for (RunExtent& run : runs) {
        if (run.end <= start || run.first >= countedEnd) continue;
        if (!lineFirst) lineFirst = &run;
        int runY = run.y - run.rise, runHeight = run.height;
        if (&run != lineFirst) runY -= lineFirst->baselineOf(lineFirst->tag) - run.baselineOf(lineFirst->tag);
        withLineHeight(runY, runHeight);
        top = std::min(top, runY);
        bottom = std::max(bottom, runY + runHeight);
      }
      addLine(bytes[size_t(start)], bytes[size_t(drawnEnd)], y, top, bottom - top, broken);
      if (wantsClusters) {
        // Characters of lines after the first start again at the left edge.
        const double shift = clusters[firstCluster + size_t(start)].left;
        for (int c = start; c < end; ++c) {
          Cluster& cluster = clusters[firstCluster + size_t(c)];
          cluster.left -= shift;
          cluster.right = c < drawnEnd ? cluster.right - shift : cluster.left;
        }
      }
      y += bottom - top;
      start = end;
    }
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  g_object_unref(layout);
  if (!leftToRight) {
    lines.clear();
    clusters.clear();
    return false;
  }
  // The layout that draws the lines has a line separator in place of each break (see pangoLayoutOf).
  int drawn = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    lines[l].drawnStart = drawn;
    drawn += lines[l].length;
    if (l + 1 < lines.size()) drawn += lines[l].broken ? kLineSeparatorBytes : lines[l + 1].start - (lines[l].start + lines[l].length);
  }
  height = fromPango(y);
  return true;
}

}  // namespace

Layout::Layout(std::shared_ptr<const AttributedString> text, double width, Extent extent)
    : text_(std::move(text)), width_(width > 0 && std::isfinite(width) ? width : 0) {
  const size_t count = text_->paragraphs.size();
  paragraphTop_.assign(count, 0);
  paragraphBottom_.assign(count, 0);
  for (const Paragraph& paragraph : text_->paragraphs) totalBytes_ += paragraph.text.size();
  if (extent == Extent::Whole) layOutTo(INFINITY);
}

Layout::~Layout() {
  // The lock is taken per paragraph: a layout freed on another thread holds drawing up for one at most.
  for (Laid& laid : laid_) {
    if (!laid.layout) continue;
    auto lock = graphics::detail::lockPango();
    laid.letGo();
  }
}

void Layout::layOutTo(double y) {
  while (!complete() && y_ < y) step();
}

void Layout::layOutToClip(graphics::Canvas& canvas, Point origin) {
  if (complete()) return;
  double clipBottom = 0;
  graphics::detail::CanvasAccess::draw(canvas, [&](cairo_t* cr) {
    double ignored = 0;
    cairo_clip_extents(cr, &ignored, &ignored, &ignored, &clipBottom);
  });
  layOutTo(clipBottom - origin.y);
}

bool Layout::layOutMore(size_t bytes) {
  if (complete()) return true;
  const size_t start = laidBytes_;
  do {
    step();
  } while (!complete() && laidBytes_ - start < bytes);
  return complete();
}

double Layout::estimatedHeight() const {
  const size_t rest = totalBytes_ - laidBytes_;
  const double perByte = laidBytes_ > 0 && y_ > 0 ? y_ / double(laidBytes_) : 1.0;
  return y_ + double(rest) * perByte;
}

void Layout::keep(size_t laidIndex) const {
  kept_.push_back(laidIndex);
  keptBytes_ += text_->paragraphs[laid_[laidIndex].paragraph].text.size();
  // Lets go of the oldest layouts beyond the limit (never the one just kept).
  while (keptBytes_ > kKeptTextBytes && kept_.size() > 1) {
    Laid& old = laid_[kept_.front()];
    kept_.pop_front();
    keptBytes_ -= text_->paragraphs[old.paragraph].text.size();
    old.letGo();
  }
}

PangoLayout* Layout::pangoLayoutOf(const Laid& laid) const {
  const Paragraph& paragraph = text_->paragraphs[laid.paragraph];
  if (paragraph.horizontalRule) return nullptr;
  if (laid.layout) return laid.layout;
  auto& mutableLaid = const_cast<Laid&>(laid);
  if (laid.lines.empty()) {
    mutableLaid.layout = makePangoLayout(*text_, paragraph, width_ > 0, laid.width, laid.hanging);
  } else {
    // The lines the layout broke: the text with a line separator at each break (in place of the space
    // the line was broken after), not wrapped. It is one paragraph for pango still, so that its text is
    // itemized, shaped and its runs stand on their baselines as in pango's own wrapping.
    const std::string& source = paragraph.text;
    std::string drawn;
    drawn.reserve(source.size() + laid.lines.size() * kLineSeparatorBytes);
    for (size_t l = 0; l < laid.lines.size(); ++l) {
      const OwnLine& line = laid.lines[l];
      drawn.append(source, size_t(line.start), size_t(line.length));
      if (l + 1 == laid.lines.size()) break;
      if (line.broken) drawn += kLineSeparator;
      else drawn.append(source, size_t(line.start + line.length), size_t(laid.lines[l + 1].start - line.start - line.length));
    }
    PangoLayout* layout = pango_layout_new(graphics::detail::sharedPangoContext());
    pango_layout_set_text(layout, drawn.data(), int(drawn.size()));
    PangoAttrList* attributes = attributesOf(*text_, paragraph, [&](size_t byte) { return laid.place(byte); });
    // The separators take no room, neither across nor up and down, and are not underlined or struck
    // through (which would move the line of the text before them to the separator's font's position).
    for (const OwnLine& line : laid.lines) {
      if (!line.broken) continue;
      const PangoRectangle nothing{0, 0, 0, 0};
      const size_t at = size_t(line.drawnStart + line.length);
      insert(attributes, pango_attr_shape_new(&nothing, &nothing), at, at + kLineSeparatorBytes);
      insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_NONE), at, at + kLineSeparatorBytes);
      insert(attributes, pango_attr_strikethrough_new(FALSE), at, at + kLineSeparatorBytes);
    }
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    mutableLaid.layout = layout;
  }
  keep(size_t(&laid - laid_.data()));
  return laid.layout;
}

void Layout::step() {
  const AttributedString& text = *text_;
  auto lock = graphics::detail::lockPango();
  const size_t firstLaid = laid_.size();
  const size_t firstParagraph = next_;
  double& y = y_;
  size_t& i = next_;
  // Lays out one paragraph at (x, top) in `width`; returns its height.
  auto place = [&](size_t index, double x, double top, double width) {
    const Paragraph& paragraph = text.paragraphs[index];
    Laid laid{index};
    laidBytes_ += paragraph.text.size();
    if (paragraph.horizontalRule) {
      laid.origin = Point{x, top};
      laid.height = kRuleThickness;
      rules_.push_back(Rect(x, top, width, kRuleThickness));
    } else {
      const double hanging = std::min(paragraph.style.hangingIndent, std::max(0.0, x));
      laid.width = width;
      laid.hanging = hanging;
      laid.origin = Point{x - hanging, top};
      if (!(width_ > 0 && breaksLinesItself(paragraph, hanging) &&
            breakLines(text, paragraph, width, placesRuns(paragraph), laid.lines, laid.clusters, laid.height))) {
        laid.layout = makePangoLayout(text, paragraph, width_ > 0, width, hanging);
        int w = 0, h = 0;
        pango_layout_get_size(laid.layout, &w, &h);
        laid.height = fromPango(h);
      }
      laid.firstBaseline = laid.layout ? fromPango(pango_layout_get_baseline(laid.layout)) : laid.lines.front().baseline;
    }
    paragraphTop_[index] = top;
    paragraphBottom_[index] = top + laid.height;
    laid_.push_back(laid);
    return laid.height;
  };
  // The text's left edge and width for a paragraph's indents, keeping some width on hostile indents.
  // Fractions of an unlimited width count as nothing.
  auto span = [&](const ParagraphStyle& style, double& x, double& width) {
    const double full = width_ > 0 ? width_ : 1e6;
    const double known = width_ > 0 ? width_ : 0;
    const double head = style.headIndent + style.headIndentFraction * known;
    const double tail = style.tailIndent + style.tailIndentFraction * known;
    width = std::max(std::min(full, kMinimumTextWidth), full - std::max(0.0, head) - std::max(0.0, tail));
    x = std::clamp(head, 0.0, std::max(0.0, full - width));
  };

  const Paragraph& paragraph = text.paragraphs[i];
  const double knownWidth = width_ > 0 ? width_ : 0;  // fractions of an unlimited width count as nothing
  y += text.space(paragraph.style.spacingBefore, paragraph.style.widthSpacingBefore, knownWidth);
  double x = 0, width = 0;
  span(paragraph.style, x, width);
  if (paragraph.tableRow < 0) {
    y += place(i, x, y, width);
    ++i;
  } else {
    // A table row: its cells side by side, each cell's paragraphs stacked.
    const int row = paragraph.tableRow;
    const int columns = std::max(1, paragraph.columns);
    const double columnWidth = width / columns;
    std::vector<double> cellBottom(size_t(columns), y + kTableCellPadding);
    std::vector<double> firstBaseline(size_t(columns), -1);
    std::vector<std::vector<size_t>> cellLaid{size_t(columns)};  // indices into laid_
    for (; i < text.paragraphs.size() && text.paragraphs[i].tableRow == row; ++i) {
      const Paragraph& cellParagraph = text.paragraphs[i];
      const auto column = size_t(std::clamp(cellParagraph.column, 0, columns - 1));
      double& bottom = cellBottom[column];
      if (bottom > y + kTableCellPadding) {
        bottom += text.space(cellParagraph.style.spacingBefore, cellParagraph.style.widthSpacingBefore, knownWidth);
      }
      const double cellX = x + double(column) * columnWidth + kTableCellPadding;
      bottom += place(i, cellX, bottom, std::max(1.0, columnWidth - 2 * kTableCellPadding));
      cellLaid[column].push_back(laid_.size() - 1);
      if (firstBaseline[column] < 0 && !cellParagraph.horizontalRule) firstBaseline[column] = laid_.back().firstBaseline;
    }
    // The cells' first lines share one baseline (a line of Latin text is shorter than one of Chinese).
    const double baseline = *std::max_element(firstBaseline.begin(), firstBaseline.end());
    for (size_t column = 0; column < size_t(columns); ++column) {
      if (firstBaseline[column] < 0) continue;
      const double shift = baseline - firstBaseline[column];
      for (size_t index : cellLaid[column]) {
        laid_[index].origin.y += shift;
        paragraphTop_[laid_[index].paragraph] += shift;
        paragraphBottom_[laid_[index].paragraph] += shift;
      }
      cellBottom[column] += shift;
    }
    const double rowBottom = *std::max_element(cellBottom.begin(), cellBottom.end()) + kTableCellPadding;
    for (int column = 0; column < columns; ++column) {
      tableCells_.push_back(Rect(x + column * columnWidth, y, columnWidth, rowBottom - y));
    }
    y = rowBottom;
  }

  // Link runs and attachments, from each new paragraph's lines: one pass over the lines and the runs.
  for (size_t l = firstLaid; l < laid_.size(); ++l) {
    Laid& laid = laid_[l];
    if (laid.layout || !laid.lines.empty()) placeRuns(laid);
    laid.clusters = {};
    if (laid.layout) keep(l);
  }
  placeBlocks(firstParagraph);
  if (complete()) {
    height_ = y;
    for (const BlockPlacement& placed : blocks_) {
      // a last block's padding is part of the text
      height_ = std::max(height_, placed.frame.maxY());
    }
  }
}

// Text blocks: from their first paragraph's top to their last one's bottom, with the space inside their
// edges above and below. A block is placed
// (in the text's order, so that an inner block is drawn over its outer one) once its first paragraph
// is laid out, and grows with the paragraphs laid out after `from` until they are all laid out.
void Layout::placeBlocks(size_t from) {
  const AttributedString& text = *text_;
  const double full = width_ > 0 ? width_ : 0;
  for (; nextBlock_ < text.blocks.size() && text.blocks[nextBlock_].firstParagraph < next_; ++nextBlock_) {
    const TextBlock& block = text.blocks[nextBlock_];
    if (block.endParagraph <= block.firstParagraph || block.endParagraph > text.paragraphs.size()) continue;
    const double left = std::clamp(block.headIndent + block.headIndentFraction * full, 0.0, full);
    const double right = std::clamp(full - block.tailIndent - block.tailIndentFraction * full, left, full);
    blocks_.push_back(BlockPlacement{int(nextBlock_), Rect(left, 0, right - left, 0)});
    openBlocks_.push_back(OpenBlock{blocks_.size() - 1, 1e300, -1e300});
  }
  for (size_t o = 0; o < openBlocks_.size();) {
    OpenBlock& open = openBlocks_[o];
    BlockPlacement& placed = blocks_[open.placed];
    const TextBlock& block = text.blocks[size_t(placed.block)];
    const size_t end = std::min(block.endParagraph, next_);
    for (size_t p = std::max(block.firstParagraph, from); p < end; ++p) {
      open.top = std::min(open.top, paragraphTop_[p]);
      open.bottom = std::max(open.bottom, paragraphBottom_[p]);
    }
    const double above = text.space(block.paddingTop, block.widthPaddingTop, full);
    const double below = text.space(block.paddingBottom, block.widthPaddingBottom, full);
    placed.frame = Rect(placed.frame.x(), open.top - above, placed.frame.width(), open.bottom - open.top + above + below);
    if (end == block.endParagraph) {
      open = openBlocks_.back();
      openBlocks_.pop_back();
    } else {
      ++o;
    }
  }
}

void Layout::placeRuns(const Laid& laid) {
  const AttributedString& text = *text_;
  const Paragraph& paragraph = text.paragraphs[laid.paragraph];
  std::vector<LineBox> lines;
  if (laid.lines.empty()) {
    lines = linesOf(laid.layout);
  } else {
    for (const OwnLine& own : laid.lines) lines.push_back(LineBox{nullptr, 0, own.start, own.length, own.top, own.bottom, own.baseline});
  }
  // The extents of a line's characters, sorted by index.
  auto clustersOfLine = [&](const LineBox& box) {
    if (box.line) return clustersOf(box);
    const auto byIndex = [](const Cluster& cluster, int index) { return cluster.index < index; };
    const auto first = std::lower_bound(laid.clusters.begin(), laid.clusters.end(), box.start, byIndex);
    const auto last = std::lower_bound(first, laid.clusters.end(), box.start + box.length, byIndex);
    return std::vector<Cluster>(first, last);
  };
  size_t next = 0;  // the first run that may reach into the current line
  for (size_t l = 0; l < lines.size(); ++l) {
    const size_t lineStart = size_t(lines[l].start), lineEnd = lineStart + size_t(lines[l].length);
    while (next < paragraph.runs.size() && paragraph.runs[next].end <= lineStart) ++next;
    if (next >= paragraph.runs.size() || paragraph.runs[next].start >= lineEnd) continue;
    bool wanted = false;
    for (size_t r = next; r < paragraph.runs.size() && paragraph.runs[r].start < lineEnd && !wanted; ++r) {
      wanted = paragraph.runs[r].style.link >= 0 || paragraph.runs[r].style.attachment >= 0;
    }
    if (!wanted) continue;
    const std::vector<Cluster> clusters = clustersOfLine(lines[l]);
    // Consecutive text runs of one link make one frame per line.
    int openLink = -1;
    double linkLeft = 0, linkRight = 0;
    auto closeLink = [&] {
      if (openLink >= 0 && linkRight > linkLeft) {
        // Whole points, so that the run's image lands on the pixels the text itself would.
        const double x0 = std::floor(laid.origin.x + linkLeft), y0 = std::floor(laid.origin.y + lines[l].top);
        const double x1 = std::ceil(laid.origin.x + linkRight), y1 = std::ceil(laid.origin.y + lines[l].bottom);
        linkRuns_.push_back(LinkRun{openLink, laid.paragraph, Rect(x0, y0, x1 - x0, y1 - y0)});
      }
      openLink = -1;
    };
    size_t c = 0;
    for (size_t r = next; r < paragraph.runs.size() && paragraph.runs[r].start < lineEnd; ++r) {
      const Run& run = paragraph.runs[r];
      const size_t from = std::max(run.start, lineStart), to = std::min(run.end, lineEnd);
      while (c < clusters.size() && size_t(clusters[c].index) < from) ++c;
      double left = 1e300, right = -1e300;
      for (; c < clusters.size() && size_t(clusters[c].index) < to; ++c) {
        left = std::min(left, clusters[c].left);
        right = std::max(right, clusters[c].right);
      }
      if (run.style.attachment >= 0) {
        closeLink();
        if (right < left) continue;
        const graphics::Size size = text.attachments[size_t(run.style.attachment)].displaySize;
        attachments_.push_back(AttachmentPlacement{
            run.style.attachment, Rect(laid.origin.x + left, laid.origin.y + lines[l].baseline - size.height, size.width, size.height)});
        continue;
      }
      if (run.style.link != openLink) {
        closeLink();
        if (run.style.link >= 0) {
          openLink = run.style.link;
          linkLeft = left;
          linkRight = right;
        }
      } else {
        linkLeft = std::min(linkLeft, left);
        linkRight = std::max(linkRight, right);
      }
    }
    closeLink();
  }
}

void Layout::draw(graphics::Canvas& canvas, Point origin, const DrawOptions& options) const {
  const AttributedString& text = *text_;
  for (const BlockPlacement& placed : blocks_) {
    const TextBlock& block = text.blocks[size_t(placed.block)];
    const Rect frame(origin.x + placed.frame.x(), origin.y + placed.frame.y(), placed.frame.width(), placed.frame.height());
    if (!options.shouldDrawBackground || options.shouldDrawBackground(canvas, block, frame)) {
      canvas.fillRect(frame, block.backgroundColor);
    }
  }
  for (const Rect& cell : tableCells_) {
    canvas.strokeRoundedRect(Rect(origin.x + cell.x(), origin.y + cell.y(), cell.width(), cell.height()), 0, 0.5, kTableLineColor);
  }
  for (const Rect& rule : rules_) {
    canvas.fillRect(Rect(origin.x + rule.x(), origin.y + rule.y(), rule.width(), rule.height()), kRuleColor);
  }
  {
    auto lock = graphics::detail::lockPango();
    graphics::detail::CanvasAccess::draw(canvas, [&](cairo_t* cr) {
      double clipTop = 0, clipBottom = 0, ignored = 0;
      cairo_clip_extents(cr, &ignored, &clipTop, &ignored, &clipBottom);
      for (const Laid& laid : laid_) {
        // Paragraphs wholly outside the clip are not drawn (a long note shown in part).
        const double top = origin.y + laid.origin.y;
        if (top > clipBottom || top + laid.height < clipTop) continue;
        const graphics::Color clear = graphics::Color::clear();
        drawText(cr, laid, Point{origin.x + laid.origin.x, top}, clipTop, clipBottom, -1, options.hidesLinkText ? &clear : nullptr);
      }
      cairo_new_path(cr);
    });
  }
  for (const AttachmentPlacement& placed : attachments_) {
    const Attachment& attachment = text.attachments[size_t(placed.attachment)];
    if (!attachment.image || (options.drawsAttachment && !options.drawsAttachment(placed.attachment))) continue;
    canvas.drawImage(*attachment.image,
                     Rect(origin.x + placed.frame.x(), origin.y + placed.frame.y(), placed.frame.width(), placed.frame.height()));
  }
}

graphics::ImagePtr Layout::imageOfLinkRun(size_t index, bool highlighted) const {
  if (index >= linkRuns_.size()) return nullptr;
  const LinkRun& run = linkRuns_[index];
  if (run.frame.isEmpty() || !graphics::withinImageLimits(int64_t(std::ceil(run.frame.width())), int64_t(std::ceil(run.frame.height()))))
    return nullptr;
  const auto laid = std::find_if(laid_.begin(), laid_.end(), [&](const Laid& l) { return l.paragraph == run.paragraph; });
  if (laid == laid_.end()) return nullptr;
  graphics::Canvas canvas(run.frame.size);
  {
    auto lock = graphics::detail::lockPango();
    graphics::detail::CanvasAccess::draw(canvas, [&](cairo_t* cr) {
      cairo_save(cr);
      cairo_rectangle(cr, 0, 0, run.frame.width(), run.frame.height());
      cairo_clip(cr);
      drawText(cr, *laid, Point{laid->origin.x - run.frame.x(), laid->origin.y - run.frame.y()}, 0, run.frame.height(), run.link,
               highlighted ? &text_->highlightedLinkColor : nullptr);
      cairo_restore(cr);
    });
  }
  return canvas.snapshot();
}

void Layout::drawText(cairo_t* cr, const Laid& laid, Point at, double clipTop, double clipBottom, int link,
                      const graphics::Color* color) const {
  const Paragraph& paragraph = text_->paragraphs[laid.paragraph];
  PangoLayout* layout = pangoLayoutOf(laid);
  if (!layout) return;
  PangoLayout* recoloured = color && hasLinkText(paragraph)
                                ? recolouredLinks(layout, paragraph, [&](size_t byte) { return laid.place(byte); }, link, *color)
                                : nullptr;
  PangoLayout* shown = recoloured ? recoloured : layout;
  if (laid.lines.empty()) {
    cairo_move_to(cr, at.x, at.y);
    pango_cairo_show_layout(cr, shown);
  } else {
    // Each line stands on the baseline the layout gave it.
    GSList* next = pango_layout_get_lines_readonly(shown);
    for (size_t l = 0; l < laid.lines.size() && next; ++l, next = next->next) {
      const OwnLine& line = laid.lines[l];
      if (at.y + line.bottom < clipTop) continue;
      if (at.y + line.top > clipBottom) break;
      cairo_move_to(cr, at.x, at.y + line.baseline);
      pango_cairo_show_layout_line(cr, static_cast<PangoLayoutLine*>(next->data));
    }
  }
  if (recoloured) g_object_unref(recoloured);
}

graphics::Size sizeThatFits(const std::shared_ptr<const AttributedString>& text, double width) {
  return Layout(text, width).size();
}

namespace detail {
void setOwnLineBreaking(bool enabled) { ownLineBreaking.store(enabled); }
}  // namespace detail

}  // namespace html
