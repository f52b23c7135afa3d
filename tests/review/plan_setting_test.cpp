/*
 * Tests the plan-setting screen, which has one row per subject with limit buttons tagged 1 to 5,
 * and an alert that confirms the chosen daily limits. The fixture seeds 40 notes of 数学 and 12 of
 * 物理, builds today's lists, and pushes the screen onto a navigation controller. Tests tap through
 * ui(), fetch a row's cell after scrolling it into view, and read saved limits only after
 * reopening the store. A pending choice stays in the cells until 确定 is tapped, and a saved limit
 * shapes the next day's list, not the one already built.
 */
#include "review/plan_setting_vc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "plan/review_manager.h"
#include "plan/ui_color_util.h"
#include "platform/store/store.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "review_ui_fixture.h"

namespace {

using testsupport::NoteFields;

class PlanSettingTest : public reviewtest::ReviewUiTest {
 protected:
  PlanSettingTest() {
    addMemos(40, NoteFields{.course_name = "数学"});
    addMemos(12, NoteFields{.course_name = "物理"});
    ReviewManager::defaultValue();  // today's lists: 30 of 数学, 12 of 物理
    // The bare root controller under the screen gives the back button something to pop to, so
    // after a pop the stack holds one controller again.
    navigation = ui::NavigationController::create(std::make_shared<ui::ViewController>());
    window().setRootViewController(navigation);
  }

  std::shared_ptr<PlanSettingVC> open() {
    auto screen = PlanSettingVC::create();
    navigation->pushViewController(screen, false);
    runUntilIdle();
    return screen;
  }

  // The cell of the subject's row, scrolled into view.
  std::shared_ptr<PlanSettingCell> cellOf(PlanSettingVC& screen, const std::string& name) {
    for (size_t i = 0; i < screen.array().size(); ++i) {
      // A plan with no name reads as an empty name and so never matches. When no row matches, the
      // helper returns nullptr.
      if (screen.array()[i]->plan->name.value_or("") != name) continue;
      const ui::IndexPath path{0, int(i)};
      // Scrolling the row to the top and running until idle lets the table lay out that row's cell
      // before it is fetched.
      screen.mainTable()->scrollToRowAtIndexPath(path, ui::ScrollPosition::Top, false);
      runUntilIdle();
      return std::static_pointer_cast<PlanSettingCell>(screen.mainTable()->cellForRowAtIndexPath(path));
    }
    return nullptr;
  }

  int64_t storedLimit(const std::string& name) {
    // Reopening the store makes the read come from what was saved, not from objects still held in
    // memory. A result of -1 means no plan has that name.
    reopenStore();
    auto plan = store::mainContext().findFirst<ReviewPlain>("user_id == %@ AND name == %@", {kUser, name});
    return plan ? int64_t(plan->maxCount) : -1;
  }

  int selectedTag(PlanSettingCell& cell) {
    // Returns the lowest selected tag, or 0 when no button is selected.
    for (int tag = 1; tag <= 5; ++tag) {
      if (cell.button(tag)->isSelected()) return tag;
    }
    return 0;
  }

  void confirmWith(const std::string& title) {
    ASSERT_TRUE(ui().tapText(title));
    runUntilIdle();
  }

