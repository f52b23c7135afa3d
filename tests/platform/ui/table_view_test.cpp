#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/text_measurer.h"
#include "platform/ui/table_view.h"
#include "support/ui_driver.h"

namespace {

using graphics::Point;
using graphics::Rect;
using ui::IndexPath;

// A table's data source and delegate over a vector of sections of row texts. Counts the cells it made
// and keeps weak references to them, so tests can see how many exist.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  std::vector<std::vector<std::string>> sections;
  std::function<double(IndexPath)> height;          // none: not answered
  std::function<double(IndexPath)> estimate;        // none: not answered
  std::vector<IndexPath> heightsAsked;
  std::map<int, double> headerHeights;              // answered for these sections
  std::vector<IndexPath> selections;
  int cellsMade = 0;
  std::vector<std::weak_ptr<ui::TableViewCell>> made;

  int numberOfSectionsInTableView(ui::TableView&) override { return int(sections.size()); }
  int tableView_numberOfRowsInSection(ui::TableView&, int s) override { return int(sections[size_t(s)].size()); }
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, IndexPath path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      cell = ui::TableViewCell::create("row");
      ++cellsMade;
      made.push_back(cell);
    }
    cell->textLabel()->setText(sections[size_t(path.section)][size_t(path.row)]);
    return cell;
  }
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, IndexPath path) override {
    heightsAsked.push_back(path);
    if (!height) return std::nullopt;
    return height(path);
  }
  std::optional<double> tableView_estimatedHeightForRowAtIndexPath(ui::TableView&, IndexPath path) override {
    if (!estimate) return std::nullopt;
    return estimate(path);
  }
  std::optional<double> tableView_heightForHeaderInSection(ui::TableView&, int s) override {
    auto it = headerHeights.find(s);
    if (it == headerHeights.end()) return std::nullopt;
    return it->second;
  }
  void tableView_didSelectRowAtIndexPath(ui::TableView&, IndexPath path) override { selections.push_back(path); }

  size_t cellsAlive() const {
    return size_t(std::count_if(made.begin(), made.end(), [](const auto& w) { return !w.expired(); }));
  }
};

std::vector<std::string> numbered(int count, const std::string& prefix = "row ") {
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) rows.push_back(prefix + std::to_string(i));
  return rows;
}

class TableViewTest : public testsupport::UiTest {
 protected:
  std::shared_ptr<ui::TableView> addTable(ui::TableViewStyle style = ui::TableViewStyle::Plain) {
    auto table = ui::TableView::create(Rect(0, 0, 375, 667), style);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window().screenLayer()->addSubview(table);
    table->layoutIfNeeded();
    return table;
  }
  // Every visible cell sits at its row's rect and shows its row's text.
  void expectCellsMatchRows(ui::TableView& table) {
    for (const IndexPath& path : table.indexPathsForVisibleRows()) {
      const auto cell = table.cellForRowAtIndexPath(path);
      EXPECT_EQ(cell->frame(), table.rectForRowAtIndexPath(path));
      EXPECT_EQ(cell->textLabel()->text(), rows->sections[size_t(path.section)][size_t(path.row)]);
      EXPECT_EQ(cell->superview().get(), &table);
    }
  }

  graphics::ScopedTextMeasurer fixed{std::make_shared<graphics::FixedMetricsTextMeasurer>()};
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(TableViewTest, OnlyVisibleRowsHaveCellsAndScrollingReusesThem) {
  rows->sections = {numbered(10000)};
  auto table = addTable();
  // 44-point rows in 667 points: rows 0 to 15 intersect the bounds.
  EXPECT_EQ(table->indexPathsForVisibleRows().size(), 16u);
  EXPECT_EQ(table->contentSize().height, 440000);
  expectCellsMatchRows(*table);
  for (double y = 0; y < 440000 - 667; y += 667) {
    table->setContentOffset(Point{0, y});
    const auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front().row, int(y / 44));
    EXPECT_LE(visible.size(), 17u);
  }
  expectCellsMatchRows(*table);
  // Cells are made only for the most rows ever shown at once; the others wait in the pool.
  EXPECT_LE(rows->cellsMade, 17);
  EXPECT_EQ(rows->cellsAlive(), size_t(rows->cellsMade));
  EXPECT_EQ(table->visibleCells().size() + table->reusePoolSize(), size_t(rows->cellsMade));
  EXPECT_LE(table->subviews().size(), 17u + 2);  // the cells and the two indicators
}

