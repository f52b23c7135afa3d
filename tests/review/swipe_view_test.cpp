/*
 * Tests for the swipe-to-choose card, run against a full-screen container in the window's screen
 * layer. Each test makes a card with the recording delegate and an onPan block that stores every
 * pan state, then drags through the UI driver or calls swk_swipe, advances the animation clock and
 * checks the results. A release whose sideways distance is greater than the threshold makes the
 * card fly out and be reported after it has left its superview. A release at or short of the
 * threshold springs the card back and is reported as a cancel. Label alpha, tilt and position are
 * checked while the finger is still down.
 */
#include "review/swk_swipe_to_choose_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/ui_driver.h"

namespace {

using graphics::Point;
using graphics::Rect;

// What the card told its delegate, in order: the direction of a choice, or -1 for a cancel.
class RecordingDelegate : public SWKSwipeToChooseDelegate {
 public:
  // Also notes whether the card still had a superview when the choice arrived; the first test
  // expects false, so removal comes before the report.
  void view_wasChosenWithDirection(SWKSwipeToChooseView& view, int direction) override {
    events.push_back(direction);
    chosenHadSuperview = view.superview() != nullptr;
  }
  // A cancel is stored as -1, so one vector keeps choices and cancels in the order they arrived.
  void viewDidCancelSwipe(SWKSwipeToChooseView&) override { events.push_back(-1); }
  std::vector<int> events;
  bool chosenHadSuperview = false;
};

// Matches the value viewDidCancelSwipe records, so expected event vectors can mix it with
// directions.
constexpr int kCancelled = -1;
// Its midX is 20 + 335 / 2 = 187.5, which is why every drag starts at x 187.5, the card's
// horizontal centre.
const Rect kCardFrame(20, 100, 335, 467);  // the review screen's front frame on a 375 x 667 screen

class SwipeViewTest : public testsupport::UiTest {
 protected:
  // The container is 375 wide, so the exit test can check that a chosen card ends at x 375 or
  // beyond, outside it.
  SwipeViewTest() {
    container = ui::View::create(Rect(0, 0, 375, 667));
    window().screenLayer()->addSubview(container);
  }

  // The threshold defaults to 160 here, not to the options' own default of 100. Each call adds
  // another card to the container, and every card reports to the same delegate and pans vector.
  std::shared_ptr<SWKSwipeToChooseView> makeCard(double threshold = 160) {
    SWKSwipeToChooseViewOptions options;
    options.delegate = delegate;
    options.threshold = threshold;
    options.onPan = [this](const SWKPanState& state) { pans.push_back(state); };
    auto card = SWKSwipeToChooseView::create(kCardFrame, options);
    container->addSubview(card);
    return card;
  }

  // A drag from a point in the upper half of the card by `dx` points sideways, in 10 moves.
  void dragBy(double dx, double y = 200) { ui().drag(Point{187.5, y}, Point{187.5 + dx, y}); }

