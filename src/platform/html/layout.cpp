#include "platform/html/layout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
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

// A copy of `layout` whose runs of `link` (every link when -1) are drawn in `color`. The caller frees it.
// REQUIRES: the pango lock.
PangoLayout* recolouredLinks(PangoLayout* layout, const Paragraph& paragraph, int link, graphics::Color color) {
  PangoLayout* copy = pango_layout_copy(layout);
  PangoAttrList* attributes = pango_attr_list_copy(pango_layout_get_attributes(copy));
  for (const Run& run : paragraph.runs) {
    if (run.style.link >= 0 && run.style.attachment < 0 && (link < 0 || run.style.link == link)) {
      insertColor(attributes, color, run.start, run.end);
      if (color.alpha == 0) insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_NONE), run.start, run.end);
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

PangoAttrList* attributesOf(const AttributedString& text, const Paragraph& paragraph) {
  PangoAttrList* list = pango_attr_list_new();
  for (size_t r = 0; r < paragraph.runs.size(); ++r) {
    Run run = paragraph.runs[r];
    // The last run's style reaches past the text: the height of an empty last line (after a final line
    // break, or of an empty paragraph) comes from the style at the text's end.
    if (r + 1 == paragraph.runs.size()) run.end = PANGO_ATTR_INDEX_TO_TEXT_END;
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
    if (style.underline) insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), run.start, run.end);
    if (style.strikethrough) insert(list, pango_attr_strikethrough_new(TRUE), run.start, run.end);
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

}  // namespace

struct Layout::Laid {
  size_t paragraph = 0;
  PangoLayout* layout = nullptr;  // none for a rule, and for a paragraph whose layout was let go
  Point origin;                   // of the pango layout
  double height = 0;
  double width = 0;               // the text's width (without the hanging indent)
  double hanging = 0;             // how far the first line starts left of the others
};

namespace {

// A paragraph's pango layout for its width and hanging indent. REQUIRES: the pango lock.
PangoLayout* makePangoLayout(const AttributedString& text, const Paragraph& paragraph, bool wraps, double width, double hanging) {
  PangoLayout* layout = pango_layout_new(graphics::detail::sharedPangoContext());
  pango_layout_set_text(layout, paragraph.text.data(), int(paragraph.text.size()));
  PangoAttrList* attributes = attributesOf(text, paragraph);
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
    g_object_unref(laid.layout);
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
    if (old.layout) g_object_unref(old.layout);
    old.layout = nullptr;
  }
}

PangoLayout* Layout::pangoLayoutOf(const Laid& laid) const {
  const Paragraph& paragraph = text_->paragraphs[laid.paragraph];
  if (paragraph.horizontalRule) return nullptr;
  if (!laid.layout) {
    auto& mutableLaid = const_cast<Laid&>(laid);
    mutableLaid.layout = makePangoLayout(*text_, paragraph, width_ > 0, laid.width, laid.hanging);
    keep(size_t(&laid - laid_.data()));
  }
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
      laid.layout = makePangoLayout(text, paragraph, width_ > 0, width, hanging);
      laid.origin = Point{x - hanging, top};
      int w = 0, h = 0;
      pango_layout_get_size(laid.layout, &w, &h);
      laid.height = fromPango(h);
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
      if (firstBaseline[column] < 0 && laid_.back().layout) {
        firstBaseline[column] = fromPango(pango_layout_get_baseline(laid_.back().layout));
      }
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
    if (laid_[l].layout) placeRuns(laid_[l], laid_[l].layout);
    if (laid_[l].layout) keep(l);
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

void Layout::placeRuns(const Laid& laid, PangoLayout* layout) {
  const AttributedString& text = *text_;
  const Paragraph& paragraph = text.paragraphs[laid.paragraph];
  const std::vector<LineBox> lines = linesOf(layout);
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
    const std::vector<Cluster> clusters = clustersOf(lines[l]);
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
        PangoLayout* layout = pangoLayoutOf(laid);
        if (!layout) continue;
        cairo_move_to(cr, origin.x + laid.origin.x, origin.y + laid.origin.y);
        const Paragraph& paragraph = text.paragraphs[laid.paragraph];
        if (options.hidesLinkText && hasLinkText(paragraph)) {
          PangoLayout* withoutLinks = recolouredLinks(layout, paragraph, -1, graphics::Color::clear());
          pango_cairo_show_layout(cr, withoutLinks);
          g_object_unref(withoutLinks);
        } else {
          pango_cairo_show_layout(cr, layout);
        }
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
    PangoLayout* layout = pangoLayoutOf(*laid);
    if (!layout) return nullptr;
    PangoLayout* copy = highlighted ? recolouredLinks(layout, text_->paragraphs[run.paragraph], run.link,
                                                      text_->highlightedLinkColor)
                                    : pango_layout_copy(layout);
    graphics::detail::CanvasAccess::draw(canvas, [&](cairo_t* cr) {
      cairo_save(cr);
      cairo_rectangle(cr, 0, 0, run.frame.width(), run.frame.height());
      cairo_clip(cr);
      cairo_move_to(cr, laid->origin.x - run.frame.x(), laid->origin.y - run.frame.y());
      pango_cairo_show_layout(cr, copy);
      cairo_restore(cr);
    });
    g_object_unref(copy);
  }
  return canvas.snapshot();
}

graphics::Size sizeThatFits(const std::shared_ptr<const AttributedString>& text, double width) {
  return Layout(text, width).size();
}

}  // namespace html
