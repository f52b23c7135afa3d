// A vertical list of rows in sections, with section headers and footers, on a scroll view.
//
// Geometry: row heights are asked once per reload (or insert/delete) and kept as prefix sums per
// section, so finding the rows in a span of the content is a binary search and scrolling costs the same
// for a hundred rows as for a hundred thousand. A delegate that answers the estimated height of a row
// defers its real height: the row takes the estimate until it first comes into the visible span, when
// its height is asked (once per reload) before its cell is made, and the rows after it move; so opening
// a long list of costly rows costs the rows on screen. Only the rows that intersect the visible bounds have
// cells; a cell that scrolls out goes to the reuse pool of its identifier, and the data source takes it
// back with dequeueReusableCellWithIdentifier. Header and footer views exist only while visible; in the
// plain style a section's header sticks to the top of the visible area while its rows pass under it.
//
// Selection: a touch that lifts on a row without having dragged the content selects the row (one
// selected row at a time) and tells the delegate. Deselecting animated fades the row's highlight out over
// 0.25 s; the selection state itself changes at once.
//
// Main thread only.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/color.h"
#include "platform/ui/label.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"

namespace ui {

struct IndexPath {
  int section = 0;
  int row = 0;  // the item, in a collection view
  auto operator<=>(const IndexPath&) const = default;
};

class TableView;

enum class CellSelectionStyle { None, Default };

class TableViewCell : public View {
 public:
  explicit TableViewCell(std::string reuseIdentifier = {});
  static std::shared_ptr<TableViewCell> create(std::string reuseIdentifier = {}) {
    return std::make_shared<TableViewCell>(std::move(reuseIdentifier));
  }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Where custom content goes: it fills the cell.
  const ViewPtr& contentView() const { return contentView_; }
  // A label and an image view in the content view, laid out like a basic row (image at the left, text
  // after it, 15 points from the edges). Created on first use.
  const std::shared_ptr<Label>& textLabel();
  const std::shared_ptr<ImageView>& imageView();

  CellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(CellSelectionStyle style) { selectionStyle_ = style; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted, bool animated = false);
  // The highlight drawn behind the content while selected or highlighted (Default style only).
  const ViewPtr& selectedBackgroundView() const { return selectedBackground_; }

  // The line under the row, inset from the left (set by the table; hidden when the table has none).
  const ViewPtr& separatorView() const { return separator_; }
  graphics::EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(graphics::EdgeInsets inset);
  graphics::EdgeInsets layoutMargins() const { return layoutMargins_; }
  void setLayoutMargins(graphics::EdgeInsets margins) { layoutMargins_ = margins; }

  // Called before the table hands the cell out again. Subclasses reset per-row state here.
  virtual void prepareForReuse();

 protected:
  void layoutSubviews() override;

 private:
  friend class TableView;
  void refreshHighlight(bool animated);

  std::string reuseIdentifier_;
  ViewPtr selectedBackground_;
  ViewPtr contentView_;
  ViewPtr separator_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<ImageView> imageView_;
  CellSelectionStyle selectionStyle_ = CellSelectionStyle::Default;
  bool selected_ = false;
  bool highlighted_ = false;
  graphics::EdgeInsets separatorInset_{0, 15, 0, 0};
  graphics::EdgeInsets layoutMargins_{8, 15, 8, 15};
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView&) { return 1; }
  virtual int tableView_numberOfRowsInSection(TableView& table, int section) = 0;
  // Must not be null; a null cell is replaced by an empty one (and logged).
  virtual TableViewCellPtr tableView_cellForRowAtIndexPath(TableView& table, IndexPath path) = 0;
  // Optional: the text of a plain header (none: no title).
  virtual std::optional<std::string> tableView_titleForHeaderInSection(TableView&, int) { return std::nullopt; }
};

