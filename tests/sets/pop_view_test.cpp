/*
 * Tests for two set-choice popups, PopView and ReviewPopView, each presented over a parent screen
 * that records the messages it gets. The fixture files five sets, and a correct list shows only
 * three of them. The checks cover the list's rows and icons, which messages reach the parent and
 * in what order, and whether the popup closes. They also cover the proposal mode that
 * setIsOut/setOutDic turns on, the "选择其他" switch back to the list, and the create path through
 * CreatSetVC for a user with no sets.
 */
#include "sets/pop_view.h"

#include <gtest/gtest.h>

#include "sets/creat_set_vc.h"
#include "sets_ui_fixture.h"

namespace {

using setstest::Message;
using setstest::ParentScreen;

class PopViewTest : public setstest::SetsUiTest {
 protected:
  // Set 101 is deleted and 102 belongs to "someone-else", so neither should be listed. Set 104's
  // course "天文" has no "天文_cell" bundle image, which covers the icon-less cell.
  PopViewTest() {
    storedSet("100", "古诗词", "5", "语文");
    storedSet("101", "已删除的集", "6", "数学", /*deleted=*/true);
    storedSet("102", "他人的集", "7", "英语", false, "someone-else");
    storedSet("103", "力学", "18", "物理");
    storedSet("104", "没有图标", "999", "天文");
  }

  // Sets the parent before presenting, then settles so the popup's appearance transition has ended
  // before the test looks at it.
  template <class Popup>
  std::shared_ptr<Popup> show(ui::ViewController& parent) {
    auto popup = Popup::defaultPopupView();
    popup->setParentVC(parent.shared_from_this());
    parent.presentPopupView(popup);
    settle();
    return popup;
  }

  // Scrolls each row into view and drains the run loop before asking for its cell. A row that
  // gives no PopSetCell reads as "?", so it fails the comparison instead of dereferencing null.
  std::vector<std::string> rowTexts(ui::TableView& table) {
    std::vector<std::string> texts;
    for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
      table.scrollToRowAtIndexPath({0, row}, ui::ScrollPosition::None, false);
      runUntilIdle();
      auto cell = std::dynamic_pointer_cast<PopSetCell>(table.cellForRowAtIndexPath({0, row}));
      texts.push_back(cell ? cell->nameLabel()->text() : "?");
    }
    return texts;
  }

  // Does not scroll first; it gives null when the row has no PopSetCell.
  std::shared_ptr<PopSetCell> cell(ui::TableView& table, int row) {
    return std::dynamic_pointer_cast<PopSetCell>(table.cellForRowAtIndexPath({0, row}));
  }
};

TEST_F(PopViewTest, ListsOnlyTheUsersLiveSetsWithTheirSubjectIcons) {
  auto parent = showRecordingParent();
  auto popup = show<PopView>(*parent);
  // Frame worked out: x 30, y 667 / 4 = 166.75, width 375 - 60 = 315, height 667 / 2 = 333.5.
  EXPECT_EQ(popup->frame(), graphics::Rect(30, 667 / 4.0, 375 - 60, 667 / 2.0));
  EXPECT_EQ(popup->headView()->text(), "选择知识集");
  // Only the logged-in user's live sets appear (100, 103, 104), in the order they were filed.
  EXPECT_EQ(rowTexts(*popup->mainTable()), (std::vector<std::string>{"古诗词", "力学", "没有图标"}));
  EXPECT_EQ(cell(*popup->mainTable(), 0)->iconView()->image(), graphics::bundleImage("语文_cell"));
  EXPECT_EQ(cell(*popup->mainTable(), 1)->iconView()->image(), graphics::bundleImage("物理_cell"));
  // Course "天文" has no bundle image, so the icon stays null instead of falling back to another
  // image.
  EXPECT_EQ(cell(*popup->mainTable(), 2)->iconView()->image(), nullptr) << "no bundle image 天文_cell";
  EXPECT_TRUE(ui().isShowing("创建知识集"));
}

