/*
 * Exercises controls with a fixed-metrics text measurer installed for each test, so text sizes are
 * exact. It covers button titles per state and content layout, label sizing, wrapping and
 * attributed text, bundle image lookup, the view shaker, the progress ring's timed animation and
 * the ripple button.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/text_measurer.h"
#include "platform/ui/button.h"
#include "platform/ui/circular_progress_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/ripple_button.h"
#include "platform/ui/view_shaker.h"
#include "support/ui_driver.h"

namespace {

using graphics::Rect;
using graphics::Size;
namespace states = ui::ControlStates;

class ControlsTest : public testsupport::UiTest {
 protected:
  graphics::ScopedTextMeasurer fixed{std::make_shared<graphics::FixedMetricsTextMeasurer>()};
};

struct StateCase {
  bool highlighted;
  bool selected;
  const char* expected;
};

TEST_F(ControlsTest, ButtonValuesFallBackFromTheExactStateToSelectedToNormal) {
  auto button = ui::Button::create(Rect(0, 0, 45, 45));
  button->setTitle("hidden");
  button->setTitle("pressed", states::Highlighted);
  button->setTitle("shown", states::Selected);
  const StateCase cases[] = {
      {false, false, "hidden"}, {true, false, "pressed"}, {false, true, "shown"}, {true, true, "shown"}};
  for (const StateCase& c : cases) {
    button->setHighlighted(c.highlighted);
    button->setSelected(c.selected);
    EXPECT_EQ(button->currentTitle(), c.expected) << c.highlighted << c.selected;
    EXPECT_EQ(button->titleLabel()->text(), c.expected);
  }
  button->setTitle("both", states::Highlighted | states::Selected);
  EXPECT_EQ(button->currentTitle(), "both");
}

TEST_F(ControlsTest, ButtonCentresImageAndTitleWithinItsInsets) {
  auto button = ui::Button::create(Rect(0, 0, 200, 50));
  button->setImage(graphics::Image::filled(20, 20, graphics::Color::black()));
  button->setTitle("abcd");  // 4 ASCII characters at 15 points: 30 wide, 18 high
  button->layoutIfNeeded();
  // Image 20 and title 30 make 50, which centred in 200 starts at x 75, putting the title at 95;
  // vertically the offsets are (50 − 20) / 2 = 15 and (50 − 18) / 2 = 16.
  EXPECT_EQ(button->imageView()->frame(), Rect(75, 15, 20, 20));
  EXPECT_EQ(button->titleLabel()->frame(), Rect(95, 16, 30, 18));

  button->setContentHorizontalAlignment(ui::HorizontalAlignment::Left);
  button->setContentEdgeInsets({0, 10, 0, 0});
  button->layoutIfNeeded();
  EXPECT_EQ(button->imageView()->frame().x(), 10);
  // The fitting size counts the 10-point left inset, 10 + 20 + 30 = 60 wide, and takes the taller
  // of 20 and 18 as its height.
  EXPECT_EQ(button->sizeThatFits({}), (Size{60, 20}));
}

TEST_F(ControlsTest, LabelSizeFollowsItsLinesAndWrapping) {
  auto label = ui::Label::create(Rect(0, 0, 100, 20));
  label->setFont(graphics::Font::systemFont(10));
  label->setText("经过本次复习,以下知识");  // 10 wide characters and one narrow: 105 points
  EXPECT_EQ(label->sizeThatFits({100, 0}), (Size{105, 12}));  // one line: as wide as it needs
  label->setNumberOfLines(0);
  // At 100 points the first line holds nine wide characters and the narrow one, 95 points, and the
  // rest wraps, giving 2 × 12 = 24 high.
  EXPECT_EQ(label->sizeThatFits({100, 0}), (Size{95, 24}));   // wraps at the width
  label->setLineBreakMode(graphics::LineBreakMode::CharWrap);
  label->sizeToFit();
  EXPECT_EQ(label->frame(), Rect(0, 0, 95, 24));
}

TEST_F(ControlsTest, AttributedTextReplacesThePlainTextAndBack) {
  auto label = ui::Label::create();
  graphics::AttributedText text;
  text.runs = {{"总计添加", graphics::Font::systemFont(14), graphics::Color::black()},
               {"12", graphics::Font::systemFont(14), graphics::Color{0.1, 0.74, 0.53, 1}},
               {"条内容", graphics::Font::systemFont(14), graphics::Color::black()}};
  label->setAttributedText(text);
  EXPECT_EQ(label->text(), "总计添加12条内容");
  // Seven wide characters at 14 and two digits at 7 give 98 + 14 = 112; the height, 1.2 × 14 =
  // 16.8, comes out as 17.
  EXPECT_EQ(label->sizeThatFits({}), (Size{112, 17}));
  label->setText("暂时没有复习数据");
  // Plain text drops the attributed text.
  EXPECT_FALSE(label->attributedText());
}

TEST_F(ControlsTest, AMissingBundleImageShowsNothing) {
  auto view = ui::ImageView::create(Rect(0, 0, 40, 40));
  view->setImageNamed("back");
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->bundleName(), "back");
  view->setImageNamed("no_such_subject_cell");
  EXPECT_EQ(view->image(), nullptr);
  view->setImageNamed("../etc/passwd");
  // An unknown name and a name stepping into a parent folder both leave no image.
  EXPECT_EQ(view->image(), nullptr);
}

TEST_F(ControlsTest, ShakerSwingsTheViewsAndEndsWhereTheyStood) {
  auto field = ui::View::create(Rect(0, 0, 100, 40));
  bool ended = false;
  ui::ViewShaker shaker({field});
  shaker.shake(0.6, [&] { ended = true; });
  ui().advance(0.1);
  EXPECT_NE(field->transform(), graphics::AffineTransform::identity());
  ui().advance(0.49);
  EXPECT_FALSE(ended);
  ui().advance(0.02);
  // The 0.6 s shake has not ended at 0.59 s but has at 0.61 s, with the transform back at
  // identity.
  EXPECT_TRUE(ended);
  EXPECT_EQ(field->transform(), graphics::AffineTransform::identity());
}

TEST_F(ControlsTest, ProgressRingAnimatesToItsTargetOnTheClock) {
  auto ring = ui::CircularProgressView::create(Rect(0, 0, 50, 50));
  ring->setProgress(0.8, 1.0);
  EXPECT_EQ(ring->progress(), 0.8);
  // The model reads 0.8 at once while the presentation goes there over 1 s, reaching 0.4 at the
  // half.
  ui().advance(0.5);
  EXPECT_NEAR(ring->presentedProgress(), 0.4, 1e-9);
  ui().advance(0.5);
  EXPECT_EQ(ring->presentedProgress(), 0.8);
  // 2 is held to 1, and without a duration it shows at once.
  ring->setProgress(2);
  EXPECT_EQ(ring->presentedProgress(), 1);
}

TEST_F(ControlsTest, RippleButtonRipplesAndStillActs) {
  auto button = ui::RippleButton::create(Rect(100, 100, 70, 70));
  button->setRippleColor(graphics::Color{1, 0, 0, 0.5});
  window().screenLayer()->addSubview(button);
  int taps = 0;
  button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
  // A tap fires the action and adds one ripple subview in the ripple colour, which is gone after
  // kRippleDuration; with ripples off, a tap adds none.
  const size_t plain = button->subviews().size();
  ui().tap(*button);
  EXPECT_EQ(taps, 1);
  ASSERT_EQ(button->subviews().size(), plain + 1);
  EXPECT_EQ(button->subviews().back()->backgroundColor(), (graphics::Color{1, 0, 0, 0.5}));
  ui().advance(ui::RippleButton::kRippleDuration);
  EXPECT_EQ(button->subviews().size(), plain);

  button->setRippleEnabled(false);
  ui().tap(*button);
  EXPECT_EQ(button->subviews().size(), plain);
}

}  // namespace