// Operations returning an optional or a view pointer are "not answered" when they return none; then the
// table's own value is used.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> tableView_heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
  // Answered: the row's height is asked only when the row is first shown (see above).
  virtual std::optional<double> tableView_estimatedHeightForRowAtIndexPath(TableView&, IndexPath) {
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForHeaderInSection(TableView&, int) { return std::nullopt; }
  virtual std::optional<double> tableView_heightForFooterInSection(TableView&, int) { return std::nullopt; }
  virtual ViewPtr tableView_viewForHeaderInSection(TableView&, int) { return nullptr; }
  virtual ViewPtr tableView_viewForFooterInSection(TableView&, int) { return nullptr; }
  virtual void tableView_willDisplayCell_forRowAtIndexPath(TableView&, TableViewCell&, IndexPath) {}
  virtual void tableView_didSelectRowAtIndexPath(TableView&, IndexPath) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class SeparatorStyle { None, SingleLine };
enum class ScrollPosition { None, Top, Middle, Bottom };
// How changed rows show their change. Fade: inserted rows fade in, deleted rows fade out where they were,
// reloaded rows cross-fade from the old cell to the new one, and the rows that move slide to their new
// places, all over kRowAnimationDuration.
enum class RowAnimation { None, Fade };
inline constexpr double kRowAnimationDuration = 0.3;

class TableView : public ScrollView {
 public:
  explicit TableView(const graphics::Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
  static std::shared_ptr<TableView> create(const graphics::Rect& frame = {},
                                           TableViewStyle style = TableViewStyle::Plain) {
    return std::make_shared<TableView>(frame, style);
  }

  TableViewStyle style() const { return style_; }
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

  // Used when the delegate does not answer the height operations. Headers and footers default to 0
  // unless the section has a header view or title (then sectionHeaderHeight, 22 plain / 28 grouped).
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  void setSectionHeaderHeight(double height);
  void setSectionFooterHeight(double height);
  // Views above the first and below the last section, at their own heights, full width.
  const ViewPtr& tableHeaderView() const { return tableHeader_; }
  void setTableHeaderView(ViewPtr view);
  const ViewPtr& tableFooterView() const { return tableFooter_; }
  void setTableFooterView(ViewPtr view);
  void setSeparatorStyle(SeparatorStyle style);
  SeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorColor(graphics::Color color);
  void setSeparatorInset(graphics::EdgeInsets inset);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

  // --- Data --------------------------------------------------------------------------------------
  // Asks the data source and the delegate again for everything; visible cells go back to the pool.
  void reloadData();
  // The data source must already answer the new counts. Other rows keep their cells; a count that does
  // not match the change is reloaded as a whole (and logged). Geometry (row rects, content size, the
  // cells' model frames) changes at once; an animation only changes what is shown meanwhile.
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, RowAnimation animation = RowAnimation::None);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, RowAnimation animation = RowAnimation::None);
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, RowAnimation animation = RowAnimation::None);

  // A pooled cell of the identifier (after prepareForReuse), else a new one from the registered factory,
  // else none (the data source then makes one).
  TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier);
  void registerCellFactory(const std::string& identifier, std::function<TableViewCellPtr()> factory);

  // --- Geometry and lookup -----------------------------------------------------------------------
  int numberOfSections() const { return int(sections_.size()); }
  int numberOfRowsInSection(int section) const;
  // In content coordinates; an empty rect for a path out of range.
  graphics::Rect rectForRowAtIndexPath(IndexPath path) const;
  graphics::Rect rectForHeaderInSection(int section) const;
  graphics::Rect rectForFooterInSection(int section) const;
  std::optional<IndexPath> indexPathForRowAtPoint(graphics::Point point) const;  // content coordinates
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  TableViewCellPtr cellForRowAtIndexPath(IndexPath path) const;  // visible cells only
  std::vector<TableViewCellPtr> visibleCells() const;             // top to bottom
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  ViewPtr headerViewForSection(int section) const;                // visible only
  // Scrolls so that the row sits at the position (None: the least move that shows it).
  void scrollToRowAtIndexPath(IndexPath path, ScrollPosition position, bool animated);

  // --- Selection ---------------------------------------------------------------------------------
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, ScrollPosition position);
  void deselectRowAtIndexPath(IndexPath path, bool animated);

  // Cells waiting in the reuse pools.
  size_t reusePoolSize() const;

  void touchBegan(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  void touchCancelled(const Touch& touch) override;

 protected:
  void layoutSubviews() override;
  void contentOffsetDidChange() override;

 private:
  struct SectionLayout {
    double top = 0;             // the header's top
    double header = 0;          // heights
    double footer = 0;
    std::vector<double> rowEnds;  // row i ends at rowsTop() + rowEnds[i]
    std::vector<bool> estimated;  // by row: its height is an estimate (empty: none is)
    double rowsTop() const { return top + header; }
    double rowsHeight() const { return rowEnds.empty() ? 0 : rowEnds.back(); }
    double bottom() const { return rowsTop() + rowsHeight() + footer; }
  };

  std::shared_ptr<TableViewDataSource> source() const { return dataSource_.lock(); }
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
  SectionLayout layoutSection(int section, int rows);
  void rebuildLayout();
  void restack();
  void updateContentSize();
  // Brings the cells, headers and footers in line with the visible bounds.
  void tile();
  void tileRows(double top, double bottom);
  // Asks the real heights of the estimated rows in the span until none is left there.
  void measureEstimatedRows(double top, double bottom);
  void tileSupplementary(double top, double bottom, bool headers);
  TableViewCellPtr makeCell(IndexPath path);
  void enqueue(const TableViewCellPtr& cell);
  void configureShownCell(TableViewCell& cell, IndexPath path);
  ViewPtr makeHeaderOrFooter(int section, bool header);
  bool valid(IndexPath path) const;
  void applyRowChange(const std::vector<IndexPath>& paths, int sign, RowAnimation animation);
  // The cells' frames before a change, to slide the cells that stay from there.
  std::map<const TableViewCell*, graphics::Rect> visibleFrames() const;
  // After a change: `leaving` cells fade out where they were and then go to the pool, the cells of
  // `arriving` rows fade in, and the other visible cells slide from their `before` frames.
  void animateRowChange(const std::map<const TableViewCell*, graphics::Rect>& before,
                        const std::vector<TableViewCellPtr>& leaving, const std::set<IndexPath>& arriving);

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  double rowHeight_ = 44;
  double headerHeight_;
  double footerHeight_ = 0;
  ViewPtr tableHeader_;
  ViewPtr tableFooter_;
  SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
  graphics::Color separatorColor_ = graphics::Color::fromRGBA8(200, 199, 204);
  graphics::EdgeInsets separatorInset_{0, 15, 0, 0};
  bool allowsSelection_ = true;

  std::vector<SectionLayout> sections_;
  bool needsReload_ = true;
  std::map<IndexPath, TableViewCellPtr> visible_;
  std::map<int, ViewPtr> headers_;
  std::map<int, ViewPtr> footers_;
  std::map<std::string, std::vector<TableViewCellPtr>> pool_;
  std::map<std::string, std::function<TableViewCellPtr()>> factories_;
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> touchedRow_;
};

}  // namespace ui
