#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "support/ui_driver.h"

namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

// Records the delegate calls as words, in order.
class RecordingDelegate : public ui::ScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  int scrolls = 0;
  void scrollViewDidScroll(ui::ScrollView&) override { ++scrolls; }
  void scrollViewWillBeginDragging(ui::ScrollView&) override { calls.push_back("willBeginDragging"); }
  void scrollViewDidEndDragging_willDecelerate(ui::ScrollView&, bool decelerate) override {
    calls.push_back(decelerate ? "didEndDragging+decelerate" : "didEndDragging");
  }
  void scrollViewWillBeginDecelerating(ui::ScrollView&) override { calls.push_back("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ui::ScrollView&) override { calls.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
};

class ScrollViewTest : public testsupport::UiTest {
 protected:
  std::shared_ptr<ui::ScrollView> addScrollView(Size content, Rect frame = Rect(0, 0, 375, 667)) {
    auto scroll = ui::ScrollView::create(frame);
    scroll->setContentSize(content);
    scroll->setDelegate(delegate);
    window().screenLayer()->addSubview(scroll);
    return scroll;
  }
  // A vertical flick: 200 points up in 10 moves of 0.02 s, so the finger leaves at 1000 points per second.
  void flickUp() { ui().drag(Point{100, 500}, Point{100, 300}, 10, 0.2); }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// The usual rate loses 0.2 % of the speed per millisecond: k = -1000 ln 0.998 per second. The content
// comes to rest when the speed falls to 5 points per second, having covered (v - 5) / k.
const double kDecay = -1000 * std::log(0.998);

TEST_F(ScrollViewTest, DecelerationEndsWhereAndWhenTheClockSays) {
  auto scroll = addScrollView({375, 20000});
  flickUp();
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 200}));
  EXPECT_TRUE(scroll->isDecelerating());
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"willBeginDragging", "didEndDragging+decelerate", "willBeginDecelerating"}));

  const double restTime = std::log(1000.0 / 5) / kDecay;
  const double restOffset = 200 + (1000.0 - 5) / kDecay;
  ui().advance(restTime / 2);
  EXPECT_GT(scroll->contentOffset().y, 200 + (restOffset - 200) * 0.6);  // most of the way is early
  EXPECT_LT(scroll->contentOffset().y, restOffset);
  ui().advance(restTime / 2 - 0.001);
  EXPECT_TRUE(scroll->isDecelerating());
  EXPECT_EQ(delegate->calls.back(), "willBeginDecelerating");
  ui().advance(0.001);
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_NEAR(scroll->contentOffset().y, restOffset, 1e-6);
  EXPECT_EQ(delegate->calls.back(), "didEndDecelerating");
  const int scrolls = delegate->scrolls;
  ui().advance(5);
  EXPECT_EQ(delegate->scrolls, scrolls);  // nothing moves after rest
  EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "didEndDecelerating"), 1);
}

TEST_F(ScrollViewTest, AFlickThatReachesTheEndStopsExactlyThere) {
  auto scroll = addScrollView({375, 1000});  // the end is 1000 - 667 = 333
  flickUp();
  ui().advance(10);
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 333}));
  EXPECT_EQ(delegate->calls.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, APullPastTheTopFollowsAtHalfSpeedAndSpringsBack) {
  auto scroll = addScrollView({375, 2000});
  ui().touchDown(Point{100, 100});
  for (int y = 120; y <= 300; y += 20) {
    ui().advance(0.05);
    ui().touchMove(Point{100, double(y)});
  }
  EXPECT_EQ(scroll->contentOffset().y, -100);  // 200 points of finger, half of it past the edge
  ui().advance(0.5);  // held still: no speed when lifted
  ui().touchUp(Point{100, 300});
  EXPECT_EQ(delegate->calls.back(), "willBeginDecelerating");
  ui().advance(0.3);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_EQ(delegate->calls.back(), "didEndDecelerating");

  scroll->setBounces(false);
  ui().drag(Point{100, 100}, Point{100, 300});
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, PagingSettlesOnTheNearestPageOrTheNextOneAfterAFlick) {
  auto scroll = addScrollView({3 * 375, 667});
  scroll->setPagingEnabled(true);
  scroll->setBounces(false);
  struct Case {
    double from, to, seconds;
    double expected;
  };
  // Slow drags (100 points over 2 s) go back unless past half a page; fast ones turn one page.
  const Case cases[] = {{300, 200, 2.0, 0}, {300, 50, 2.0, 375}, {300, 200, 0.1, 750}, {100, 300, 0.1, 375}};
  for (const Case& c : cases) {
    ui().drag(Point{c.from, 300}, Point{c.to, 300}, 10, c.seconds);
    ui().advance(0.3);
    EXPECT_EQ(scroll->contentOffset(), (Point{c.expected, 0})) << c.from << "->" << c.to << " in " << c.seconds;
    EXPECT_FALSE(scroll->isMoving());
  }
  // Never past the last page.
  ui().drag(Point{300, 300}, Point{100, 300}, 10, 0.1);
  ui().drag(Point{300, 300}, Point{100, 300}, 10, 0.1);
  ui().advance(0.3);
  EXPECT_EQ(scroll->contentOffset().x, 750);
}

