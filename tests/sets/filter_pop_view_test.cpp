/*
 * Tests the subject filter pop-up: a grid of items whose badges count the current user's live sets
 * per subject, with a total first. Tapping an item that has sets posts kFilterNotification with
 * the item's name, shows its check image and closes the pop-up. A grey, zero-count item ignores
 * taps. The fixture records every posted name in `posted` and opens each pop-up over a plain view
 * controller, settling the UI so cells exist before they are read.
 */
#include "sets/filter_pop_view.h"

#include <gtest/gtest.h>

#include <any>

#include "plan/ui_color_util.h"
#include "sets_ui_fixture.h"

namespace {

class FilterPopViewTest : public setstest::SetsUiTest {
 protected:
  FilterPopViewTest() {
    // The token stays alive for the fixture's lifetime, so every post during a test is recorded.
    filterToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kFilterNotification, [this](const foundation::Notification& n) {
          // The pointer form of any_cast returns null instead of throwing on a type mismatch; the
          // placeholder then makes the comparison fail visibly.
          const auto* name = std::any_cast<std::string>(&n.object);
          posted.push_back(name ? *name : "<not a string>");
        });
    opener = std::make_shared<ui::ViewController>();
    showParent(opener);
  }

  std::shared_ptr<FilterPopView> show() {
    auto popup = FilterPopView::defaultPopupView();
    popup->setParentVC(opener);
    opener->presentPopupView(popup);
    settle();
    return popup;
  }

  std::shared_ptr<FiltercollectionViewCell> cell(FilterPopView& popup, int item) {
    // Null when the cell is not on screen or is of another type; callers assert on it.
    return std::dynamic_pointer_cast<FiltercollectionViewCell>(popup.collectionView()->cellForItemAtIndexPath({0, item}));
  }

  void tapItem(FilterPopView& popup, int item) {
    auto shown = cell(popup, item);
    // A fatal failure here returns only from this helper.
    ASSERT_TRUE(shown);
    ui().tap(*shown);
  }

  std::shared_ptr<ui::ViewController> opener;
  std::vector<std::string> posted;

 private:
  foundation::ObserverToken filterToken_;
};

TEST_F(FilterPopViewTest, BadgesCountTheUsersLiveSetsPerSubject) {
  storedSet("1", "古诗", "15", "语文");
  storedSet("2", "文言文", "5", "语文");
  storedSet("3", "函数", "16", "数学");
  // Deleted sets and another user's set are not counted: "全部" is 3 (sets 1 to 3), 语文 is 2, since
  // ids "15" and "5" both count there, 数学 is 1, and 物理 and 英语 are 0.
  storedSet("4", "删掉的数学", "16", "数学", /*deleted=*/true);
  storedSet("5", "只剩删掉的", "18", "物理", /*deleted=*/true);
  storedSet("6", "别人的", "17", "英语", false, "someone-else");
  auto popup = show();
  // Positioned a quarter of 667 down and half of 667 tall.
  EXPECT_EQ(popup->frame(), graphics::Rect(10, 667 / 4.0, 355, 667 / 2.0));
  EXPECT_EQ(popup->headView()->text(), "查看各科知识集");

  struct Expected {
    const char* name;
    const char* count;
  };
  const Expected expected[] = {{"全部", "3"}, {"语文", "2"}, {"数学", "1"}, {"英语", "0"}, {"物理", "0"}, {"化学", "0"},
                               {"生物", "0"}, {"历史", "0"}, {"地理", "0"}, {"政治", "0"}, {"其他", "0"}};
  for (int item = 0; item < FilterPopView::kItemCount; ++item) {
    SCOPED_TRACE(item);
    auto shown = cell(*popup, item);
    ASSERT_TRUE(shown) << "every item is on screen";
    EXPECT_EQ(shown->label()->text(), expected[item].name);
    EXPECT_EQ(shown->headimage()->title(ui::ControlStates::Normal), expected[item].count);
    // Zero-count badges are grey (#ececec); counted ones take the subject's colour.
    const bool counted = std::string(expected[item].count) != "0";
    EXPECT_EQ(shown->headimage()->backgroundColor(),
              counted ? UIColorUtil::colorwithCourseName(expected[item].name) : UIColorUtil::colorWithHexString("#ececec"));
    // The badge takes no touches, so taps reach the cell.
    EXPECT_FALSE(shown->headimage()->isUserInteractionEnabled());
  }
  // Five across: the sixth item starts the second row.
  const auto grid = popup->collectionView();
  EXPECT_EQ(grid->frameForItemAtIndexPath({0, 5}).x(), grid->frameForItemAtIndexPath({0, 0}).x());
  EXPECT_GT(grid->frameForItemAtIndexPath({0, 5}).y(), grid->frameForItemAtIndexPath({0, 4}).y());
}

TEST_F(FilterPopViewTest, AGreyItemCannotBeChosenEvenWhenOnlyDeletedSetsHadIt) {
  storedSet("1", "函数", "16", "数学");
  storedSet("5", "只剩删掉的", "18", "物理", /*deleted=*/true);
  auto popup = show();
  // Item 4 shows 0 because its only set is deleted, so the tap is ignored.
  tapItem(*popup, 4);  // 物理
  settle();
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(opener->popupView(), popup) << "the pop-up stays";
  EXPECT_EQ(cell(*popup, 4)->headimage()->currentImage(), nullptr);
}

TEST_F(FilterPopViewTest, AUserWithoutSetsCanChooseNothing) {
  auto popup = show();
  for (int item = 0; item < FilterPopView::kItemCount; ++item) {
    // With no sets even the "全部" total is 0, so every tap below is ignored.
    EXPECT_EQ(cell(*popup, item)->headimage()->title(ui::ControlStates::Normal), "0");
    tapItem(*popup, item);
  }
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(opener->popupView(), popup);
}

TEST_F(FilterPopViewTest, ChoosingAnItemPostsItsNameShowsItsCheckAndCloses) {
  storedSet("1", "单词", "17", "英语");
  struct Case {
    int item;
    const char* name;
    const char* image;
  };
  for (const Case& c : {Case{3, "英语", "filter3_checked"}, Case{0, "全部", "filter0_checked"}}) {
    SCOPED_TRACE(c.name);
    posted.clear();
    auto popup = show();
    // Each item's check image name is held in this array at the item's index.
    EXPECT_EQ(popup->filterChcekedArray()[size_t(c.item)], c.image);
    tapItem(*popup, c.item);
    EXPECT_EQ(posted, std::vector<std::string>{c.name});
    EXPECT_EQ(cell(*popup, c.item)->headimage()->currentImage(), graphics::bundleImage(c.image));
    // The badge colour is cleared while the check image shows.
    EXPECT_EQ(cell(*popup, c.item)->headimage()->backgroundColor(), std::nullopt);
    settle();
    EXPECT_EQ(opener->popupView(), nullptr);
  }
}

}  // namespace