TEST_F(TableViewTest, DraggingAndTheWheelShowTheRightRows) {
  rows->sections = {numbered(1000)};
  auto table = addTable();
  ui().touchDown(Point{100, 600});
  for (double y = 556; y >= 160; y -= 44) {
    ui().advance(0.02);
    ui().touchMove(Point{100, y});
  }
  ui().advance(0.2);  // rests before lifting: no flick
  ui().touchUp(Point{100, 160});
  const double offset = table->contentOffset().y;
  EXPECT_EQ(offset, 440);
  EXPECT_FALSE(table->isDecelerating());
  EXPECT_EQ(table->indexPathsForVisibleRows().front().row, int(offset / 44));
  ui().scrollWheel(Point{100, 300}, Point{0, 4400});
  EXPECT_EQ(table->indexPathsForVisibleRows().front().row, int((offset + 4400) / 44));
  expectCellsMatchRows(*table);
  EXPECT_TRUE(rows->selections.empty());  // a drag selects nothing
}

TEST_F(TableViewTest, PerRowHeightsHeadersAndFootersPlaceEveryRow) {
  rows->sections = {numbered(3, "a"), numbered(0, "b"), numbered(4, "c")};
  rows->height = [](IndexPath p) { return p.section == 0 ? 10.0 * (p.row + 1) : 50.0; };
  rows->headerHeights = {{0, 30}, {2, 20}};
  auto table = addTable(ui::TableViewStyle::Grouped);
  table->setSectionFooterHeight(5);
  table->reloadData();
  // Section 0: header 0-30, rows 30-40, 40-60, 60-90, footer 90-95. Section 1: footer 95-100.
  // Section 2: header 100-120, rows from 120 by 50, footer 320-325.
  struct Case {
    double y;
    std::optional<IndexPath> row;
  };
  const Case cases[] = {{0, std::nullopt},      {30, IndexPath{0, 0}},   {39.9, IndexPath{0, 0}},
                        {40, IndexPath{0, 1}},  {89, IndexPath{0, 2}},   {92, std::nullopt},
                        {110, std::nullopt},    {120, IndexPath{2, 0}},  {319, IndexPath{2, 3}},
                        {321, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(table->indexPathForRowAtPoint(Point{10, c.y}), c.row) << c.y;
  EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{0, 2}), Rect(0, 60, 375, 30));
  EXPECT_EQ(table->rectForHeaderInSection(2), Rect(0, 100, 375, 20));
  EXPECT_EQ(table->rectForFooterInSection(1), Rect(0, 95, 375, 5));
  EXPECT_EQ(table->contentSize().height, 325);
  EXPECT_TRUE(table->rectForRowAtIndexPath(IndexPath{1, 0}).isEmpty());
  expectCellsMatchRows(*table);
}

TEST_F(TableViewTest, PlainHeadersStickToTheTopUntilTheirSectionEnds) {
  rows->sections = {numbered(20, "a"), numbered(20, "b")};
  rows->headerHeights = {{0, 30}, {1, 30}};
  auto table = addTable();
  // Section 0: header at 0, rows 30 to 910; section 1 starts at 910.
  table->setContentOffset(Point{0, 300});
  EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 300);
  table->setContentOffset(Point{0, 900});  // pushed up by the end of its section
  EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 880);
  table->setContentOffset(Point{0, 1000});
  EXPECT_EQ(table->headerViewForSection(0), nullptr);
  EXPECT_EQ(table->headerViewForSection(1)->frame().y(), 1000);
}

TEST_F(TableViewTest, TappingARowSelectsItAndAnimatedDeselectionFadesTheHighlight) {
  rows->sections = {numbered(100)};
  auto table = addTable();
  ASSERT_TRUE(ui().tapRow(*table, IndexPath{0, 40}));
  EXPECT_EQ(rows->selections, (std::vector<IndexPath>{{0, 40}}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 40}));
  auto cell = table->cellForRowAtIndexPath(IndexPath{0, 40});
  EXPECT_TRUE(cell->isSelected());
  EXPECT_EQ(cell->selectedBackgroundView()->alpha(), 1);

  table->deselectRowAtIndexPath(IndexPath{0, 40}, true);
  EXPECT_FALSE(cell->isSelected());
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  ui().advance(0.125);
  const double midway = cell->selectedBackgroundView()->presentation().alpha;
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 1);
  ui().advance(0.125);
  EXPECT_EQ(cell->selectedBackgroundView()->presentation().alpha, 0);

  table->setAllowsSelection(false);
  ui().tapRow(*table, IndexPath{0, 41});
  EXPECT_EQ(rows->selections.size(), 1u);
}