// A flick's speed is the finger's over its last 0.1 s of moves, as on a touch screen: a finger that slows
// down or rests briefly before lifting still turns the page; one that rested longer has stopped, and the
// page it shows most of wins.
TEST_F(ScrollViewTest, APagingViewTurnsOnTheFingersLastMovesNotItsVeryLastStep) {
  auto scroll = addScrollView({3 * 375, 667});
  scroll->setPagingEnabled(true);
  scroll->setBounces(false);
  struct Move {
    double seconds;  // clock time before this move
    double dx;       // points the finger moves across
  };
  struct Trace {
    const char* name;
    std::vector<Move> moves;
    double restBeforeLift;
    double expected;
  };
  const Trace traces[] = {
      {"a flick that slows to a stop, lifted 0.05 s later", {{0.016, -60}, {0.016, -60}, {0.016, -40}, {0.016, -2}},
       0.05, 375},
      {"a flick, a brief rest, a one-point twitch", {{0.016, -60}, {0.016, -60}, {0.016, -30}, {0.06, -1}}, 0.02, 375},
      {"a flick lifted at once", {{0.016, -60}, {0.016, -60}, {0.016, -30}}, 0, 375},
      {"a flick, then a rest longer than 0.1 s", {{0.016, -60}, {0.016, -60}, {0.016, -40}}, 0.15, 0},
      {"a flick, a long rest, then a twitch", {{0.016, -60}, {0.016, -60}, {0.016, -40}, {0.15, -1}}, 0.02, 0},
      {"a slow drag past half a page", {{0.5, -50}, {0.5, -50}, {0.5, -50}, {0.5, -50}}, 0, 375},
      {"a flick that stopped past half a page", {{0.016, -100}, {0.016, -100}}, 0.3, 375},
  };
  for (const Trace& t : traces) {
    scroll->setContentOffset(Point{0, 0});
    Point at{300, 300};
    ui().touchDown(at);
    for (const Move& m : t.moves) {
      ui().advance(m.seconds);
      at.x += m.dx;
      ui().touchMove(at);
    }
    ui().advance(t.restBeforeLift);
    ui().touchUp(at);
    ui().advance(0.3);
    EXPECT_EQ(scroll->contentOffset(), (Point{t.expected, 0})) << t.name;
    EXPECT_FALSE(scroll->isMoving()) << t.name;
  }
}

TEST_F(ScrollViewTest, ContentInsetsWidenTheRangeAndScrollRectToVisibleMovesTheLeast) {
  auto scroll = addScrollView({375, 2000});
  scroll->setContentInset({270, 0, 50, 0});
  EXPECT_EQ(scroll->minimumContentOffset(), (Point{0, -270}));
  EXPECT_EQ(scroll->maximumContentOffset(), (Point{0, 2000 + 50 - 667}));
  struct Case {
    double start;
    Rect rect;
    double expected;
  };
  const Case cases[] = {
      {-270, Rect(0, 100, 10, 10), -270},    // already visible below the top inset
      {0, Rect(0, 1000, 10, 100), 1000 + 100 - 667 + 50},  // bottom edge above the bottom inset
      {1000, Rect(0, 500, 10, 10), 500 - 270},             // top edge below the top inset
      {0, Rect(0, 1990, 10, 500), 1383},                   // clipped to the content, within the range
  };
  for (const Case& c : cases) {
    scroll->setContentOffset(Point{0, c.start});
    scroll->scrollRectToVisible(c.rect, false);
    EXPECT_EQ(scroll->contentOffset().y, c.expected) << c.rect.y();
  }
  scroll->setContentOffset(Point{0, 0});
  scroll->scrollRectToVisible(Rect(0, 1500, 10, 10), true);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  ui().advance(0.3);
  EXPECT_EQ(scroll->contentOffset().y, 1500 + 10 - 667 + 50);
  EXPECT_EQ(delegate->calls.back(), "didEndScrollingAnimation");
}