  ui::ViewPtr container;
  // Shared by every card of a test, so tests that make several cards clear its events between
  // cases.
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::vector<SWKPanState> pans;
};

// For a pure rotation by θ the transform has a = cos θ and b = sin θ, so atan2(b, a) returns θ,
// which is then converted to degrees.
double rotationDegrees(const graphics::AffineTransform& t) { return std::atan2(t.b, t.a) * 180 / std::numbers::pi; }

TEST_F(SwipeViewTest, AReleasePastTheThresholdExitsAndOneAtItSpringsBack) {
  struct Case {
    const char* what;
    double dx;
    std::vector<int> events;
  };
  // With the threshold at 160, a release at exactly 160 in either direction is still a cancel, and
  // one at 161 is a choice. The test for a choice is therefore strictly greater than.
  const Case cases[] = {
      {"exactly the threshold to the right", 160, {kCancelled}},
      {"exactly the threshold to the left", -160, {kCancelled}},
      {"short of it, as a hesitant user", 150, {kCancelled}},
      {"one point past it to the right", 161, {SWKSwipeDirectionRight}},
      {"one point past it to the left", -161, {SWKSwipeDirectionLeft}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delegate->events.clear();
    // A fresh card for each case, because a chosen card leaves the container.
    auto card = makeCard();
    dragBy(c.dx);
    // The drag has ended but the outcome waits for its animation, so nothing may have been
    // reported yet.
    EXPECT_TRUE(delegate->events.empty()) << "nothing is reported before the animation ends";
    // 0.2 s covers both the 0.2 s spring-back and the 0.1 s exit.
    ui().advance(0.2);
    EXPECT_EQ(delegate->events, c.events);
    if (c.events.front() == kCancelled) {
      EXPECT_EQ(card->frame(), kCardFrame) << "back at its place, upright";
      EXPECT_TRUE(card->transform().isIdentity());
      EXPECT_EQ(card->superview(), container);
      EXPECT_EQ(card->likedView()->alpha(), 0);
      EXPECT_EQ(card->nopeView()->alpha(), 0);
    } else {
      EXPECT_EQ(card->superview(), nullptr);
      EXPECT_FALSE(delegate->chosenHadSuperview) << "the choice is reported after the card left its superview";
      card->removeFromSuperview();
    }
  }
}

TEST_F(SwipeViewTest, TheExitFliesTheCardClearOfItsSuperviewInATenthOfASecond) {
  auto card = makeCard();
  ui::ViewPtr keep = card;
  dragBy(200);
  // 187.5 + 200 = 387.5 is where the centre sits at the moment the finger lifts.
  const double released = kCardFrame.midX() + 200;
  EXPECT_DOUBLE_EQ(card->presentation().center.x, released) << "the flight starts where the finger let go";
  // Halfway through the 0.1 s exit, the presented centre has moved further right but nothing has
  // been reported yet.
  ui().advance(0.05);
  EXPECT_GT(card->presentation().center.x, released) << "mid-flight";
  EXPECT_TRUE(delegate->events.empty());
  ui().advance(0.05);
  EXPECT_EQ(delegate->events, (std::vector<int>{SWKSwipeDirectionRight}));
  EXPECT_GE(card->frame().minX(), 375) << "the destination no longer meets the superview's bounds";
}

TEST_F(SwipeViewTest, EachSidesLabelFadesInUpToTheThresholdAndStaysFullBeyond) {
  struct Case {
    double dx;
    double liked;  // "忘记", drag to the right
    double nope;   // "记住", drag to the left
  };
  // Alpha is |dx| / 160, capped at 1, on the side dragged toward. For example -80 gives nope 0.5,
  // 40 gives liked 0.25, and 160 or more gives 1. The other side stays at 0.
  const Case cases[] = {{-80, 0, 0.5}, {-160, 0, 1}, {-240, 0, 1}, {40, 0.25, 0}, {160, 1, 0}, {300, 1, 0}};
  auto card = makeCard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    ui().touchDown(Point{187.5, 200});
    // Four moves and no lift, so the alphas read are the values during the drag.
    for (int i = 1; i <= 4; ++i) ui().touchMove(Point{187.5 + c.dx * i / 4, 200});
    EXPECT_DOUBLE_EQ(card->likedView()->alpha(), c.liked);
    EXPECT_DOUBLE_EQ(card->nopeView()->alpha(), c.nope);
    ASSERT_FALSE(pans.empty());
    // The pan state carries the same capped fraction, which is the larger of the two alphas.
    EXPECT_DOUBLE_EQ(pans.back().thresholdRatio, std::max(c.liked, c.nope)) << "the user's pan block sees the ratio";
    // Back to where the drag began before lifting: a cancelled swipe that keeps the card for the next case.
    ui().touchMove(Point{187.5, 200});
    ui().touchUp(Point{187.5, 200});
    // After the spring-back both labels are hidden again, so the next case starts from zero.
    ui().advance(0.2);
    EXPECT_EQ(card->likedView()->alpha(), 0);
    EXPECT_EQ(card->nopeView()->alpha(), 0);
  }
  // Each label holds a single subview with its text.
  EXPECT_EQ(card->nopeView()->subviews().size(), 1u);
  EXPECT_EQ(card->nopeView()->subviews()[0]->displayedText(), "记住");
  EXPECT_EQ(card->likedView()->subviews()[0]->displayedText(), "忘记");
  // The two labels lean opposite ways by 15 degrees, and the liked label sits to the left of the
  // nope label.
  EXPECT_NEAR(rotationDegrees(card->nopeView()->transform()), 15, 1e-9) << "记住 at the top right, tilted +15";
  EXPECT_NEAR(rotationDegrees(card->likedView()->transform()), -15, 1e-9);
  EXPECT_LT(card->likedView()->frame().midX(), card->nopeView()->frame().midX());
}

TEST_F(SwipeViewTest, AHundredPointDragTiltsTheCardByThreeDegreesAwayFromWhereItWasHeld) {
  struct Case {
    const char* what;
    double touchY;  // window coordinates
    double dx;
    double degrees;
  };
  // Tilt is dx / 100 × 3 degrees. Its sign flips with the side of the card the finger holds: y 200
  // lies above the card's middle at 100 + 467 / 2 = 333.5, and y 500 lies below it.
  const Case cases[] = {
      {"held high, dragged right", 200, 100, 3},
      {"held high, dragged left", 200, -100, -3},
      {"held low, dragged right", 500, 100, -3},
  };
  auto card = makeCard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui().touchDown(Point{187.5, c.touchY});
    for (int i = 1; i <= 4; ++i) ui().touchMove(Point{187.5 + c.dx * i / 4, c.touchY});
    EXPECT_NEAR(rotationDegrees(card->transform()), c.degrees, 1e-9);
    // The centre follows the finger one to one, with no damping.
    EXPECT_DOUBLE_EQ(card->center().x, kCardFrame.midX() + c.dx);
    // A 100-point release is short of 160, so the card springs back and can be reused for the next
    // case.
    ui().touchUp(Point{187.5 + c.dx, c.touchY});
    ui().advance(0.2);
  }
}