TEST_F(TableViewTest, InsertedAndDeletedRowsMoveTheOtherCellsAlong) {
  rows->sections = {numbered(10)};
  auto table = addTable();
  table->selectRowAtIndexPath(IndexPath{0, 5}, false, ui::ScrollPosition::None);
  const auto fifth = table->cellForRowAtIndexPath(IndexPath{0, 5});

  rows->sections[0].insert(rows->sections[0].begin() + 2, {"new 1", "new 2"});
  table->insertRowsAtIndexPaths({{0, 2}, {0, 3}});
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 7}), fifth);  // same cell, moved down two rows
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 7}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 12);
  expectCellsMatchRows(*table);

  rows->sections[0].erase(rows->sections[0].begin(), rows->sections[0].begin() + 3);
  table->deleteRowsAtIndexPaths({{0, 0}, {0, 1}, {0, 2}});
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 4}), fifth);
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
  expectCellsMatchRows(*table);

  rows->sections[0].erase(rows->sections[0].begin() + 4);
  table->deleteRowsAtIndexPaths({{0, 4}});
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);  // the selected row went
  expectCellsMatchRows(*table);

  // A change that does not match the data source reloads everything instead of corrupting the rows.
  rows->sections[0].push_back("x");
  rows->sections[0].push_back("y");
  table->insertRowsAtIndexPaths({{0, 0}});
  EXPECT_EQ(table->numberOfRowsInSection(0), int(rows->sections[0].size()));
  expectCellsMatchRows(*table);
}

// Fading row changes: inserted cells fade in, deleted ones fade out where they were and then go to the
// pool, reloaded rows cross-fade, and the rows that move slide from their old places. The geometry is the
// new one at once; only what is shown moves over the animation.
TEST_F(TableViewTest, FadedRowChangesFadeTheChangedRowsAndSlideTheOthers) {
  rows->sections = {numbered(6)};
  auto table = addTable();
  const double step = ui::kRowAnimationDuration / 2;
  const auto shownAlpha = [](const ui::TableViewCellPtr& cell) { return cell->presentation().alpha; };
  const auto shownY = [](const ui::TableViewCellPtr& cell) { return cell->presentation().center.y - 22; };

  // Insert two rows at 1: they fade in; row 1 (now 3) slides down from 44 to 132.
  const auto second = table->cellForRowAtIndexPath({0, 1});
  rows->sections[0].insert(rows->sections[0].begin() + 1, {"new a", "new b"});
  table->insertRowsAtIndexPaths({{0, 1}, {0, 2}}, ui::RowAnimation::Fade);
  expectCellsMatchRows(*table);
  const auto inserted = table->cellForRowAtIndexPath({0, 1});
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 3}), second);
  EXPECT_DOUBLE_EQ(shownAlpha(inserted), 0);
  EXPECT_DOUBLE_EQ(shownY(second), 44);
  ui().advance(step);
  EXPECT_GT(shownAlpha(inserted), 0);
  EXPECT_LT(shownAlpha(inserted), 1);
  EXPECT_GT(shownY(second), 44);
  EXPECT_LT(shownY(second), 132);
  ui().advance(step);
  EXPECT_DOUBLE_EQ(shownAlpha(inserted), 1);
  EXPECT_DOUBLE_EQ(shownY(second), 132);

  // Delete them again: they fade out in place above the row that slides up, then go to the pool.
  rows->sections[0].erase(rows->sections[0].begin() + 1, rows->sections[0].begin() + 3);
  const size_t pooled = table->reusePoolSize();
  table->deleteRowsAtIndexPaths({{0, 1}, {0, 2}}, ui::RowAnimation::Fade);
  expectCellsMatchRows(*table);
  EXPECT_EQ(inserted->superview(), table) << "a deleted row stays while it fades out";
  EXPECT_DOUBLE_EQ(shownAlpha(inserted), 1);
  EXPECT_DOUBLE_EQ(shownY(inserted), 44);
  EXPECT_DOUBLE_EQ(shownY(second), 132);
  ui().advance(step);
  EXPECT_LT(shownAlpha(inserted), 1);
  ui().advance(step);
  EXPECT_EQ(inserted->superview(), nullptr);
  EXPECT_EQ(table->reusePoolSize(), pooled + 2);
  EXPECT_DOUBLE_EQ(shownY(second), 44);

  // Reload a row taller: the old cell fades out over the new one fading in; the rows below slide.
  const auto old = table->cellForRowAtIndexPath({0, 2});
  const auto below = table->cellForRowAtIndexPath({0, 3});
  rows->height = [](IndexPath path) { return path.row == 2 ? 100.0 : 44.0; };
  rows->sections[0][2] = "taller";
  table->reloadRowsAtIndexPaths({{0, 2}}, ui::RowAnimation::Fade);
  expectCellsMatchRows(*table);
  const auto fresh = table->cellForRowAtIndexPath({0, 2});
  ASSERT_NE(fresh, old);
  EXPECT_EQ(old->superview(), table);
  ui().advance(step);
  EXPECT_GT(shownAlpha(fresh), 0);
  EXPECT_LT(shownAlpha(fresh), 1);
  EXPECT_LT(shownAlpha(old), 1);
  EXPECT_GT(shownY(below), 132);
  EXPECT_LT(shownY(below), 188);
  ui().advance(step);
  EXPECT_DOUBLE_EQ(shownAlpha(fresh), 1);
  EXPECT_EQ(old->superview(), nullptr);
  EXPECT_DOUBLE_EQ(shownY(below), 188);
  EXPECT_EQ(old->alpha(), 1) << "a pooled cell is opaque again for its next row";
}

