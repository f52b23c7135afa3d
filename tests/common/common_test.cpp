/*
 * Drives the shared alert and button helpers through the UI test driver. AlertBlcok is built with
 * a callback that receives the index of the tapped button: the cancel title is index 0 and the
 * other title index 1. The alert tests show it, tap a title by its text, then check the reported
 * index and that the alert has left the screen. The last test binds two blocks to one button's
 * TouchUpInside event and expects the later block alone to run, both on a real tap and through
 * callActionBlock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/alert_blcok.h"
#include "common/ui_button_block.h"
#include "support/ui_driver.h"

namespace {

class CommonUiTest : public testsupport::UiTest {};

TEST_F(CommonUiTest, AlertBlcokReportsTheTappedIndex) {
  std::vector<int> indexes;
  for (const char* title : {"取消", "确定"}) {
    auto alert = AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
        "每日最大复习上限", "语文       30条\n\n设置将于明日开始生效!", "取消", "确定",
        [&](int index) { indexes.push_back(index); });
    alert->show();
    ASSERT_TRUE(ui().tapText(title));
    EXPECT_FALSE(ui().isShowing("每日最大复习上限"));
  }
  EXPECT_EQ(indexes, (std::vector<int>{0, 1}));
}

TEST_F(CommonUiTest, AlertBlcokWithoutAnOtherTitleHasOnlyTheCancelButton) {
  int reported = -1;
  auto alert = AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
      "提示", "帐号在别的手机登录,您被强制退出!", "确定", std::nullopt, [&](int index) { reported = index; });
  EXPECT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
  alert->show();
  ASSERT_TRUE(ui().tapText("确定"));
  EXPECT_EQ(reported, 0);
}

TEST_F(CommonUiTest, AlertBlcokStaysAliveWhileShownWithoutOtherOwners) {
  int reported = -1;
  // The returned pointer is dropped at once, yet the tap still reports index 0, so the shown alert
  // keeps itself alive until it is dismissed.
  AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
      "提示", "", "确定", std::nullopt, [&](int index) { reported = index; })
      ->show();
  ASSERT_TRUE(ui().tapText("确定"));
  EXPECT_EQ(reported, 0);
}

TEST_F(CommonUiTest, ASecondBlockOnAButtonReplacesTheFirst) {
  auto button = ui::Button::create(graphics::Rect(0, 0, 100, 100));
  window().screenLayer()->addSubview(button);
  std::vector<int> runs;
  handleControlEvent_withBlock(*button, ui::ControlEvent::TouchUpInside, [&] { runs.push_back(1); });
  handleControlEvent_withBlock(*button, ui::ControlEvent::TouchUpInside, [&] { runs.push_back(2); });
  ui().tap(*button);
  EXPECT_EQ(runs, std::vector<int>{2});
  callActionBlock(*button);
  EXPECT_EQ(runs, (std::vector<int>{2, 2}));
}

}  // namespace
