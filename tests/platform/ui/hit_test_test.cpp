/*
 * Checks which view the window's hit test reaches as the view tree changes, and who gets a touch
 * when a button competes with gesture recognisers. The parametrised suite builds the same
 * container and child for every case and lets the case's lambda change one property. It then
 * hit-tests (100, 100), the child's centre, and maps the result to a name. The precedence fixture
 * puts a button inside a container and logs button actions and recogniser callbacks into one
 * string, so each test's expected order is a single comparison.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "support/ui_driver.h"

namespace {

using graphics::Point;
using graphics::Rect;

// A window with a container (0, 0, 200, 200) holding a child (50, 50, 100, 100); each case changes one
// thing and names which view a touch at (100, 100) should reach.
struct HitCase {
  std::string name;
  // Runs after both views are in the window, so the change acts on a tree already on screen.
  std::function<void(ui::View& container, ui::View& child)> change;
  std::string expected;  // "child", "container" or "window" (none of the views)
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const HitCase& c, std::ostream* out) { *out << c.name; }

class HitTest : public testsupport::UiTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTest, TouchReachesTheExpectedView) {
  auto container = ui::View::create(Rect(0, 0, 200, 200));
  auto child = ui::View::create(Rect(50, 50, 100, 100));
  container->addSubview(child);
  window().screenLayer()->addSubview(container);
  GetParam().change(*container, *child);

  const ui::ViewPtr hit = window().hitTest(Point{100, 100});
  const std::string reached = hit == child       ? "child"
                              : hit == container ? "container"
                              : hit.get() == &window() ? "window"
                                                       : "other";
  EXPECT_EQ(reached, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HitTest,
    ::testing::Values(
        HitCase{"Plain", [](ui::View&, ui::View&) {}, "child"},
        HitCase{"HiddenChild", [](ui::View&, ui::View& c) { c.setHidden(true); }, "container"},
        HitCase{"TransparentChild", [](ui::View&, ui::View& c) { c.setAlpha(0.009); }, "container"},
        HitCase{"BarelyVisibleChild", [](ui::View&, ui::View& c) { c.setAlpha(0.01); }, "child"},
        HitCase{"ChildWithoutInteraction", [](ui::View&, ui::View& c) { c.setUserInteractionEnabled(false); },
                "container"},
        HitCase{"ContainerWithoutInteraction",
                [](ui::View& p, ui::View&) { p.setUserInteractionEnabled(false); }, "window"},
        HitCase{"HiddenContainer", [](ui::View& p, ui::View&) { p.setHidden(true); }, "window"},
        HitCase{"ChildMovedAway", [](ui::View&, ui::View& c) { c.setFrame(Rect(0, 0, 20, 20)); }, "container"},
        HitCase{"ChildOutsideItsContainer",
                [](ui::View& p, ui::View&) { p.setFrame(Rect(0, 0, 80, 80)); }, "window"},
        HitCase{"RotatedChildStillCovers",
                [](ui::View&, ui::View& c) { c.setTransform(graphics::AffineTransform::rotation(0.7)); },
                "child"},
        HitCase{"ScaledDownChildMisses",
                [](ui::View&, ui::View& c) {
                  // The point sits on the frame's corner, which the half-scaled child no longer
                  // covers.
                  c.setFrame(Rect(0, 0, 100, 100));
                  c.setTransform(graphics::AffineTransform::scale(0.5, 0.5));
                },
                "container"}),
    [](const auto& info) { return info.param.name; });

// Who gets a tap on a button inside a view that has a recogniser.
class ControlPrecedenceTest : public testsupport::UiTest {
 protected:
  void SetUp() override {
    container = ui::View::create(Rect(0, 0, 300, 300));
    button = ui::Button::create(Rect(100, 100, 80, 40));
    container->addSubview(button);
    window().screenLayer()->addSubview(container);
    // Every test in this fixture checks for "button;", which only a completed tap inside the
    // button writes.
    button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { log += "button;"; });
  }
  ui::ViewPtr container;
  std::shared_ptr<ui::Button> button;
  std::string log;
};

TEST_F(ControlPrecedenceTest, AButtonTakesItsTapBeforeAnAncestorsTap) {
  container->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { log += "tap;"; }));
  ui().tap(*button);
  EXPECT_EQ(log, "button;");
  // (20, 20) lies outside the button, which spans (100, 100) to (180, 140), so the ancestor's tap
  // recogniser gets it.
  ui().tap(Point{20, 20});
  EXPECT_EQ(log, "button;tap;");
}

TEST_F(ControlPrecedenceTest, AButtonTakesItsTouchBeforeAnAncestorsLongPress) {
  auto press = ui::LongPressGesture::create([this](ui::LongPressGesture& g) {
    if (g.state() == ui::GestureRecognizer::State::Began) log += "press;";
  });
  container->addGestureRecognizer(press);
  // Even a 2-second hold on the button leaves the ancestor's long press without Began.
  ui().longPress(*button, 2.0);
  EXPECT_EQ(log, "button;");
}

TEST_F(ControlPrecedenceTest, ARecogniserOnTheButtonItselfStillSeesTheTouch) {
  button->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { log += "tap;"; }));
  ui().tap(*button);
  EXPECT_EQ(log, "tap;");  // the recogniser wins and cancels the button's own touch
}

TEST_F(ControlPrecedenceTest, ADisabledButtonLeavesTheTouchToTheAncestor) {
  container->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { log += "tap;"; }));
  // A disabled button does not claim the touch, so the ancestor's recogniser sees it.
  button->setEnabled(false);
  ui().tap(*button);
  EXPECT_EQ(log, "tap;");
}

TEST_F(ControlPrecedenceTest, AnAncestorsPanTakesADragAwayFromTheButton) {
  // The combined mask logs the cancel and the tap the same way; the single "event;" is the cancel,
  // since the pan took the drag.
  button->addAction(ui::ControlEvent::TouchCancel | ui::ControlEvent::TouchUpInside,
                    [this](ui::Control&) { log += "event;"; });
  container->addGestureRecognizer(ui::PanGesture::create([this](ui::PanGesture& pan) {
    if (pan.state() == ui::GestureRecognizer::State::Ended) log += "pan;";
  }));
  const Point start = ui().centerOf(*button);
  ui().drag(start, Point{start.x + 5, start.y + 60});
  EXPECT_EQ(log, "event;pan;");  // the button was cancelled (not tapped) and the pan ran to its end
  EXPECT_FALSE(button->isHighlighted());
}

}  // namespace
