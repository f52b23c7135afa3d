/*
 * A scroll view that lays out cells as a grid per section, one section below another.
 * rebuildLayout asks the data source for counts and stores each section's top, columns, spacing
 * and height; item frames and hit tests are derived from those numbers. tile keeps cells only for
 * items crossing the visible band: it reuses cells already shown, returns the rest to a pool keyed
 * by reuse identifier, and asks the data source for new ones. The layout is rebuilt lazily when a
 * reload is pending or the width changed. A touch highlights the cell under it, and a release over
 * the same item selects it and tells the delegate.
 */
#include "platform/ui/collection_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/ui/gesture.h"

namespace ui {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

// --- Cell ------------------------------------------------------------------------------------------------

CollectionViewCell::CollectionViewCell(std::string reuseIdentifier)
    : View(Rect(0, 0, 50, 50)), reuseIdentifier_(std::move(reuseIdentifier)), contentView_(View::create()) {
  addSubview(contentView_);
}

// Reused cells drop their selection and highlight; tile then restores the selection from
// selected_.
void CollectionViewCell::prepareForReuse() {
  setSelected(false);
  setHighlighted(false);
}

void CollectionViewCell::layoutSubviews() { contentView_->setFrame(bounds()); }

// --- Collection view -----------------------------------------------------------------------------------

CollectionView::CollectionView(const Rect& frame, CollectionViewFlowLayout layout)
    : ScrollView(frame), layout_(layout) {
  setAlwaysBounceVertical(true);
  setShowsHorizontalScrollIndicator(false);
}

void CollectionView::setLayout(CollectionViewFlowLayout layout) {
  layout_ = layout;
  // Nothing is rebuilt now; the next layoutSubviews rebuilds and tiles.
  needsReload_ = true;
  setNeedsLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  needsReload_ = true;
  setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
  // The base scroll view keeps its copy for scrolling; this class keeps its own for selection
  // callbacks.
  ScrollView::setDelegate(delegate);
  delegate_ = std::move(delegate);
}

void CollectionView::registerCellFactory(const std::string& identifier, std::function<CollectionViewCellPtr()> factory) {
  factories_[identifier] = std::move(factory);
}

CollectionViewCellPtr CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                             IndexPath) {
  // The pool is tried first, and only pooled cells get prepareForReuse.
  auto pooled = pool_.find(identifier);
  if (pooled != pool_.end() && !pooled->second.empty()) {
    CollectionViewCellPtr cell = std::move(pooled->second.back());
    pooled->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  const auto factory = factories_.find(identifier);
  if (factory != factories_.end()) {
    if (CollectionViewCellPtr cell = factory->second()) {
      // The identifier is overwritten, so the cell goes back to this identifier's pool.
      cell->reuseIdentifier_ = identifier;
      return cell;
    }
  }
  foundation::debugLog("ui: no cell factory is registered for a collection view's identifier");
  // A plain cell is returned, still with the identifier, so it can be pooled later.
  return std::make_shared<CollectionViewCell>(identifier);
}

void CollectionView::rebuildLayout() {
  needsReload_ = false;
  // The width is recorded so that layoutSubviews can rebuild when it changes.
  laidOutWidth_ = bounds().width();
  sections_.clear();
  const auto source = dataSource_.lock();
  const Size item{std::max(0.0, layout_.itemSize.width), std::max(0.0, layout_.itemSize.height)};
  const graphics::EdgeInsets& in = layout_.sectionInset;
  const double room = std::max(0.0, bounds().width() - in.left - in.right);
  // With no data source there are no sections and the content height is 0; negative counts become
  // 0.
  const int count = source ? std::max(0, source->numberOfSectionsInCollectionView(*this)) : 0;
  double top = 0;
  for (int s = 0; s < count; ++s) {
    SectionLayout section;
    section.top = top;
    section.items = std::max(0, source->collectionView_numberOfItemsInSection(*this, s));
    const double minimum = std::max(0.0, layout_.minimumInteritemSpacing);
    // As many columns as fit with at least the minimum spacing. A room of 320 with 100-point items
    // and a minimum of 10 gives floor(330 / 110) = 3. Zero-width items get one column.
    section.columns = item.width > 0 ? std::max(1, int(std::floor((room + minimum) / (item.width + minimum)))) : 1;
    // The space left over goes between the columns, so the outer columns touch the insets: (320 −
    // 300) / 2 = 10. A room of 350 gives 25.
    section.spacing = section.columns > 1 ? (room - section.columns * item.width) / (section.columns - 1) : 0;
    // Rows are rounded up: 7 items in 3 columns take 3 rows.
    const int rows = (section.items + section.columns - 1) / section.columns;
    // Line spacing comes only between rows; an empty section is its insets alone.
    const double lines = rows > 0 ? rows * item.height + (rows - 1) * layout_.minimumLineSpacing : 0;
    section.height = in.top + lines + in.bottom;
    top += section.height;
    sections_.push_back(section);
  }
  // The content is as wide as the view, so it never scrolls sideways.
  setContentSize(Size{bounds().width(), top});
}

int CollectionView::numberOfItemsInSection(int section) const {
  // An out-of-range section has no items, so valid() rejects every path in it.
  return section >= 0 && section < numberOfSections() ? sections_[size_t(section)].items : 0;
}

bool CollectionView::valid(IndexPath path) const { return path.row >= 0 && path.row < numberOfItemsInSection(path.section); }

Rect CollectionView::frameForItemAtIndexPath(IndexPath path) const {
  if (!valid(path)) return Rect();
  const SectionLayout& s = sections_[size_t(path.section)];
  const graphics::EdgeInsets& in = layout_.sectionInset;
  const int column = path.row % s.columns, row = path.row / s.columns;
  // A single column is centred between the insets; otherwise columns start at the left inset.
  const double x = s.columns == 1 ? in.left + (bounds().width() - in.left - in.right - layout_.itemSize.width) / 2
                                  : in.left + column * (layout_.itemSize.width + s.spacing);
  const double y = s.top + in.top + row * (layout_.itemSize.height + layout_.minimumLineSpacing);
  return Rect(x, y, layout_.itemSize.width, layout_.itemSize.height);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const {
  // Sections are stacked in order, so a binary search finds the first one whose bottom is below
  // the point.
  const auto it = std::partition_point(sections_.begin(), sections_.end(),
                                       [&](const SectionLayout& s) { return s.top + s.height <= point.y; });
  if (it == sections_.end() || it->items == 0) return std::nullopt;
  const double pitch = layout_.itemSize.height + layout_.minimumLineSpacing;
  // The row is found from the pitch alone; a point in the gap between rows lands in no frame and
  // yields none.
  const int row = pitch > 0 ? int(std::floor((point.y - it->top - layout_.sectionInset.top) / pitch)) : 0;
  const int section = int(it - sections_.begin());
  // Each column of that row is tested against its frame, which rules out the gaps and insets. A
  // point in the top inset gives a negative row and skips the loop.
  for (int column = 0; column < it->columns && row >= 0; ++column) {
    const IndexPath path{section, row * it->columns + column};
    if (valid(path) && frameForItemAtIndexPath(path).contains(point)) return path;
  }
  return std::nullopt;
}

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(IndexPath path) const {
  const auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> paths;
  // Paths come in the map's key order.
  for (const auto& [path, cell] : visible_) paths.push_back(path);
  return paths;
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() const {
  std::vector<CollectionViewCellPtr> cells;
  for (const auto& [path, cell] : visible_) cells.push_back(cell);
  return cells;
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The layout is rebuilt before tiling so the frames match the current sections.
  if (needsReload_ || laidOutWidth_ != bounds().width()) rebuildLayout();
  tile();
}

void CollectionView::contentOffsetDidChange() {
  // Scrolling while a reload is pending doesn't tile with stale sections.
  if (!needsReload_) tile();
}

void CollectionView::tile() {
  // The visible band, in content coordinates.
  const double top = contentOffset().y, bottom = top + bounds().height();
  const double pitch = layout_.itemSize.height + layout_.minimumLineSpacing;
  std::map<IndexPath, CollectionViewCellPtr> kept;
  std::vector<IndexPath> missing;
  auto section = std::partition_point(sections_.begin(), sections_.end(),
                                      [&](const SectionLayout& s) { return s.top + s.height <= top; });
  for (; section != sections_.end() && section->top < bottom; ++section) {
    const int s = int(section - sections_.begin());
    const double rowsTop = section->top + layout_.sectionInset.top;
    // The first row whose bottom passes the band's top. With rows starting at 0, 100 high with
    // spacing 10, and top = 250: floor(150 / 110) + 1 = 2, the row spanning 220 to 320.
    const int firstRow = pitch > 0 ? std::max(0, int(std::floor((top - rowsTop - layout_.itemSize.height) / pitch)) + 1) : 0;
    for (int item = firstRow * section->columns; item < section->items; ++item) {
      const Rect frame = frameForItemAtIndexPath(IndexPath{s, item});
      // Frames only grow downward, so the first item starting past the band ends this section.
      if (frame.minY() >= bottom) break;
      if (frame.maxY() <= top) continue;
      const IndexPath path{s, item};
      if (auto it = visible_.find(path); it != visible_.end()) {
        // Cells still shown are moved out of visible_, so whatever remains there afterwards is off
        // screen.
        kept.emplace(path, std::move(it->second));
        visible_.erase(it);
      } else {
        missing.push_back(path);
      }
    }
  }
  for (const auto& [path, cell] : visible_) {
    cell->removeFromSuperview();
    // Off-screen cells with an identifier go back to the pool; those without one are dropped.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
  }
  visible_ = std::move(kept);
  const auto source = dataSource_.lock();
  for (const IndexPath& path : missing) {
    CollectionViewCellPtr cell = source ? source->collectionView_cellForItemAtIndexPath(*this, path) : nullptr;
    // Every path in the band gets a cell, even if the data source gives none.
    if (!cell) cell = std::make_shared<CollectionViewCell>();
    cell->setSelected(selected_ == path);
    visible_.emplace(path, cell);
  }
  for (const auto& [path, cell] : visible_) {
    // Frames are set on every pass, since a width change moves cells that stay visible.
    cell->setFrame(frameForItemAtIndexPath(path));
    if (cell->superview().get() != this) insertSubviewAt(cell, 0);
  }
}

void CollectionView::reloadData() {
  // Every shown cell is pooled, the pending highlight is forgotten, and a selection the new counts
  // no longer hold is dropped.
  for (const auto& [path, cell] : visible_) {
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
  }
  visible_.clear();
  touched_.reset();
  rebuildLayout();
  if (selected_ && !valid(*selected_)) selected_.reset();
  tile();
}

void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> path) {
  // Laying out first makes the validity check use current sections.
  layoutIfNeeded();
  // An invalid path is ignored and the old selection stays.
  if (path && !valid(*path)) return;
  if (selected_) {
    if (auto cell = cellForItemAtIndexPath(*selected_)) cell->setSelected(false);
  }
  selected_ = path;
  if (path) {
    if (auto cell = cellForItemAtIndexPath(*path)) cell->setSelected(true);
  }
}

void CollectionView::deselectItemAtIndexPath(IndexPath path) {
  if (selected_ == path) selectItemAtIndexPath(std::nullopt);
}

void CollectionView::touchBegan(const Touch& touch) {
  ScrollView::touchBegan(touch);
  touched_.reset();
  // A touch that stops the scrolling, or one made while selection is off, highlights nothing.
  if (touchStoppedMotion() || !allowsSelection_) return;
  const auto path = indexPathForItemAtPoint(touch.locationIn(this));
  if (!path) return;
  if (auto cell = cellForItemAtIndexPath(*path)) {
    touched_ = path;
    cell->setHighlighted(true);
  }
}

void CollectionView::touchEnded(const Touch& touch) {
  // Keeps the view alive through the delegate call, which may release it.
  const auto keep = weak_from_this().lock();
  // touched_ is cleared before any callback, so a reentrant touch finds nothing pending.
  if (const auto touched = std::exchange(touched_, std::nullopt)) {
    const CollectionViewCellPtr cell = cellForItemAtIndexPath(*touched);
    if (cell) cell->setHighlighted(false);
    // Selection needs the release to land on the same item that was touched.
    if (cell && indexPathForItemAtPoint(touch.locationIn(this)) == touched) {
      selectItemAtIndexPath(touched);
      if (auto delegate = delegate_.lock()) delegate->collectionView_didSelectItemAtIndexPath(*this, *touched);
    }
  }
  ScrollView::touchEnded(touch);
}

void CollectionView::touchCancelled(const Touch& touch) {
  // A cancelled touch only clears the highlight; nothing is selected.
  if (const auto touched = std::exchange(touched_, std::nullopt)) {
    if (auto cell = cellForItemAtIndexPath(*touched)) cell->setHighlighted(false);
  }
  ScrollView::touchCancelled(touch);
}

}  // namespace ui