TEST_F(TableViewTest, ReloadDataAsksForEverythingAgain) {
  rows->sections = {numbered(5)};
  auto table = addTable();
  rows->sections = {numbered(3, "other ")};
  table->reloadData();
  EXPECT_EQ(table->visibleCells().size(), 3u);
  expectCellsMatchRows(*table);
  EXPECT_TRUE(ui().isShowing("other 2"));
  EXPECT_FALSE(ui().isShowing("row 4"));
}

TEST_F(TableViewTest, EstimatedRowsAreMeasuredOnceWhenFirstShownAndMoveTheRowsAfterThem) {
  rows->sections = {numbered(10000)};
  rows->estimate = [](IndexPath) { return 44.0; };
  rows->height = [](IndexPath path) { return path.row % 2 == 0 ? 100.0 : 10.0; };
  auto table = addTable();
  // Rows 0 to 12 fill 667 points at 110 points a pair (0: 0-100, ..., 12: 660-760); only they were asked.
  ASSERT_EQ(table->indexPathsForVisibleRows().size(), 13u);
  EXPECT_EQ(rows->heightsAsked.size(), 13u);
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 12}), Rect(0, 660, 375, 100));
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 13}), Rect(0, 760, 375, 44)) << "the next row keeps its estimate";
  EXPECT_EQ(table->contentSize().height, 6 * 110 + 100 + 9987 * 44.0);
  expectCellsMatchRows(*table);

  // Scrolling down and back asks each row once; a reload asks again.
  for (double y = 0; y < 3000; y += 300) table->setContentOffset(Point{0, y});
  for (double y = 3000; y >= 0; y -= 300) table->setContentOffset(Point{0, y});
  std::map<int, int> asked;
  for (const IndexPath& path : rows->heightsAsked) ++asked[path.row];
  for (const auto& [row, times] : asked) EXPECT_EQ(times, 1) << row;
  EXPECT_GT(asked.size(), 50u);
  expectCellsMatchRows(*table);
  const size_t before = rows->heightsAsked.size();
  table->reloadData();
  table->layoutIfNeeded();
  EXPECT_EQ(rows->heightsAsked.size(), before + 13);

  // Jumping far measures the rows that come into view there.
  table->setContentOffset(Point{0, 200000});
  const auto visible = table->indexPathsForVisibleRows();
  ASSERT_FALSE(visible.empty());
  for (const IndexPath& path : visible) {
    EXPECT_EQ(table->rectForRowAtIndexPath(path).height(), path.row % 2 == 0 ? 100 : 10);
  }
  expectCellsMatchRows(*table);
}

}  // namespace