TEST_F(ScrollViewTest, OffsetObserversHearEveryChangeUntilTheirTokenGoes) {
  auto scroll = addScrollView({375, 2000});
  std::vector<std::pair<double, double>> heard;
  auto token = scroll->addContentOffsetObserver([&](Point before, Point after) { heard.push_back({before.y, after.y}); });
  scroll->setContentOffset(Point{0, 40});
  ui().scrollWheel(Point{100, 100}, Point{0, 10});
  EXPECT_EQ(heard, (std::vector<std::pair<double, double>>{{0, 40}, {40, 50}}));
  token.reset();
  scroll->setContentOffset(Point{0, 0});
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ScrollViewTest, TheWheelScrollsTheInnermostViewThatCanMoveThenItsParent) {
  auto outer = addScrollView({375, 1334});
  auto inner = ui::ScrollView::create(Rect(0, 100, 375, 200));
  inner->setContentSize({375, 300});
  outer->addSubview(inner);
  EXPECT_TRUE(ui().scrollWheel(Point{50, 150}, Point{0, 80}));
  EXPECT_EQ(inner->contentOffset().y, 80);
  EXPECT_TRUE(ui().scrollWheel(Point{50, 150}, Point{0, 80}));
  EXPECT_EQ(inner->contentOffset().y, 100);  // clamped at its end
  EXPECT_EQ(outer->contentOffset().y, 0);
  EXPECT_TRUE(ui().scrollWheel(Point{50, 150}, Point{0, 80}));
  EXPECT_EQ(outer->contentOffset().y, 80);
  outer->setContentOffset(Point{0, 667});
  EXPECT_FALSE(ui().scrollWheel(Point{50, 600}, Point{0, 80}));  // nothing can move further
}

TEST_F(ScrollViewTest, IndicatorsShowOnlyWhileMovingAndTrackTheOffset) {
  auto scroll = addScrollView({375, 6670});
  EXPECT_FALSE(scroll->verticalScrollIndicator()->isHidden());
  EXPECT_TRUE(scroll->horizontalScrollIndicator()->isHidden());  // the content is not wider
  EXPECT_EQ(scroll->verticalScrollIndicator()->alpha(), 0);
  ui().touchDown(Point{100, 500});
  ui().advance(0.05);
  ui().touchMove(Point{100, 400});
  EXPECT_EQ(scroll->verticalScrollIndicator()->alpha(), 1);
  const Rect bar = scroll->verticalScrollIndicator()->frame();
  EXPECT_NEAR(bar.height(), (667 - 6) * 0.1, 1e-9);  // a tenth of the track for a tenth of the content
  EXPECT_GT(bar.minY(), 100);  // in content coordinates: it moved down with the offset
  ui().advance(1);  // a finger that rests before lifting does not flick
  ui().touchUp(Point{100, 400});
  EXPECT_FALSE(scroll->isDecelerating());
  ui().advance(0.25);
  EXPECT_EQ(scroll->verticalScrollIndicator()->presentation().alpha, 0);
  scroll->setShowsVerticalScrollIndicator(false);
  EXPECT_TRUE(scroll->verticalScrollIndicator()->isHidden());
}

TEST_F(ScrollViewTest, ATouchCatchesMovingContentAndAPagingViewResettles) {
  auto scroll = addScrollView({3 * 375, 667});
  scroll->setPagingEnabled(true);
  ui().drag(Point{300, 300}, Point{100, 300}, 10, 0.1);
  ui().advance(0.1);
  const double caught = scroll->contentOffset().x;
  ui().touchDown(Point{200, 300});
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_EQ(scroll->contentOffset().x, caught);
  ui().touchUp(Point{200, 300});
  ui().advance(0.3);
  EXPECT_EQ(std::fmod(scroll->contentOffset().x, 375), 0);
}

// Content that shrinks under the offset (the last rows of a list scrolled to its bottom deleted) takes
// the offset back to its new end at once; content that grows, an offset inside the new range and a
// pull past the top are left where they are.
TEST_F(ScrollViewTest, ContentThatShrinksUnderTheOffsetAtRestPullsItBackToTheNewEnd) {
  struct Case {
    const char* name;
    double offset;
    double newHeight;
    double expected;
  };
  const Case cases[] = {
      {"shrunk below the offset: to the new end", 1333, 1000, 333},
      {"shrunk below one screen: to the top", 1333, 300, 0},
      {"shrunk but the offset still in range", 200, 1000, 200},
      {"grown", 1333, 3000, 1333},
      {"a pull past the top stays", -50, 300, -50},
  };
  for (const Case& c : cases) {
    auto scroll = addScrollView({375, 2000});
    scroll->setContentOffset(Point{0, c.offset});
    scroll->setContentSize(Size{375, c.newHeight});
    EXPECT_EQ(scroll->contentOffset().y, c.expected) << c.name;
    scroll->removeFromSuperview();
  }
}

TEST_F(ScrollViewTest, ContentThatShrinksUnderAFingerSettlesWhenTheFingerLifts) {
  auto scroll = addScrollView({375, 2000});
  scroll->setContentOffset(Point{0, 1333});
  ui().touchDown(Point{100, 300});
  ui().advance(0.05);
  ui().touchMove(Point{100, 290});
  const double held = scroll->contentOffset().y;
  scroll->setContentSize(Size{375, 1000});
  EXPECT_EQ(scroll->contentOffset().y, held);  // the finger holds it
  ui().advance(0.5);
  ui().touchUp(Point{100, 290});
  ui().advance(1.0);
  EXPECT_EQ(scroll->contentOffset().y, 333);
}

}  // namespace