TEST_F(SwipeViewTest, ACancelledDragSpringsBackAndReportsTheCancel) {
  auto card = makeCard();
  ui().touchDown(Point{187.5, 200});
  // Five moves of 50 reach dx 250, past the threshold, so the liked label is at full alpha before
  // the cancel.
  for (int i = 1; i <= 5; ++i) ui().touchMove(Point{187.5 + 50.0 * i, 200});
  ASSERT_EQ(card->nopeView()->alpha(), 0);
  ASSERT_EQ(card->likedView()->alpha(), 1);
  // A system cancel is handled like a short release, even though the drag went past the threshold.
  window().touchCancel();
  EXPECT_EQ(card->likedView()->alpha(), 0) << "the labels drop at once";
  // The cancel is reported only when the 0.2 s spring-back ends, not at 0.1 s.
  ui().advance(0.1);
  EXPECT_TRUE(delegate->events.empty());
  ui().advance(0.1);
  EXPECT_EQ(delegate->events, (std::vector<int>{kCancelled}));
  EXPECT_EQ(card->frame(), kCardFrame);
  EXPECT_EQ(card->superview(), container);
}

TEST_F(SwipeViewTest, ASwipeByCodeMovesPastTheThresholdThenExitsAndReportsOnce) {
  for (int direction : {SWKSwipeDirectionLeft, SWKSwipeDirectionRight}) {
    SCOPED_TRACE(direction);
    delegate->events.clear();
    auto card = makeCard();
    // The opposite swipe comes at once, while the first is still running, and must change nothing.
    card->swk_swipe(direction);
    card->swk_swipe(direction == SWKSwipeDirectionLeft ? SWKSwipeDirectionRight : SWKSwipeDirectionLeft);
    const double sign = direction == SWKSwipeDirectionRight ? 1 : -1;
    // A swipe by code places the card one point past the threshold, at 161. It also tilts it by
    // 161 / 100 × 3 = 4.83 degrees, the same rule a drag follows.
    EXPECT_DOUBLE_EQ(card->center().x, kCardFrame.midX() + sign * 161);
    EXPECT_NEAR(rotationDegrees(card->transform()), sign * 161 / 100 * 3, 1e-9);
    EXPECT_EQ((direction == SWKSwipeDirectionRight ? card->likedView() : card->nopeView())->alpha(), 1);
    // The card is still in the container after 0.1 s and has been removed and reported by 0.2 s.
    ui().advance(0.1);
    EXPECT_EQ(card->superview(), container) << "the exit takes another tenth of a second";
    ui().advance(0.1);
    EXPECT_EQ(delegate->events, std::vector<int>{direction});
    EXPECT_EQ(card->superview(), nullptr);
    // A further second passes so that a report from the ignored second swipe would have time to
    // arrive.
    ui().advance(1);
    EXPECT_EQ(delegate->events.size(), 1u) << "a second swipe during the first is ignored";
  }
}

TEST_F(SwipeViewTest, AChosenCardTakesNoMoreTouchesOrSwipes) {
  auto card = makeCard();
  dragBy(-200);
  // Interaction is switched off as soon as a choosing drag ends, while the exit is still running.
  EXPECT_FALSE(card->isUserInteractionEnabled());
  // The later swipe by code does not change the reported direction.
  card->swk_swipe(SWKSwipeDirectionRight);  // a button pressed during the exit
  ui().advance(1);
  EXPECT_EQ(delegate->events, std::vector<int>{SWKSwipeDirectionLeft});
}

TEST_F(SwipeViewTest, DefaultOptionsUseAHundredPointThresholdAndTheStampColours) {
  SWKSwipeToChooseViewOptions options;
  EXPECT_EQ(options.threshold, 100);
  // Default colours, given as 8-bit RGBA components.
  EXPECT_EQ(options.likedColor, graphics::Color::fromRGBA8(247, 91, 37));
  EXPECT_EQ(options.nopeColor, graphics::Color::fromRGBA8(26, 188, 135));
  // A card created without options still holds the default options.
  auto card = SWKSwipeToChooseView::create(kCardFrame);
  ASSERT_TRUE(card->swk_options());
  EXPECT_EQ(card->swk_options()->threshold, 100);
  EXPECT_EQ(card->swk_options()->swipeCancelledAnimationDuration, 0.2);
  EXPECT_EQ(card->swk_options()->swipeAnimationDuration, 0.1);
  EXPECT_EQ(card->layer().borderWidth, 2);
  EXPECT_EQ(card->layer().cornerRadius, 5);
  container->addSubview(card);
  // The card has no delegate here. A drag one point past the default 100 must still remove it.
  dragBy(-101);
  ui().advance(0.2);
  EXPECT_EQ(card->superview(), nullptr);
}

}  // namespace