  std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(PlanSettingTest, TheDescriptionCountsTodaysListAndThePendingLimit) {
  {
    auto plan = store::mainContext().findFirst<ReviewPlain>("name == %@", {"化学"});
    plan->memos = "ab#cd##x";  // only pieces shorter than 3 characters
    store::mainContext().saveIntoParent();
  }
  auto screen = open();
  EXPECT_EQ(cellOf(*screen, "化学")->descLabel()->text(), "暂时没有复习数据");
  EXPECT_EQ(cellOf(*screen, "生物")->descLabel()->text(), "暂时没有复习数据") << "an empty list";

  auto physics = cellOf(*screen, "物理");
  EXPECT_EQ(physics->titleLabel()->text(), "物理每日复习上限:");
  // 36 is three times the 12 notes of 物理.
  EXPECT_EQ(physics->descLabel()->text(), "总计添加12条内容,需要至少36次复习");
  const auto& runs = physics->descLabel()->attributedText()->runs;
  // The five runs are text, the note count, text, the review count and text. Only the two numbers
  // are green.
  ASSERT_EQ(runs.size(), 5u);
  const graphics::Color green = UIColorUtil::colorWithHexString("#1abc87");
  EXPECT_EQ(runs[1].text, "12");
  EXPECT_EQ(runs[1].color, green);
  EXPECT_EQ(runs[3].text, "36");
  EXPECT_EQ(runs[3].color, green);
  EXPECT_NE(runs[0].color, green);

  // Tag 1 stands for no reviews, so the description switches to the no-arrangement text at once,
  // before any confirmation.
  ui().tap(*physics->button(1));
  EXPECT_EQ(physics->descLabel()->text(), "总计添加12条内容,不做复习安排！");
  EXPECT_EQ(selectedTag(*physics), 1);
  EXPECT_EQ(physics->buttonLabel(1)->textColor(), green);
  EXPECT_EQ(physics->buttonLabel(2)->textColor(), UIColorUtil::colorWithHexString("#565656"));
}

TEST_F(PlanSettingTest, ALimitLeftWithTheBackButtonIsNotStored) {
  auto screen = open();
  auto math = cellOf(*screen, "数学");
  EXPECT_EQ(selectedTag(*math), 2) << "30条, the stored limit";
  ui().tap(*math->button(4));
  // These tests map tag 1 to 0, tag 2 to 30, tag 3 to 60 and tag 4 to 120 notes a day, as the
  // alert and the stored values show.
  EXPECT_EQ(selectedTag(*math), 4);
  // The back item pops the screen without asking. Advancing by the transition duration lets the
  // pop finish.
  ui().tap(*screen->leftBarView());
  ui().advance(ui::kTransitionDuration);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  EXPECT_EQ(storedLimit("数学"), 30);

  // A new screen starts from the stored limit, so the pending choice left behind is gone.
  auto again = open();
  auto shown = cellOf(*again, "数学");
  ASSERT_TRUE(shown);
  EXPECT_EQ(selectedTag(*shown), 2);
}

TEST_F(PlanSettingTest, CancellingTheConfirmationKeepsThePendingLimitOnScreenOnly) {
  auto screen = open();
  ui().tap(*cellOf(*screen, "数学")->button(4));
  // The right bar item asks for confirmation in an alert that lists each subject's pending limit,
  // with 物理 still at 30.
  ui().tap(*screen->rightBarView());
  auto alert = ui().findOfType<ui::Alert>();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "每日最大复习上限");
  EXPECT_NE(alert->message().find("数学       120条\n"), std::string::npos);
  EXPECT_NE(alert->message().find("物理       30条\n"), std::string::npos);
  EXPECT_TRUE(alert->message().ends_with("\n\n设置将于明日开始生效!"));
  confirmWith("取消");
  EXPECT_FALSE(ui().findOfType<ui::Alert>());
  EXPECT_EQ(selectedTag(*cellOf(*screen, "数学")), 4);
  EXPECT_EQ(storedLimit("数学"), 30);
}

TEST_F(PlanSettingTest, AConfirmedLimitIsStoredAndShapesTomorrowsListNotTodays) {
  auto screen = open();
  ui().tap(*cellOf(*screen, "数学")->button(3));  // 60条
  ui().tap(*cellOf(*screen, "物理")->button(1));  // 0条
  ui().tap(*screen->rightBarView());
  confirmWith("确定");
  EXPECT_EQ(navigation->topViewController(), screen) << "the screen stays open";
  EXPECT_EQ(storedLimit("数学"), 60);
  EXPECT_EQ(storedLimit("物理"), 0);
  EXPECT_EQ(storedLimit("化学"), 30);

  // Today's lists were built in the constructor, so they keep their 30 and 12 notes under the new
  // limits.
  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学").size(), 30u);
  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byCourseName_Today("物理").size(), 12u);
  advance(std::chrono::hours(14));  // 2026-03-11 00:00 local time
  // On the next day 数学 lists all 40 of its notes, which is under its limit of 60, while 物理's limit
  // of 0 lists none.
  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学").size(), 40u);
  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byCourseName_Today("物理").size(), 0u);
}

TEST_F(PlanSettingTest, TheHeaderNamesTheProductAsMolanThroughout) {
  auto screen = open();
  EXPECT_EQ(screen->title(), "复习计划");
  auto header = screen->mainTable()->tableHeaderView();
  ASSERT_TRUE(header);
  ASSERT_EQ(header->subviews().size(), 1u);
  const std::string text = header->subviews()[0]->displayedText();
  size_t count = 0;
  // Each search restarts one byte past the last hit, so overlapping hits would also be counted.
  for (size_t at = text.find("墨岚"); at != std::string::npos; at = text.find("墨岚", at + 1)) ++count;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(screen->array().size(), 10u);
  EXPECT_EQ(screen->mainTable()->rectForRowAtIndexPath({0, 1}).height(), 190);
  EXPECT_TRUE(ui().isShowing("物理每日复习上限:") || ui().isShowing("数学每日复习上限:"));
}

}  // namespace
