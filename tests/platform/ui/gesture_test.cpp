/*
 * Each test drives touches and the clock through the harness's ui() driver against a 200 by 200
 * target view placed at (50, 100) on the window's screen layer. It then checks what pan, tap and
 * long-press recognisers and a button report. Each recogniser callback captures local state by
 * reference and appends the state or measurement it sees, and the assertions compare the whole
 * recorded sequence once the touches are over. Pan cases cover the slop before Began, translation
 * in a rotated view, velocity over a time window and cancellation. The others cover tap and
 * long-press failure on movement and up-inside versus up-outside button events.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "support/ui_driver.h"

namespace {

using graphics::Point;
using graphics::Rect;
using State = ui::GestureRecognizer::State;

// One callback call: the state and the translation measured in the target's own coordinates.
struct PanStep {
  State state;
  Point translation;
};

class GestureTest : public testsupport::UiTest {
 protected:
  void SetUp() override {
    target = ui::View::create(Rect(50, 100, 200, 200));
    window().screenLayer()->addSubview(target);
  }
  ui::ViewPtr target;
};

TEST_F(GestureTest, PanReportsBeganChangedAndEndedWithTheWholeMovement) {
  std::vector<PanStep> steps;
  target->addGestureRecognizer(ui::PanGesture::create(
      [&](ui::PanGesture& pan) { steps.push_back({pan.state(), pan.translationInView(target.get())}); }));

  ui().touchDown(Point{100, 150});
  // Translations are measured from the touch-down point, so the later steps are (112-100, 0),
  // (160-100, 170-150) and, at the lift, (170-100, 180-150).
  ui().touchMove(Point{104, 150});  // inside the slop: nothing yet
  EXPECT_TRUE(steps.empty());
  ui().touchMove(Point{112, 150});
  ui().touchMove(Point{160, 170});
  ui().touchUp(Point{170, 180});

  // Only three calls: the move inside the slop reports nothing, and the lift's own movement is
  // counted in Ended.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].state, State::Began);
  EXPECT_EQ(steps[0].translation, (Point{12, 0}));
  EXPECT_EQ(steps[1].state, State::Changed);
  EXPECT_EQ(steps[1].translation, (Point{60, 20}));
  EXPECT_EQ(steps[2].state, State::Ended);
  EXPECT_EQ(steps[2].translation, (Point{70, 30}));
}

TEST_F(GestureTest, PanTranslationIsMeasuredInTheRotatedViewsOwnAxes) {
  // After a quarter turn, a drag of +30 along the window's x appears as -30 along the view's y.
  target->setTransform(graphics::AffineTransform::rotation(std::numbers::pi / 2));
  Point last;
  target->addGestureRecognizer(
      ui::PanGesture::create([&](ui::PanGesture& pan) { last = pan.translationInView(target.get()); }));
  const Point c = ui().centerOf(*target);
  ui().drag(c, Point{c.x + 30, c.y});
  // The rotation by pi/2 is not exact in floating point, so the checks allow a tiny error.
  EXPECT_NEAR(last.x, 0, 1e-9);
  EXPECT_NEAR(last.y, -30, 1e-9);
}

TEST_F(GestureTest, PanVelocityIsTheSpeedOverTheLastTenthOfASecondOfMovesAndSurvivesTheLift) {
  std::vector<Point> velocities;
  target->addGestureRecognizer(
      ui::PanGesture::create([&](ui::PanGesture& pan) { velocities.push_back(pan.velocityInView(nullptr)); }));
  ui().touchDown(Point{100, 150});
  ui().advance(0.1);
  ui().touchMove(Point{120, 150});  // 20 points in 0.1 s: begins
  ui().advance(0.1);
  ui().touchMove(Point{160, 140});  // 40 across and 10 up in 0.1 s: the window holds this move alone
  ui().advance(0.05);
  ui().touchUp(Point{160, 140});  // lifted where the last move ended

  ASSERT_EQ(velocities.size(), 3u);
  // 20 points in 0.1 s gives 200; the second move gives 40 / 0.1 = 400 across and -10 / 0.1 = -100
  // up; the lift 0.05 s later keeps the second move's 400.
  EXPECT_NEAR(velocities[0].x, 200, 1e-6);
  EXPECT_NEAR(velocities[1].x, 400, 1e-6);
  EXPECT_NEAR(velocities[1].y, -100, 1e-6);
  EXPECT_NEAR(velocities[2].x, 400, 1e-6);
}

TEST_F(GestureTest, ACancelledTouchCancelsARunningPan) {
  std::vector<State> states;
  target->addGestureRecognizer(ui::PanGesture::create([&](ui::PanGesture& pan) { states.push_back(pan.state()); }));
  ui().touchDown(Point{100, 150});
  ui().touchMove(Point{150, 150});
  // The cancel goes through the window rather than the driver, while the pan is already running.
  window().touchCancel();
  EXPECT_EQ(states, (std::vector<State>{State::Began, State::Cancelled}));
}

TEST_F(GestureTest, TapFailsWhenTheFingerWandersAndPanDoesNotBeginOnATap) {
  int taps = 0;
  std::vector<State> pans;
  target->addGestureRecognizer(ui::TapGesture::create([&](ui::TapGesture&) { ++taps; }));
  auto pan = ui::PanGesture::create([&](ui::PanGesture& g) { pans.push_back(g.state()); });
  target->addGestureRecognizer(pan);
  ui().tap(Point{100, 150});
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(pans.empty());
  // Four moves of 10 points give Began, three Changed and, at the lift, Ended; the wandering
  // finger keeps the tap count at one.
  ui().drag(Point{100, 150}, Point{100, 190}, 4);  // moves of 10 points: the first begins the pan
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(pans, (std::vector<State>{State::Began, State::Changed, State::Changed, State::Changed, State::Ended}));
  EXPECT_EQ(pan->state(), State::Possible);  // ready for the next touch
}

TEST_F(GestureTest, LongPressBeginsAfterItsMinimumDurationOnTheClock) {
  std::vector<State> states;
  auto press = ui::LongPressGesture::create([&](ui::LongPressGesture& g) { states.push_back(g.state()); });
  press->setMinimumDuration(1.0);
  target->addGestureRecognizer(press);

  ui().touchDown(Point{100, 150});
  ui().advance(0.99);
  EXPECT_TRUE(states.empty());
  // The extra 0.01 s reaches exactly 1.0 s, so the minimum duration itself is enough to begin.
  ui().advance(0.01);
  EXPECT_EQ(states, (std::vector<State>{State::Began}));
  ui().touchUp(Point{100, 150});
  EXPECT_EQ(states, (std::vector<State>{State::Began, State::Ended}));
}

TEST_F(GestureTest, LongPressFailsWhenLiftedEarlyOrMoved) {
  int began = 0;
  auto press = ui::LongPressGesture::create([&](ui::LongPressGesture&) { ++began; });
  target->addGestureRecognizer(press);
  // The first press is lifted after 0.4 s and the second moves 20 points; the test relies on the
  // default duration and movement limits to fail both, and the 1 s waits show that no late Began
  // fires.
  ui().longPress(Point{100, 150}, 0.4);
  ui().advance(1);
  ui().touchDown(Point{100, 150});
  ui().touchMove(Point{100, 170});
  ui().advance(1);
  ui().touchUp(Point{100, 170});
  EXPECT_EQ(began, 0);
}

TEST_F(GestureTest, ButtonSendsUpInsideOnlyWhenLiftedInside) {
  // The button sits at (10, 10) inside the target, so in the window it spans (60, 110) to (160,
  // 150).
  auto button = ui::Button::create(Rect(10, 10, 100, 40));
  target->addSubview(button);
  std::string log;
  button->addAction(ui::ControlEvent::TouchDown, [&](ui::Control& c) {
    log += "down;";
    EXPECT_TRUE(c.isHighlighted());
  });
  button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { log += "inside;"; });
  button->addAction(ui::ControlEvent::TouchUpOutside, [&](ui::Control&) { log += "outside;"; });
  const Point c = ui().centerOf(*button);
  ui().tap(c);
  // A lift 60 points below the centre of a 40-point-high button is outside it, giving "outside"
  // after a second "down".
  ui().drag(c, Point{c.x, c.y + 60}, 1);
  EXPECT_EQ(log, "down;inside;down;outside;");
  EXPECT_FALSE(button->isHighlighted());
}

}  // namespace