TEST_F(PopViewTest, ChoosingASetSendsOnlyChangetitleAndCloses) {
  auto parent = showRecordingParent();
  auto popup = show<PopView>(*parent);
  // Row 1 is "力学" (set 103); a plain PopView sends changetitleAction alone, with no makeSure.
  ASSERT_TRUE(ui().tapRow(*popup->mainTable(), {0, 1}));
  ASSERT_EQ(parent->messages.size(), 1u);
  EXPECT_EQ(parent->messages[0].name, "changetitleAction");
  EXPECT_EQ(parent->messages[0].set->native_set_id, "103");
  settle();
  EXPECT_EQ(parent->popupView(), nullptr);
  EXPECT_FALSE(ui().isShowing("力学"));
}

// A bare ViewController that is not a SetChoiceDelegate; both popups must still close when
// confirmed or tapped.
TEST_F(PopViewTest, AParentThatAnswersNothingStillSeesThePopupClose) {
  auto parent = std::make_shared<ui::ViewController>();
  showParent(parent);
  auto popup = show<ReviewPopView>(*parent);
  popup->setIsOut(true);
  popup->setOutDic({"导入的集", "7"});
  ASSERT_TRUE(ui().tapText("确定"));
  settle();
  EXPECT_EQ(parent->popupView(), nullptr);

  auto list = show<PopView>(*parent);
  ASSERT_TRUE(ui().tapRow(*list->mainTable(), {0, 0}));
  settle();
  EXPECT_EQ(parent->popupView(), nullptr);
}

// The second account owns no sets, so the list starts empty and the create button is the only way
// on.
TEST_F(PopViewTest, AUserWithoutSetsSeesAnEmptyListAndCanStillCreateOne) {
  logOut();
  account_ = login("second@example.com");
  auto parent = showRecordingParent();
  auto popup = show<PopView>(*parent);
  EXPECT_EQ(popup->mainTable()->numberOfRowsInSection(0), 0);

  ASSERT_TRUE(ui().tapText("创建知识集"));
  settle();
  EXPECT_EQ(parent->popupView(), nullptr);
  auto editor = std::dynamic_pointer_cast<CreatSetVC>(navigation->topViewController());
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->isRevise());
  EXPECT_FALSE(editor->isPresentVC());
  EXPECT_EQ(editor->title(), "添加知识集");

  ASSERT_TRUE(ui().tapTextField("知识集标题"));
  ui().typeText("新的集");
  // Subject button 2 is the one whose course_id the parent then receives as "17".
  ui().tap(*editor->subjectButton(2));
  ui().tap(*editor->rightButton());
  settle();
  // Saving pops the editor and sends changetitleAction with the new set, then makeSure with its
  // course.
  EXPECT_EQ(navigation->topViewController(), parent) << "the editor pops";
  ASSERT_EQ(parent->messages.size(), 2u);
  EXPECT_EQ(parent->messages[0].name, "changetitleAction");
  EXPECT_EQ(parent->messages[0].set->set_name, "新的集");
  EXPECT_EQ(parent->messages[1].name, "makeSure");
  EXPECT_EQ(parent->messages[1].course_id, "17");

  // The new set is stored for this user, so a fresh popup lists it.
  auto again = show<PopView>(*parent);
  EXPECT_EQ(rowTexts(*again->mainTable()), (std::vector<std::string>{"新的集"}));
}

