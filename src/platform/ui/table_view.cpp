/*
 * Lays out and recycles a table's rows on top of the scroll view. rebuildLayout and layoutSection
 * compute each section's header, running row ends and footer from the data source and delegate.
 * restack then stacks the sections and sets the content size. On every layout and offset change,
 * tile brings into view exactly the cells, headers and footers that meet the visible span. It
 * takes cells from the data source, which may reuse cells that enqueue has put in the pool. Row
 * inserts, deletes and reloads check the data source's new counts, remap the shown cells and the
 * selection, re-measure only the touched sections, and can fade and slide cells. A touch
 * highlights a row and selects it when lifted over the same row.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/ui/animation.h"

namespace ui {

using graphics::Color;
using graphics::Point;
using graphics::Rect;
using graphics::Size;

namespace {

// Seconds the selection background takes to fade in or out.
constexpr double kHighlightFade = 0.25;
// Points between a cell's edge, its image and its text, and the side inset of a default header's
// title.
constexpr double kCellMargin = 15;
constexpr Color kHighlightColor{0.85, 0.85, 0.85, 1};
constexpr Color kPlainHeaderColor{0.97, 0.97, 0.97, 1};
constexpr Color kHeaderTextColor{0.43, 0.43, 0.45, 1};

}  // namespace

// --- Cell ------------------------------------------------------------------------------------------------

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), reuseIdentifier_(std::move(reuseIdentifier)), selectedBackground_(View::create()),
      contentView_(View::create()), separator_(View::create()) {
  setBackgroundColor(Color::white());
  selectedBackground_->setBackgroundColor(kHighlightColor);
  // The background stays invisible until the cell is selected or highlighted; refreshHighlight
  // only ever changes this alpha.
  selectedBackground_->setAlpha(0);
  selectedBackground_->setUserInteractionEnabled(false);
  separator_->setHidden(true);
  separator_->setUserInteractionEnabled(false);
  // The order of adding sets the stacking: highlight at the back, content above it, separator on
  // top.
  addSubview(selectedBackground_);
  addSubview(contentView_);
  addSubview(separator_);
}

const std::shared_ptr<Label>& TableViewCell::textLabel() {
  // The label is made on first use, so a cell that never asks for one carries none. The layout is
  // marked dirty so the new label gets a frame.
  if (!textLabel_) {
    textLabel_ = Label::create();
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
  // Made lazily like the label; it takes space in layoutSubviews only once it has an image.
  if (!imageView_) {
    imageView_ = ImageView::create();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

void TableViewCell::setSelected(bool selected, bool animated) {
  // An unchanged state returns early, so no fade is restarted.
  if (selected_ == selected) return;
  selected_ = selected;
  refreshHighlight(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  refreshHighlight(animated);
}

void TableViewCell::refreshHighlight(bool animated) {
  // Either flag shows the background, but only with the default selection style; any other style
  // keeps it hidden.
  const double alpha = (selected_ || highlighted_) && selectionStyle_ == CellSelectionStyle::Default ? 1 : 0;
  if (animated) {
    animate(kHighlightFade, [&] { selectedBackground_->setAlpha(alpha); });
  } else {
    // Cancels a fade that may still be running, so that it cannot overwrite the alpha set here.
    selectedBackground_->removeAllAnimations();
    selectedBackground_->setAlpha(alpha);
  }
}

void TableViewCell::setSeparatorInset(graphics::EdgeInsets inset) {
  separatorInset_ = inset;
  setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
  // Clears only selection and highlight, without animation; no label text or image is reset here.
  selected_ = highlighted_ = false;
  refreshHighlight(false);
}

void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  selectedBackground_->setFrame(b);
  contentView_->setFrame(b);
  // The separator is a half-point line on the bottom edge, narrowed by the inset on each side and
  // never given a negative width.
  separator_->setFrame(Rect(separatorInset_.left, b.height() - 0.5,
                            std::max(0.0, b.width() - separatorInset_.left - separatorInset_.right), 0.5));
  double x = kCellMargin;
  // An image sits at its natural size, centred vertically, and pushes the text right: a
  // 30-point-wide image puts the label at x = 15 + 30 + 15 = 60.
  if (imageView_ && imageView_->image()) {
    const Size size = imageView_->sizeThatFits({});
    imageView_->setFrame(Rect(x, (b.height() - size.height) / 2, size.width, size.height));
    x += size.width + kCellMargin;
  }
  // The label takes the full height and the remaining width less the right margin, never below
  // zero.
  if (textLabel_) textLabel_->setFrame(Rect(x, 0, std::max(0.0, b.width() - x - kCellMargin), b.height()));
}

// --- Table: set-up -------------------------------------------------------------------------------------

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style), headerHeight_(style == TableViewStyle::Plain ? 22 : 28) {
  // Lets the rows be dragged and bounce even when they all fit in the bounds.
  setAlwaysBounceVertical(true);
  setShowsHorizontalScrollIndicator(false);
  setBackgroundColor(style == TableViewStyle::Plain ? Color::white() : Color::fromRGBA8(239, 239, 244));
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // Nothing is measured here: the geometry is rebuilt at the next layout pass.
  needsReload_ = true;
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  // The same object also receives the scroll callbacks. Heights may come from it, so the layout is
  // rebuilt.
  ScrollView::setDelegate(delegate);
  tableDelegate_ = std::move(delegate);
  needsReload_ = true;
  setNeedsLayout();
}

void TableView::setRowHeight(double height) {
  // Negative heights are raised to zero. Every section is re-measured at the next layout, as in
  // the other height setters below.
  rowHeight_ = std::max(0.0, height);
  needsReload_ = true;
  setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
  headerHeight_ = std::max(0.0, height);
  needsReload_ = true;
  setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
  footerHeight_ = std::max(0.0, height);
  needsReload_ = true;
  setNeedsLayout();
}

void TableView::setTableHeaderView(ViewPtr view) {
  // The old header leaves the content; the new one is added below the indicators.
  if (tableHeader_) tableHeader_->removeFromSuperview();
  tableHeader_ = std::move(view);
  if (tableHeader_) addContentSubview(tableHeader_);
  setNeedsLayout();
  // When the geometry is current, the sections move by the new header's height at once and the
  // visible set follows. Otherwise the pending rebuild does it.
  if (!needsReload_) {
    restack();
    tile();
  }
}

void TableView::setTableFooterView(ViewPtr view) {
  if (tableFooter_) tableFooter_->removeFromSuperview();
  tableFooter_ = std::move(view);
  if (tableFooter_) addContentSubview(tableFooter_);
  setNeedsLayout();
  // Only the content size changes now; the footer itself is placed by layoutSubviews.
  if (!needsReload_) restack();
}

void TableView::setSeparatorStyle(SeparatorStyle style) {
  separatorStyle_ = style;
  // Only shown cells are restyled here; cells shown later get the style in tileRows.
  for (const auto& [path, cell] : visible_) configureShownCell(*cell, path);
}

void TableView::setSeparatorColor(Color color) {
  separatorColor_ = color;
  for (const auto& [path, cell] : visible_) configureShownCell(*cell, path);
}

void TableView::setSeparatorInset(graphics::EdgeInsets inset) {
  separatorInset_ = inset;
  for (const auto& [path, cell] : visible_) configureShownCell(*cell, path);
}

// --- Geometry ------------------------------------------------------------------------------------------

TableView::SectionLayout TableView::layoutSection(int section, int rows) {
  // A delegate's header or footer height wins, with negatives as zero. Otherwise a footer takes
  // footerHeight_, and a header takes headerHeight_ only when the section has a title or a header
  // view, and zero without.
  const auto delegate = tableDelegate();
  const auto dataSource = source();
  SectionLayout layout;
  const auto supplementaryHeight = [&](bool header) -> double {
    if (delegate) {
      const auto answered = header ? delegate->tableView_heightForHeaderInSection(*this, section)
                                   : delegate->tableView_heightForFooterInSection(*this, section);
      if (answered) return std::max(0.0, *answered);
    }
    if (!header) return footerHeight_;
    const bool titled = dataSource && dataSource->tableView_titleForHeaderInSection(*this, section);
    const bool viewed = delegate && delegate->tableView_viewForHeaderInSection(*this, section);
    return titled || viewed ? headerHeight_ : 0;
  };
  layout.header = supplementaryHeight(true);
  layout.footer = supplementaryHeight(false);
  // rowEnds holds each row's bottom relative to the section's first row, as a running sum. Heights
  // 44, 60, 44 give 44, 104, 148: the last entry is the rows' total, and a row's top is the entry
  // before it.
  layout.rowEnds.resize(size_t(std::max(0, rows)));
  double end = 0;
  for (int row = 0; row < rows; ++row) {
    std::optional<double> height;
    if (delegate) {
      // An estimate stands in for the real height and is flagged, so the real height is asked for
      // only when the row comes into view. The flag vector exists only once a first estimate
      // appears, so an empty one means nothing is left to measure.
      height = delegate->tableView_estimatedHeightForRowAtIndexPath(*this, IndexPath{section, row});
      if (height) {
        if (layout.estimated.empty()) layout.estimated.resize(size_t(rows));
        layout.estimated[size_t(row)] = true;
      } else {
        height = delegate->tableView_heightForRowAtIndexPath(*this, IndexPath{section, row});
      }
    }
    // Without a delegate answer the fixed row height is used, and negative heights count as zero.
    end += std::max(0.0, height.value_or(rowHeight_));
    layout.rowEnds[size_t(row)] = end;
  }
  return layout;
}

void TableView::measureEstimatedRows(double top, double bottom) {
  // Replaces estimates with real heights for the rows meeting [top, bottom). A change shifts every
  // later row of its section, so the set of rows in the span differs. The search then restarts
  // from the first section after a restack, until a whole pass changes nothing. Each flag is
  // cleared before its row is measured, so a row is measured at most once and the loop ends.
  const auto delegate = tableDelegate();
  bool changed = false;
  for (bool found = true; found;) {
    found = false;
    // Sections lie in order of position, so a binary search finds the first one that ends below
    // top.
    auto section = std::partition_point(sections_.begin(), sections_.end(),
                                        [&](const SectionLayout& s) { return s.bottom() <= top; });
    for (; section != sections_.end() && section->top < bottom && !found; ++section) {
      if (section->estimated.empty()) continue;
      const double rowsTop = section->rowsTop();
      // The first row whose end lies past the span's top is the first row at least partly visible.
      auto row = std::upper_bound(section->rowEnds.begin(), section->rowEnds.end(), top - rowsTop);
      for (; row != section->rowEnds.end(); ++row) {
        const size_t r = size_t(row - section->rowEnds.begin());
        const double start = r > 0 ? section->rowEnds[r - 1] : 0;
        if (rowsTop + start >= bottom) break;
        if (!section->estimated[r]) continue;
        section->estimated[r] = false;
        std::optional<double> height;
        const IndexPath path{int(section - sections_.begin()), int(r)};
        if (delegate) height = delegate->tableView_heightForRowAtIndexPath(*this, path);
        // delta is the real height less the estimate: 80 for an estimate of 44 moves this end and
        // all later ones down by 36.
        const double delta = std::max(0.0, height.value_or(rowHeight_)) - (section->rowEnds[r] - start);
        if (delta != 0) {
          for (size_t later = r; later < section->rowEnds.size(); ++later) section->rowEnds[later] += delta;
          changed = true;
          found = true;  // the span holds other rows now: look again
          break;
        }
      }
      // Restacking before the next pass keeps the tops of later sections right for the new search.
      if (found) restack();
    }
  }
  if (changed) restack();
}

void TableView::rebuildLayout() {
  // The flag is cleared first. The counts come from the data source, with negatives as zero, and
  // no data source means no sections.
  needsReload_ = false;
  sections_.clear();
  const auto dataSource = source();
  if (dataSource) {
    const int count = std::max(0, dataSource->numberOfSectionsInTableView(*this));
    sections_.reserve(size_t(count));
    for (int s = 0; s < count; ++s) {
      sections_.push_back(layoutSection(s, std::max(0, dataSource->tableView_numberOfRowsInSection(*this, s))));
    }
  }
  restack();
}

void TableView::restack() {
  // Sections start below the table header, each where the previous one ends.
  double top = tableHeader_ ? tableHeader_->frame().height() : 0;
  for (SectionLayout& section : sections_) {
    section.top = top;
    top = section.bottom();
  }
  updateContentSize();
}

void TableView::updateContentSize() {
  const double sectionsBottom = sections_.empty() ? (tableHeader_ ? tableHeader_->frame().height() : 0)
                                                  : sections_.back().bottom();
  const double footer = tableFooter_ ? tableFooter_->frame().height() : 0;
  // The content width follows the bounds. The height is the end of the last section, or of the
  // header when there are none, plus the footer.
  setContentSize(Size{bounds().width(), sectionsBottom + footer});
}

int TableView::numberOfRowsInSection(int section) const {
  // Counts come from the stored layout, not the data source, so they stay as they are until the
  // next rebuild or row change.
  return section >= 0 && section < numberOfSections() ? int(sections_[size_t(section)].rowEnds.size()) : 0;
}

bool TableView::valid(IndexPath path) const {
  return path.row >= 0 && path.row < numberOfRowsInSection(path.section);
}

Rect TableView::rectForRowAtIndexPath(IndexPath path) const {
  if (!valid(path)) return Rect();
  const SectionLayout& s = sections_[size_t(path.section)];
  // A row's top is its section's rows offset plus the previous row's end; rows span the full
  // width.
  const double start = path.row > 0 ? s.rowEnds[size_t(path.row) - 1] : 0;
  return Rect(0, s.rowsTop() + start, bounds().width(), s.rowEnds[size_t(path.row)] - start);
}

Rect TableView::rectForHeaderInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect();
  const SectionLayout& s = sections_[size_t(section)];
  return Rect(0, s.top, bounds().width(), s.header);
}

Rect TableView::rectForFooterInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect();
  const SectionLayout& s = sections_[size_t(section)];
  return Rect(0, s.rowsTop() + s.rowsHeight(), bounds().width(), s.footer);
}

// Finds the section containing y by binary search and rejects points outside the width or in the
// header or footer. The row is the first whose end lies past y, so a point exactly on a row's end
// belongs to the next row.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
  const auto it = std::partition_point(sections_.begin(), sections_.end(),
                                       [&](const SectionLayout& s) { return s.bottom() <= point.y; });
  if (it == sections_.end() || point.x < 0 || point.x >= bounds().width()) return std::nullopt;
  const double y = point.y - it->rowsTop();
  if (y < 0 || y >= it->rowsHeight()) return std::nullopt;
  const auto row = std::upper_bound(it->rowEnds.begin(), it->rowEnds.end(), y);
  return IndexPath{int(it - sections_.begin()), int(row - it->rowEnds.begin())};
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  // Searches only the shown cells, so a cell off screen or in the pool gives none.
  for (const auto& [path, shown] : visible_) {
    if (shown.get() == &cell) return path;
  }
  return std::nullopt;
}

TableViewCellPtr TableView::cellForRowAtIndexPath(IndexPath path) const {
  const auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<TableViewCellPtr> TableView::visibleCells() const {
  std::vector<TableViewCellPtr> cells;
  for (const auto& [path, cell] : visible_) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> paths;
  for (const auto& [path, cell] : visible_) paths.push_back(path);
  return paths;
}

ViewPtr TableView::headerViewForSection(int section) const {
  const auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(IndexPath path, ScrollPosition position, bool animated) {
  // Layout is brought current first, so pending changes are reflected in the row rect and in the
  // offset range.
  layoutIfNeeded();
  if (!valid(path)) return;
  const Rect row = rectForRowAtIndexPath(path);
  const double height = bounds().height();
  const graphics::EdgeInsets& in = contentInset();
  double y = contentOffset().y;
  switch (position) {
    // None scrolls the least distance that shows the row and skips the clamp below.
    case ScrollPosition::None: scrollRectToVisible(row, animated); return;
    // Top places the row just below the top inset, Bottom ends it just above the bottom inset, and
    // Middle centres it in the bounds without regard to insets.
    case ScrollPosition::Top: y = row.minY() - in.top; break;
    case ScrollPosition::Middle: y = row.midY() - height / 2; break;
    case ScrollPosition::Bottom: y = row.maxY() - height + in.bottom; break;
  }
  // Keeps the offset in range, so Top on the last rows stops at the content's end.
  y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffset(Point{contentOffset().x, y}, animated);
}

// --- Tiling ----------------------------------------------------------------------------------------------

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The header keeps its own height and takes the full width; restack reads that height, so this
  // comes first.
  if (tableHeader_) tableHeader_->setFrame(Rect(0, 0, bounds().width(), tableHeader_->frame().height()));
  // A pending reload rebuilds all the geometry; otherwise only the section tops and the content
  // size are recomputed.
  if (needsReload_) {
    rebuildLayout();
  } else {
    restack();
  }
  if (tableFooter_) {
    // The footer goes at the content's end, which the restack has just set.
    const double top = contentSize().height - tableFooter_->frame().height();
    tableFooter_->setFrame(Rect(0, top, bounds().width(), tableFooter_->frame().height()));
  }
  tile();
}

void TableView::contentOffsetDidChange() {
  // Every offset change retiles, except while a reload is pending and the layout is stale.
  if (!needsReload_) tile();
}

void TableView::tile() {
  const double top = contentOffset().y;
  // The span is the bounds in content coordinates.
  const double bottom = top + bounds().height();
  tileRows(top, bottom);
  tileSupplementary(top, bottom, true);
  tileSupplementary(top, bottom, false);
}

void TableView::tileRows(double top, double bottom) {
  // Estimates in the span are measured first, so the row positions used below are final.
  measureEstimatedRows(top, bottom);
  std::map<IndexPath, TableViewCellPtr> kept;
  std::vector<IndexPath> missing;
  auto section = std::partition_point(sections_.begin(), sections_.end(),
                                      [&](const SectionLayout& s) { return s.bottom() <= top; });
  for (; section != sections_.end() && section->top < bottom; ++section) {
    const int s = int(section - sections_.begin());
    const double rowsTop = section->rowsTop();
    auto row = std::upper_bound(section->rowEnds.begin(), section->rowEnds.end(), top - rowsTop);
    for (; row != section->rowEnds.end(); ++row) {
      const size_t r = size_t(row - section->rowEnds.begin());
      const double start = r > 0 ? section->rowEnds[r - 1] : 0;
      if (rowsTop + start >= bottom) break;
      const IndexPath path{s, int(r)};
      if (auto it = visible_.find(path); it != visible_.end()) {
        // A row that is still shown keeps its cell. Moving it out of visible_ leaves there only
        // the rows that have left.
        kept.emplace(path, std::move(it->second));
        visible_.erase(it);
      } else {
        missing.push_back(path);
      }
    }
  }
  // Rows that left go to the pool first, so that the rows that arrive can take their cells.
  for (const auto& [path, cell] : visible_) enqueue(cell);
  visible_ = std::move(kept);
  // New cells are asked for after the pool has been filled, in ascending path order.
  for (const IndexPath& path : missing) visible_.emplace(path, makeCell(path));
  for (const auto& [path, cell] : visible_) {
    // Set only when it differs, so that a frame animation of a row change runs on through later tiling.
    if (const Rect frame = rectForRowAtIndexPath(path); cell->frame() != frame) cell->setFrame(frame);
    // A cell not yet under the table, new or reused, goes to the back of the subviews below
    // headers and indicators, is styled and is announced to the delegate. Cells kept from before
    // are not announced again.
    if (cell->superview().get() != this) {
      insertSubviewAt(cell, 0);
      configureShownCell(*cell, path);
      if (auto delegate = tableDelegate()) delegate->tableView_willDisplayCell_forRowAtIndexPath(*this, *cell, path);
    }
  }
}

void TableView::configureShownCell(TableViewCell& cell, IndexPath path) {
  // The separator is hidden only with the None style; the cell's selection follows the table's
  // selected path.
  cell.separator_->setHidden(separatorStyle_ == SeparatorStyle::None);
  cell.separator_->setBackgroundColor(separatorColor_);
  cell.setSeparatorInset(separatorInset_);
  cell.setSelected(selected_ == path);
}

TableViewCellPtr TableView::makeCell(IndexPath path) {
  TableViewCellPtr cell;
  // A missing data source or a null cell gets a blank default cell, so the row is still covered.
  if (auto dataSource = source()) cell = dataSource->tableView_cellForRowAtIndexPath(*this, path);
  if (!cell) {
    foundation::debugLog("ui: the table's data source gave no cell; an empty one stands in");
    cell = TableViewCell::create();
  }
  return cell;
}

void TableView::enqueue(const TableViewCellPtr& cell) {
  cell->removeFromSuperview();
  // The cell leaves the table either way; one with an empty identifier is dropped rather than
  // pooled.
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = pool_.find(identifier);
  // A pooled cell is reset with prepareForReuse. On a miss a registered factory makes a cell, not
  // reset; with no factory the result is null.
  if (it != pool_.end() && !it->second.empty()) {
    TableViewCellPtr cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  const auto factory = factories_.find(identifier);
  return factory == factories_.end() ? nullptr : factory->second();
}

void TableView::registerCellFactory(const std::string& identifier, std::function<TableViewCellPtr()> factory) {
  factories_[identifier] = std::move(factory);
}

size_t TableView::reusePoolSize() const {
  size_t n = 0;
  for (const auto& [identifier, cells] : pool_) n += cells.size();
  return n;
}

ViewPtr TableView::makeHeaderOrFooter(int section, bool header) {
  // A delegate's view wins. Otherwise a footer is a blank view, and a header gets the light
  // background and, when the data source gives a title, a bold label inset by the margin and sized
  // to the current width and header height.
  if (auto delegate = tableDelegate()) {
    ViewPtr view = header ? delegate->tableView_viewForHeaderInSection(*this, section)
                          : delegate->tableView_viewForFooterInSection(*this, section);
    if (view) return view;
  }
  auto view = View::create();
  if (!header) return view;
  view->setBackgroundColor(kPlainHeaderColor);
  std::optional<std::string> title;
  if (auto dataSource = source()) title = dataSource->tableView_titleForHeaderInSection(*this, section);
  if (title) {
    auto label = Label::create(Rect(kCellMargin, 0, std::max(0.0, bounds().width() - 2 * kCellMargin),
                                    sections_[size_t(section)].header));
    label->setText(*title);
    label->setFont(graphics::Font::boldSystemFont(15));
    label->setTextColor(kHeaderTextColor);
    view->addSubview(label);
  }
  return view;
}

void TableView::tileSupplementary(double top, double bottom, bool headers) {
  std::map<int, ViewPtr>& shown = headers ? headers_ : footers_;
  std::set<int> needed;
  // Pinning is measured from the top inset, so sticky headers stay below the inset area.
  const double pinnedTop = top + contentInset().top;
  auto section = std::partition_point(sections_.begin(), sections_.end(),
                                      [&](const SectionLayout& s) { return s.bottom() <= top; });
  for (; section != sections_.end() && section->top < bottom; ++section) {
    const int s = int(section - sections_.begin());
    Rect rect = headers ? rectForHeaderInSection(s) : rectForFooterInSection(s);
    // Zero-height headers and footers get no view.
    if (rect.height() <= 0) continue;
    if (headers && style_ == TableViewStyle::Plain) {
      // The header sticks to the top of the visible area until the section's end pushes it up.
      const double limit = section->bottom() - section->footer - rect.height();
      // limit is the lowest top at which the header still ends above the footer. A section at 100
      // ending at 400, with no footer and a 22-point header, gives 378: a pinned top of 250 puts
      // the header at 250, 390 puts it at 378, and 50 at 100.
      rect.origin.y = std::max(section->top, std::min(pinnedTop, limit));
    }
    // Checked after pinning, since the header's final place decides whether it is seen.
    if (rect.maxY() <= top || rect.minY() >= bottom) continue;
    needed.insert(s);
    auto it = shown.find(s);
    if (it == shown.end()) {
      // Each section's view is made once while it stays in the span and is only moved afterwards;
      // these views are not recycled.
      it = shown.emplace(s, makeHeaderOrFooter(s, headers)).first;
      addContentSubview(it->second);
    }
    it->second->setFrame(rect);
  }
  // A header or footer that left the span is removed and forgotten, so it is made afresh if it
  // returns.
  for (auto it = shown.begin(); it != shown.end();) {
    if (needed.count(it->first)) {
      ++it;
    } else {
      it->second->removeFromSuperview();
      it = shown.erase(it);
    }
  }
}

// --- Changes -------------------------------------------------------------------------------------------

void TableView::reloadData() {
  // Every shown cell goes to the pool and every header and footer is discarded, so the data source
  // may reuse those cells after the rebuild.
  for (const auto& [path, cell] : visible_) enqueue(cell);
  visible_.clear();
  for (auto* shown : {&headers_, &footers_}) {
    for (const auto& [section, view] : *shown) view->removeFromSuperview();
    shown->clear();
  }
  // A pending touch highlight is dropped because its row may no longer exist.
  touchedRow_.reset();
  // Unlike the setters, this rebuilds at once rather than at the next layout.
  rebuildLayout();
  // The selection survives only if its path is still valid afterwards.
  if (selected_ && !valid(*selected_)) selected_.reset();
  tile();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, RowAnimation animation) {
  applyRowChange(paths, +1, animation);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, RowAnimation animation) {
  applyRowChange(paths, -1, animation);
}

std::map<const TableViewCell*, Rect> TableView::visibleFrames() const {
  std::map<const TableViewCell*, Rect> frames;
  // Keyed by cell rather than path, so a cell keeps its start frame under its new path.
  for (const auto& [path, cell] : visible_) frames.emplace(cell.get(), cell->frame());
  return frames;
}

void TableView::animateRowChange(const std::map<const TableViewCell*, Rect>& before,
                                 const std::vector<TableViewCellPtr>& leaving, const std::set<IndexPath>& arriving) {
  // Every fade and slide of a change uses the same duration, no delay and ease-in-out.
  const AnimationOptions options{kRowAnimationDuration, 0, Curve::EaseInOut};
  // The completion holds the table only weakly, so a running fade does not keep it alive.
  std::weak_ptr<View> weakTable = weak_from_this();
  for (const TableViewCellPtr& cell : leaving) {
    // It stays where it was, above the rows that take its place, until it has faded out.
    animate(options, [&] { cell->setAlpha(0); }, [weakTable, cell](bool) {
      // Alpha is restored before pooling so a reused cell is visible. Only a cell still under this
      // table is pooled; otherwise it is just removed.
      cell->setAlpha(1);
      const auto table = std::static_pointer_cast<TableView>(weakTable.lock());
      if (table && cell->superview() == table) {
        table->enqueue(cell);
      } else {
        cell->removeFromSuperview();
      }
    });
  }
  for (const auto& [path, cell] : visible_) {
    // Arriving rows start transparent and fade in. Other moved cells are set back to their old
    // frame and slid to the new one; cells with no earlier frame simply appear.
    if (arriving.contains(path)) {
      cell->setAlpha(0);
      animate(options, [&] { cell->setAlpha(1); });
      continue;
    }
    const auto was = before.find(cell.get());
    const Rect now = cell->frame();
    if (was == before.end() || was->second == now) continue;
    cell->setFrame(was->second);
    animate(options, [&] { cell->setFrame(now); });
  }
}

void TableView::applyRowChange(const std::vector<IndexPath>& paths, int sign, RowAnimation animation) {
  // Layout is brought current so visible_ and sections_ still describe the old counts when the
  // data source's new counts are compared.
  layoutIfNeeded();
  const bool fade = animation == RowAnimation::Fade;
  const auto before = fade ? visibleFrames() : std::map<const TableViewCell*, Rect>{};
  std::vector<TableViewCellPtr> leaving;
  const auto dataSource = source();
  std::map<int, std::vector<int>> bySection;
  for (const IndexPath& p : paths) bySection[p.section].push_back(p.row);
  // The number of sections must be unchanged and a data source present.
  bool consistent = dataSource && dataSource->numberOfSectionsInTableView(*this) == numberOfSections();
  std::map<int, int> newCounts;
  for (auto& [section, rows] : bySection) {
    std::sort(rows.begin(), rows.end());
    // Duplicate rows within a section count once.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (!consistent || section < 0 || section >= numberOfSections()) {
      consistent = false;
      break;
    }
    const int before = numberOfRowsInSection(section);
    const int after = dataSource->tableView_numberOfRowsInSection(*this, section);
    // Inserted rows are checked against the new count, deleted rows against the old. Inserting
    // rows 3 and 5 into a section of 4 needs a new count of 6 and rows below 6.
    const int bound = sign > 0 ? after : before;
    consistent = after == before + sign * int(rows.size()) && rows.front() >= 0 && rows.back() < bound;
    newCounts[section] = after;
  }
  // Any mismatch, including an invalid section, falls back to a whole reload instead of a partial
  // update.
  if (!consistent) {
    foundation::debugLog("ui: a table's row change does not match its data source; reloading it whole");
    reloadData();
    return;
  }
  // Old row index -> new one (none: deleted), per changed section.
  const auto remap = [&](IndexPath path) -> std::optional<IndexPath> {
    const auto it = bySection.find(path.section);
    if (it == bySection.end()) return path;
    const std::vector<int>& rows = it->second;
    if (sign < 0) {
      if (std::binary_search(rows.begin(), rows.end(), path.row)) return std::nullopt;
      // Deleting rows 1 and 3 maps old row 4 to 2, since two deleted rows precede it.
      path.row -= int(std::lower_bound(rows.begin(), rows.end(), path.row) - rows.begin());
      return path;
    }
    // Inserted indices are new positions in ascending order, so each one at or before the shifting
    // row pushes it down. Inserting 1 and 3 maps old rows 0, 1 and 2 to 0, 2 and 4.
    for (int inserted : rows) {
      if (inserted <= path.row) ++path.row;
    }
    return path;
  };
  std::map<IndexPath, TableViewCellPtr> moved;
  for (auto& [path, cell] : visible_) {
    if (auto to = remap(path)) {
      moved.emplace(*to, std::move(cell));
    } else if (fade) {
      leaving.push_back(std::move(cell));
    } else {
      enqueue(cell);
    }
  }
  visible_ = std::move(moved);
  touchedRow_.reset();
  // A deleted selected row clears the selection; a surviving one moves with its row.
  if (selected_) selected_ = remap(*selected_);
  // Only changed sections are re-measured, so their estimates start over while other sections keep
  // their measured heights.
  for (const auto& [section, count] : newCounts) sections_[size_t(section)] = layoutSection(section, count);
  restack();
  // Fading cells are no longer in visible_, so tiling neither moves nor pools them.
  tile();
  if (!fade) return;
  std::set<IndexPath> arriving;
  // Only inserts have arriving rows; deletes just fade the leaving cells and slide the rest.
  if (sign > 0) {
    for (const auto& [section, rows] : bySection) {
      for (int row : rows) arriving.insert(IndexPath{section, row});
    }
  }
  animateRowChange(before, leaving, arriving);
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, RowAnimation animation) {
  layoutIfNeeded();
  const bool fade = animation == RowAnimation::Fade;
  const auto before = fade ? visibleFrames() : std::map<const TableViewCell*, Rect>{};
  std::vector<TableViewCellPtr> leaving;
  std::set<IndexPath> arriving;
  std::set<int> sections;
  for (const IndexPath& path : paths) {
    // Invalid paths are skipped. Row counts are not asked again: only the heights of the touched
    // sections are re-measured.
    if (!valid(path)) continue;
    sections.insert(path.section);
    arriving.insert(path);
    // A reloaded row that is shown loses its cell, so tiling asks the data source for a fresh one;
    // with fade, the old cell fades out above it.
    if (auto it = visible_.find(path); it != visible_.end()) {
      if (fade) {
        leaving.push_back(it->second);
      } else {
        enqueue(it->second);
      }
      visible_.erase(it);
    }
  }
  for (int s : sections) sections_[size_t(s)] = layoutSection(s, numberOfRowsInSection(s));
  restack();
  tile();
  if (fade) animateRowChange(before, leaving, arriving);
}

// --- Selection -----------------------------------------------------------------------------------------

void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, ScrollPosition position) {
  layoutIfNeeded();
  // An invalid path is ignored and leaves the selection as it was, while a null path clears it.
  if (path && !valid(*path)) return;
  if (selected_ && selected_ != path) {
    if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(false, animated);
  }
  selected_ = path;
  if (!path) return;
  if (auto cell = cellForRowAtIndexPath(*path)) cell->setSelected(true, animated);
  // Scrolling happens only after the selection is stored, with the same animation flag.
  if (position != ScrollPosition::None) scrollToRowAtIndexPath(*path, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool animated) {
  // Only the currently selected path is deselected; any other path is ignored.
  if (selected_ != path) return;
  selected_.reset();
  if (auto cell = cellForRowAtIndexPath(path)) cell->setSelected(false, animated);
}

void TableView::touchBegan(const Touch& touch) {
  // The base runs first so touchStoppedMotion reflects this touch. A touch that caught moving
  // content, or selection being off, highlights nothing.
  ScrollView::touchBegan(touch);
  touchedRow_.reset();
  if (touchStoppedMotion() || !allowsSelection_) return;
  const auto path = indexPathForRowAtPoint(touch.locationIn(this));
  if (!path) return;
  if (auto cell = cellForRowAtIndexPath(*path)) {
    // Only a shown cell is highlighted; touchedRow_ remembers its row until the touch ends.
    touchedRow_ = path;
    cell->setHighlighted(true);
  }
}

void TableView::touchEnded(const Touch& touch) {
  // Cleared before any callback, so a reload or touch from the delegate finds no stale row.
  const std::optional<IndexPath> touched = std::exchange(touchedRow_, std::nullopt);
  // A strong reference keeps the table alive even if the delegate releases it while handling the
  // selection.
  const auto keep = weak_from_this().lock();
  if (touched) {
    const TableViewCellPtr cell = cellForRowAtIndexPath(*touched);
    if (cell) cell->setHighlighted(false);
    // Selects only when the finger lifts over the same row, and only while that row still has a
    // shown cell.
    if (cell && indexPathForRowAtPoint(touch.locationIn(this)) == touched) {
      selectRowAtIndexPath(touched, false, ScrollPosition::None);
      if (auto delegate = tableDelegate()) delegate->tableView_didSelectRowAtIndexPath(*this, *touched);
    }
  }
  ScrollView::touchEnded(touch);
}

void TableView::touchCancelled(const Touch& touch) {
  if (const auto touched = std::exchange(touchedRow_, std::nullopt)) {
    // A cancelled touch only removes the highlight and never selects.
    if (auto cell = cellForRowAtIndexPath(*touched)) cell->setHighlighted(false);
  }
  ScrollView::touchCancelled(touch);
}

}  // namespace ui
