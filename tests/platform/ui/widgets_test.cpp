/*
 * Exercises several widgets through the UI driver: the collection view's flow layout, cell reuse
 * and selection, page control stepping and clamping, action sheet numbering and dismissal, an
 * alert with two text fields and a delegate-enabled button, and the image cropper's moving,
 * pinching and pixel output. The fixture installs fixed text metrics so text lookups and sizes are
 * predictable. Each test creates its widget, adds it to the test window and checks geometry and
 * delegate reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/text_measurer.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_cropper.h"
#include "platform/ui/page_control.h"
#include "support/ui_driver.h"

namespace {

using graphics::Point;
using graphics::Rect;
using ui::IndexPath;

class WidgetsTest : public testsupport::UiTest {
 protected:
  graphics::ScopedTextMeasurer fixed{std::make_shared<graphics::FixedMetricsTextMeasurer>()};
};

// --- Collection view -----------------------------------------------------------------------------------

class Grid : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
 public:
  // Item count per section; the section count is this vector's size.
  std::vector<int> counts;
  std::vector<IndexPath> selections;
  int made = 0;
  int numberOfSectionsInCollectionView(ui::CollectionView&) override { return int(counts.size()); }
  int collectionView_numberOfItemsInSection(ui::CollectionView&, int s) override { return counts[size_t(s)]; }
  ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(ui::CollectionView& view, IndexPath path) override {
    auto cell = view.dequeueReusableCellWithReuseIdentifier("tile", path);
    // Tags each cell with its path so the test can tell what a reused cell now shows, e.g. section
    // 1 row 5 gives 1005.
    cell->setTag(path.section * 1000 + path.row);
    return cell;
  }
  // Records selections in order.
  void collectionView_didSelectItemAtIndexPath(ui::CollectionView&, IndexPath path) override { selections.push_back(path); }
};

TEST_F(WidgetsTest, TheFlowLayoutFillsRowsSharesTheLeftoverWidthAndReusesCells) {
  ui::CollectionViewFlowLayout layout;
  layout.itemSize = {80, 100};
  layout.minimumInteritemSpacing = 10;
  layout.minimumLineSpacing = 20;
  // The inset leaves 5 on the left and 20 on the right: 375 - 25 = 350 points, exactly 4 * 80 + 3
  // * 10, so the interitem spacing stays 10 and each column is 90 apart.
  layout.sectionInset = {10, 5, 10, 20};
  auto view = ui::CollectionView::create(Rect(0, 0, 375, 667), layout);
  auto grid = std::make_shared<Grid>();
  grid->counts = {11, 1000};
  view->registerCellFactory("tile", [&] {
    ++grid->made;
    return std::make_shared<ui::CollectionViewCell>();
  });
  view->setDataSource(grid);
  view->setDelegate(grid);
  window().screenLayer()->addSubview(view);
  view->layoutIfNeeded();
  // 350 points of room: four 80-point items 10 points apart.
  EXPECT_EQ(view->frameForItemAtIndexPath(IndexPath{0, 0}), Rect(5, 10, 80, 100));
  EXPECT_EQ(view->frameForItemAtIndexPath(IndexPath{0, 3}), Rect(5 + 3 * 90, 10, 80, 100));
  EXPECT_EQ(view->frameForItemAtIndexPath(IndexPath{0, 4}), Rect(5, 130, 80, 100));
  // Section 0: three rows, 10 + 3 * 100 + 2 * 20 + 10 = 360 high; section 1 starts there.
  EXPECT_EQ(view->frameForItemAtIndexPath(IndexPath{1, 5}), Rect(5 + 90, 360 + 10 + 120, 80, 100));
  // Section 1 holds 1000 items in 250 rows of four.
  EXPECT_EQ(view->contentSize().height, 360 + 10 + 250 * 100 + 249 * 20 + 10);
  // (130, 500) falls in column 1 (95 to 175) and section 1's second row (490 to 590): item 4 + 1 =
  // 5.
  EXPECT_EQ(view->indexPathForItemAtPoint(Point{130, 500}), (IndexPath{1, 5}));
  // x 180 lies in the 10-point gap between columns, from 175 to 185.
  EXPECT_EQ(view->indexPathForItemAtPoint(Point{180, 500}), std::nullopt);  // between two items
  // Wider items leave one column, centred.
  layout.itemSize = {200, 100};
  view->setLayout(layout);
  view->layoutIfNeeded();
  // A single 200-point column is centred in 350: (350 - 200) / 2 = 75 past the inset. Item 1 then
  // starts the second row at y 130.
  EXPECT_EQ(view->frameForItemAtIndexPath(IndexPath{0, 1}), Rect(5 + 75, 130, 200, 100));
  layout.itemSize = {80, 100};
  view->setLayout(layout);
  view->layoutIfNeeded();

  // Page by page, each visible cell must sit at its path's frame and carry its path's tag, so
  // reused cells are both moved and refilled.
  for (double y = 0; y < view->contentSize().height - 667; y += 667) {
    view->setContentOffset(Point{0, y});
    for (const IndexPath& path : view->indexPathsForVisibleItems()) {
      EXPECT_EQ(view->cellForItemAtIndexPath(path)->frame(), view->frameForItemAtIndexPath(path));
      EXPECT_EQ(view->cellForItemAtIndexPath(path)->tag(), path.section * 1000 + path.row);
    }
  }
  EXPECT_LE(grid->made, 4 * 7);  // at most the items of six or seven rows at once
  view->setContentOffset(Point{0, 0});
  // Tapping the same point selects that item once and marks its cell selected.
  ui().tap(Point{130, 500});
  EXPECT_EQ(grid->selections, (std::vector<IndexPath>{{1, 5}}));
  EXPECT_TRUE(view->cellForItemAtIndexPath(IndexPath{1, 5})->isSelected());
}

// --- Page control ----------------------------------------------------------------------------------------

TEST_F(WidgetsTest, APageControlStepsOnePageTowardsTheTappedSide) {
  auto control = ui::PageControl::create(Rect(0, 600, 375, 37));
  control->setNumberOfPages(4);
  int changes = 0;
  control->addAction(ui::ControlEvent::ValueChanged, [&](ui::Control&) { ++changes; });
  window().screenLayer()->addSubview(control);
  // Four 7-point dots with three 9-point gaps: 28 + 27 = 55.
  EXPECT_EQ(ui::PageControl::sizeForNumberOfPages(4).width, 4 * 7 + 3 * 9);
  // A tap right of the dots' centre steps one page forward, left of it one back.
  ui().tap(Point{300, 618});
  ui().tap(Point{300, 618});
  EXPECT_EQ(control->currentPage(), 2);
  ui().tap(Point{50, 618});
  EXPECT_EQ(control->currentPage(), 1);
  EXPECT_EQ(changes, 3);
  // Setting a page in code clamps it to the last page and sends no ValueChanged.
  control->setCurrentPage(9);
  EXPECT_EQ(control->currentPage(), 3);
  // Already on the last page, a forward tap changes nothing and sends no event.
  ui().tap(Point{300, 618});  // already the last page
  EXPECT_EQ(changes, 3);
  control->setNumberOfPages(2);
  // Fewer pages clamp the current page to the new last one.
  EXPECT_EQ(control->currentPage(), 1);
  // Two dots span 23 points centred at 187.5, starting at 176; dot 1 is 7 + 9 = 16 further on.
  EXPECT_EQ(control->dotRect(1).x(), 187.5 - 11.5 + 16);
}

// --- Action sheet ------------------------------------------------------------------------------------------

struct SheetClicks : ui::ActionSheetDelegate {
  std::vector<int> clicks;
  // Records clicked indexes in order.
  void actionSheet_clickedButtonAtIndex(ui::ActionSheet&, int index) override { clicks.push_back(index); }
};

TEST_F(WidgetsTest, AnActionSheetNumbersDestructiveOthersThenCancelAndIsTappable) {
  // The arguments are title, cancel title, destructive title, then other titles.
  auto sheet = ui::ActionSheet::create("选择操作", "取消", "编辑便签", {"删除便签", "不再复习"});
  auto delegate = std::make_shared<SheetClicks>();
  sheet->setDelegate(delegate);
  EXPECT_EQ(sheet->numberOfButtons(), 4);
  // The destructive button comes first, the others next, and cancel last: 0, 1 to 2, then 3.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(2), "不再复习");
  sheet->showInView(*window().screenLayer());
  ui().advance(ui::ActionSheet::kSlideDuration);
  EXPECT_TRUE(ui().isShowing("选择操作"));
  EXPECT_EQ(sheet->panel()->frame().maxY(), 667);
  // The first other title is index 1; tapping it dismisses the sheet.
  EXPECT_TRUE(ui().tapText("删除便签"));
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_FALSE(ui().isShowing("编辑便签"));

  sheet->showInView(*window().screenLayer());
  ui().advance(ui::ActionSheet::kSlideDuration);
  // A tap on the dimmed area reports the cancel index, 3.
  ui().tap(Point{187, 100});  // the dimmed area cancels
  EXPECT_EQ(delegate->clicks, (std::vector<int>{1, 3}));

  auto untitled = ui::ActionSheet::create(std::nullopt, "Cancel", "Stop Upload", {});
  untitled->showInView(*window().screenLayer());
  ui().advance(ui::ActionSheet::kSlideDuration);
  EXPECT_TRUE(ui().tapText("Stop Upload"));  // no delegate: removed all the same
  EXPECT_FALSE(untitled->isVisible());
}

// --- Alert with text fields --------------------------------------------------------------------------------

struct LinkDialog : ui::AlertDelegate {
  std::vector<int> clicks;
  // Records the reported button index.
  void alertView_clickedButtonAtIndex(ui::Alert&, int index) override { clicks.push_back(index); }
  std::optional<bool> alertViewShouldEnableFirstOtherButton(ui::Alert& alert) override {
    // Enables the first other button only when the first field has text.
    return !alert.textFieldAtIndex(0)->text().empty();
  }
};

TEST_F(WidgetsTest, AnAlertWithTwoFieldsEnablesItsButtonOnlyWithAUrlAndEndsEditingWhenDismissed) {
  auto alert = ui::Alert::create("Insert", "", "Cancel", {"Insert"});
  // This style provides two fields; there is no index 2.
  alert->setAlertViewStyle(ui::AlertStyle::LoginAndPasswordInput);
  auto url = alert->textFieldAtIndex(0);
  auto name = alert->textFieldAtIndex(1);
  ASSERT_TRUE(url && name);
  EXPECT_EQ(alert->textFieldAtIndex(2), nullptr);
  // The second field starts secure; it is made plain to hold a link name.
  name->setSecureTextEntry(false);
  url->setPlaceholder("URL");
  name->setPlaceholder("Link Name");
  auto delegate = std::make_shared<LinkDialog>();
  alert->setDelegate(delegate);
  alert->show();
  ui().advance(0.25);
  // Showing the alert puts the first field in focus.
  EXPECT_TRUE(url->isFirstResponder());
  EXPECT_FALSE(alert->isButtonEnabledAtIndex(1));
  ui().tapText("Insert");  // the title is found first: the disabled button takes nothing
  EXPECT_TRUE(alert->isVisible());
  ui().typeText("http://example.com");
  // Typing into the first field asks the delegate again, which now enables the button.
  EXPECT_TRUE(alert->isButtonEnabledAtIndex(1));
  ui().tapTextField("Link Name");
  ui().typeText("example");
  // The box sits above the keyboard.
  alert->layoutIfNeeded();
  const Rect box = alert->textFieldAtIndex(1)->superview()->frame();
  // With the keyboard up, the alert's box is laid out so its bottom edge is no lower than the
  // keyboard's top.
  EXPECT_LE(box.maxY(), window().keyboard().frame().minY());
  // Dismissing reports the index, keeps both fields' text and ends editing, so the keyboard hides.
  alert->dismissWithClickedButtonIndex(1);
  EXPECT_EQ(delegate->clicks, (std::vector<int>{1}));
  EXPECT_EQ(url->text(), "http://example.com");
  EXPECT_EQ(name->text(), "example");
  EXPECT_FALSE(window().keyboard().isShown());
}

// --- Image cropper -----------------------------------------------------------------------------------------

struct CropReports : ui::ImageCropperDelegate {
  // Every finished image, in order.
  std::vector<graphics::ImagePtr> finished;
  int cancels = 0;
  void imageCropper_didFinished(ui::ImageCropperController&, graphics::ImagePtr image) override {
    finished.push_back(image);
  }
  void imageCropperDidCancel(ui::ImageCropperController&) override { ++cancels; }
};

// A 750 x 1000 photo: red left half, blue right half.
graphics::ImagePtr twoColourPhoto() {
  std::vector<uint32_t> pixels(750 * 1000);
  // With rows 750 wide, `i % 750` is the column: columns below 375 take the first colour, the rest
  // the second.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 750) < 375 ? 0xFFFF0000u : 0xFF0000FFu;
  return graphics::Image::fromPixels(750, 1000, std::move(pixels));
}

TEST_F(WidgetsTest, TheCropperMovesAndScalesItsFrameAndReportsThePixelsUnderIt) {
  auto reports = std::make_shared<CropReports>();
  auto cropper = std::make_shared<ui::ImageCropperController>(twoColourPhoto(), reports);
  window().setRootViewController(cropper);
  ui().runUntilIdle();
  // The photo fits 375 x 607 (the screen less the 60-point bar): 375 x 500, centred.
  const Rect photo = cropper->photoFrame();
  // 750 x 1000 scaled by one half is 375 x 500; centred in 607 high, y = (607 - 500) / 2 = 53.5.
  EXPECT_EQ(photo, Rect(0, 53.5, 375, 500));
  const Rect start = cropper->cropFrame();
  EXPECT_NEAR(start.width(), photo.width() * 0.8, 1e-9);

  // Dragged far right: it stops at the photo's right edge.
  ui().drag(start.center(), Point{start.center().x + 300, start.center().y});
  // The drag would move it 300 points, but the frame is clamped inside the photo.
  EXPECT_NEAR(cropper->cropFrame().maxX(), photo.maxX(), 1e-9);
  // Pinched to a quarter: it keeps its shape and centre.
  const Rect moved = cropper->cropFrame();
  ASSERT_TRUE(ui::deliverPinch(window(), moved.center(), 1.0, ui::PinchPhase::Began));
  ui::deliverPinch(window(), moved.center(), 0.25, ui::PinchPhase::Changed);
  ui::deliverPinch(window(), moved.center(), 0.25, ui::PinchPhase::Ended);
  const Rect small = cropper->cropFrame();
  // Scale 0.25 shrinks width and height about the centre.
  EXPECT_NEAR(small.width(), moved.width() / 4, 1e-9);
  EXPECT_NEAR(small.center().x, moved.center().x, 1e-9);
  // It lies in the blue half: the result is blue only, at the photo's own resolution.
  EXPECT_TRUE(ui().tapText("选取"));
  ASSERT_EQ(reports->finished.size(), 1u);
  const graphics::ImagePtr result = reports->finished.front();
  ASSERT_TRUE(result);
  // After the drag the 300-point frame spans 75 to 375 with centre 225; a quarter spans 187.5 to
  // 262.5, right of the photo's midline. 75 points at the photo's 2 pixels a point give 150
  // pixels, and 100 points give 200.
  EXPECT_EQ(result->width(), 150);
  EXPECT_EQ(result->height(), 200);
  EXPECT_EQ(result->pixelAt(0, 0), (graphics::Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(result->pixelAt(result->width() - 1, result->height() - 1), (graphics::Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(reports->cancels, 0);
}

// Without a photo, drags, pinches and the finish title report nothing; only the cancel title
// reports, and only once.
TEST_F(WidgetsTest, ACropperWithoutAPhotoOnlyEverReportsACancel) {
  auto reports = std::make_shared<CropReports>();
  auto cropper = std::make_shared<ui::ImageCropperController>(nullptr, reports);
  window().setRootViewController(cropper);
  ui().runUntilIdle();
  ui().drag(Point{187, 300}, Point{250, 350});
  ui::deliverPinch(window(), Point{187, 300}, 1, ui::PinchPhase::Began);
  ui::deliverPinch(window(), Point{187, 300}, 2, ui::PinchPhase::Ended);
  EXPECT_TRUE(ui().tapText("选取"));
  EXPECT_TRUE(ui().tapText("取消"));  // reported once only
  EXPECT_TRUE(reports->finished.empty());
  EXPECT_EQ(reports->cancels, 1);
}

}  // namespace