// The proposal row exists without any stored set; switching to the list then shows zero rows and
// sends no message.
TEST_F(PopViewTest, TheImportPopupsListIsEmptyForAUserWithoutSets) {
  logOut();
  account_ = login("second@example.com");
  auto parent = showRecordingParent();
  auto popup = show<ReviewPopView>(*parent);
  popup->setIsOut(true);
  popup->setOutDic({"导入的集", "7"});
  EXPECT_EQ(popup->mainTable()->numberOfRowsInSection(0), 1) << "the proposal needs no set";
  ASSERT_TRUE(ui().tapText("选择其他"));
  EXPECT_EQ(popup->mainTable()->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(ui().isShowing("创建知识集"));
  EXPECT_TRUE(parent->messages.empty());
}

// Runs twice, once confirming by tapping the proposal row and once by the "确定" button. Both must
// send the same single makeSure.
TEST_F(PopViewTest, TheProposalIsConfirmedByItsRowOrByTheButtonWithoutAnySet) {
  for (const bool byRow : {true, false}) {
    SCOPED_TRACE(byRow ? "row" : "button");
    auto parent = showRecordingParent();
    auto popup = show<ReviewPopView>(*parent);
    EXPECT_EQ(popup->headView()->text(), "选择知识集");
    popup->setIsOut(true);
    popup->setOutDic({"牛顿定律", "398"});
    // The header changes only after the run loop drains following setOutDic.
    runUntilIdle();
    EXPECT_EQ(popup->headView()->text(), "是否选择下面的知识集");
    EXPECT_EQ(rowTexts(*popup->mainTable()), (std::vector<std::string>{"牛顿定律"}));
    EXPECT_EQ(cell(*popup->mainTable(), 0)->iconView()->image(), graphics::bundleImage("物理_cell"));
    EXPECT_TRUE(popup->footView()->isHidden());

    if (byRow) {
      ASSERT_TRUE(ui().tapRow(*popup->mainTable(), {0, 0}));
    } else {
      ASSERT_TRUE(ui().tapText("确定"));
    }
    ASSERT_EQ(parent->messages.size(), 1u);
    EXPECT_EQ(parent->messages[0].name, "makeSure");
    EXPECT_EQ(parent->messages[0].setName, "牛顿定律");
    EXPECT_EQ(parent->messages[0].course_id, "398");
    settle();
    EXPECT_EQ(parent->popupView(), nullptr);
  }
}

// "选择其他" clears isOut and shows the list with footView instead of footView1/footView2. Picking row
// 0 (set 100, course "5") sends changetitleAction first, then makeSure with that set's name and
// course.
TEST_F(PopViewTest, ChoosingAnotherSetSendsTheSetThenItsNameAndCourse) {
  auto parent = showRecordingParent();
  auto popup = show<ReviewPopView>(*parent);
  popup->setIsOut(true);
  popup->setOutDic({"牛顿定律", "398"});
  ASSERT_TRUE(ui().tapText("选择其他"));
  EXPECT_FALSE(popup->isOut());
  EXPECT_EQ(popup->headView()->text(), "请选择知识集");
  EXPECT_TRUE(popup->footView1()->isHidden());
  EXPECT_TRUE(popup->footView2()->isHidden());
  EXPECT_FALSE(popup->footView()->isHidden());
  EXPECT_EQ(rowTexts(*popup->mainTable()), (std::vector<std::string>{"古诗词", "力学", "没有图标"}));

  ASSERT_TRUE(ui().tapRow(*popup->mainTable(), {0, 0}));
  ASSERT_EQ(parent->messages.size(), 2u);
  EXPECT_EQ(parent->messages[0].name, "changetitleAction");
  EXPECT_EQ(parent->messages[0].set->native_set_id, "100");
  EXPECT_EQ(parent->messages[1].name, "makeSure");
  EXPECT_EQ(parent->messages[1].setName, "古诗词");
  EXPECT_EQ(parent->messages[1].course_id, "5");
  settle();
  EXPECT_EQ(parent->popupView(), nullptr);
}

// The parent records makeSure only when its flag is set, so changetitleAction is the single
// message that arrives.
TEST_F(PopViewTest, AParentAnsweringOnlyChangetitleGetsOnlyThat) {
  auto parent = showRecordingParent(/*answersChangetitle=*/true, /*answersMakeSure=*/false);
  auto popup = show<ReviewPopView>(*parent);
  ASSERT_TRUE(ui().tapText("选择其他"));
  ASSERT_TRUE(ui().tapRow(*popup->mainTable(), {0, 1}));
  ASSERT_EQ(parent->messages.size(), 1u);
  EXPECT_EQ(parent->messages[0].name, "changetitleAction");
}

}  // namespace
