/*
 * Checks view geometry and tree handling: frames of transformed views as bounding boxes about the
 * centre, point and rectangle conversion through offsets, bounds origins and transforms, subview
 * ordering, refusal of cycles, the tie between child and superview, deferred layout and tag
 * search. Each test builds its own small tree; the fixture's `runUntilIdle` turns the run loop for
 * the layout test.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/view.h"
#include "support/environment_fixture.h"

namespace {

using graphics::AffineTransform;
using graphics::Point;
using graphics::Rect;
using ui::View;

class ViewTest : public testsupport::AppTest {};

// Compares component-wise within 1e-9, since rotations by pi/2 leave tiny floating-point residue.
void expectRectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST_F(ViewTest, FrameOfRotatedViewIsItsBoundingBoxAroundTheCentre) {
  auto view = View::create(Rect(10, 20, 100, 50));
  view->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
  // Rotating 100 x 50 by a quarter turn about the centre (60, 45) gives a 50 x 100 box: x = 60 -
  // 25 = 35, y = 45 - 50 = -5. Bounds keep their size.
  expectRectNear(view->frame(), Rect(35, -5, 50, 100));
  EXPECT_EQ(view->bounds().size, (graphics::Size{100, 50}));
  EXPECT_EQ(view->center(), (Point{60, 45}));
}

TEST_F(ViewTest, SettingTheFrameOfATransformedViewMovesItWithoutChangingItsBounds) {
  auto view = View::create(Rect(0, 0, 100, 50));
  view->setTransform(AffineTransform::rotation(0.3));
  Rect moved = view->frame();
  moved.origin.x += 500;
  // Setting the frame shifts the centre by the frame's offset; the transform and bounds size stay
  // as they were.
  view->setFrame(moved);
  expectRectNear(view->frame(), moved);
  EXPECT_EQ(view->bounds().size, (graphics::Size{100, 50}));
}

TEST_F(ViewTest, PointsConvertThroughOffsetsBoundsOriginsAndTransforms) {
  auto root = View::create(Rect(0, 0, 400, 400));
  auto parent = View::create(Rect(100, 50, 200, 200));
  auto child = View::create(Rect(10, 10, 40, 20));
  root->addSubview(parent);
  parent->addSubview(child);
  // The child's origin (10, 10) plus the parent's origin (100, 50) gives (110, 60).
  EXPECT_EQ(child->convertPointTo(Point{0, 0}, nullptr), (Point{110, 60}));
  EXPECT_EQ(child->convertPointTo(Point{0, 0}, parent.get()), (Point{10, 10}));

  parent->setBounds(Rect(5, 5, 200, 200));  // scrolled by (5, 5)
  // A bounds origin of (5, 5) moves the parent's contents up and left: 110 - 5 = 105, 60 - 5 = 55.
  EXPECT_EQ(child->convertPointTo(Point{0, 0}, nullptr), (Point{105, 55}));

  child->setTransform(AffineTransform::scale(2, 2));  // about its centre (30, 20) in the parent
  // The corner is 20 left and 10 above the centre (30, 20); doubled that is (-40, -20), so (30 -
  // 40, 20 - 20) = (-10, 0).
  const Point corner = child->convertPointTo(Point{0, 0}, parent.get());
  EXPECT_NEAR(corner.x, -10, 1e-9);
  EXPECT_NEAR(corner.y, 0, 1e-9);
  // Converting from the window and back returns the same point with the transform in place.
  const Point back = child->convertPointFrom(Point{105, 55}, nullptr);
  const Point there = child->convertPointTo(back, nullptr);
  EXPECT_NEAR(there.x, 105, 1e-9);
  EXPECT_NEAR(there.y, 55, 1e-9);
  expectRectNear(child->convertRectTo(child->bounds(), parent.get()), Rect(-10, 0, 80, 40));
}

// Tags in the order `subviews()` lists the children.
std::vector<int> tagsOf(const View& parent) {
  std::vector<int> tags;
  for (const auto& v : parent.subviews()) tags.push_back(v->tag());
  return tags;
}

TEST_F(ViewTest, SubviewOrderFollowsInsertionsRelativeToSiblingsAndIndexes) {
  auto parent = View::create();
  std::vector<ui::ViewPtr> views;
  for (int tag = 1; tag <= 5; ++tag) {
    views.push_back(View::create());
    views.back()->setTag(tag);
  }
  parent->addSubview(views[0]);
  parent->addSubview(views[1]);
  parent->insertSubviewBelow(views[2], *views[1]);
  parent->insertSubviewAbove(views[3], *views[0]);
  parent->insertSubviewAt(views[4], 0);
  // Traced: [1], [1, 2], 3 below 2 gives [1, 3, 2], 4 above 1 gives [1, 4, 3, 2], 5 at index 0
  // gives [5, 1, 4, 3, 2].
  EXPECT_EQ(tagsOf(*parent), (std::vector<int>{5, 1, 4, 3, 2}));

  parent->bringSubviewToFront(*views[4]);
  parent->insertSubviewAt(views[1], 0);  // moving a subview within the same parent
  // Bringing 5 to the front gives [1, 4, 3, 2, 5]; moving 2 to index 0 gives [2, 1, 4, 3, 5], with
  // no duplicate entry.
  EXPECT_EQ(tagsOf(*parent), (std::vector<int>{2, 1, 4, 3, 5}));

  views[3]->removeFromSuperview();
  EXPECT_EQ(tagsOf(*parent), (std::vector<int>{2, 1, 3, 5}));
  EXPECT_EQ(views[3]->superview(), nullptr);

  auto other = View::create();
  other->addSubview(views[0]);  // adding elsewhere takes it out of the first parent
  EXPECT_EQ(tagsOf(*parent), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(views[0]->superview(), other);
}

TEST_F(ViewTest, AViewCannotBecomeASubviewOfItsOwnDescendant) {
  auto a = View::create();
  auto b = View::create();
  a->addSubview(b);
  // Both calls would make a cycle and are refused, so the tree stays a over b.
  b->addSubview(a);
  a->addSubview(a);
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(a->subviews().size(), 1u);
  EXPECT_TRUE(b->subviews().empty());
}

TEST_F(ViewTest, SubviewsLoseTheirSuperviewWhenItDies) {
  auto child = View::create();
  {
    auto parent = View::create();
    parent->addSubview(child);
    EXPECT_EQ(child->superview(), parent);
  }
  // A child does not keep its superview alive: when the parent is destroyed, the child's link is
  // cleared and it can be added elsewhere.
  EXPECT_EQ(child->superview(), nullptr);
  auto adopter = View::create();
  adopter->addSubview(child);
  EXPECT_EQ(adopter->subviews().size(), 1u);
}

class CountingLayoutView : public View {
 public:
  using View::View;
  int layouts = 0;

 protected:
  // Counts layout passes.
  void layoutSubviews() override { ++layouts; }
};

TEST_F(ViewTest, LayoutRunsOnceOnTheNextRunLoopTurnOrWhenForced) {
  auto view = std::make_shared<CountingLayoutView>(Rect(0, 0, 10, 10));
  // A new view needs layout, so the forced pass runs once.
  view->layoutIfNeeded();
  EXPECT_EQ(view->layouts, 1);
  view->setNeedsLayout();
  view->setNeedsLayout();
  // Two requests are merged and nothing runs until the run loop turns.
  EXPECT_EQ(view->layouts, 1);
  runUntilIdle();
  EXPECT_EQ(view->layouts, 2);

  view->setFrame(Rect(0, 0, 20, 10));  // a new size asks for layout
  view->layoutIfNeeded();
  EXPECT_EQ(view->layouts, 3);
  view->setFrame(Rect(50, 0, 20, 10));  // moving does not
  runUntilIdle();
  EXPECT_EQ(view->layouts, 3);
}

// Finds a tag two levels down; an absent tag gives nullptr.
TEST_F(ViewTest, ViewWithTagSearchesTheSubtreeDepthFirst) {
  auto root = View::create();
  auto a = View::create();
  auto deep = View::create();
  deep->setTag(7);
  a->addSubview(deep);
  root->addSubview(a);
  EXPECT_EQ(root->viewWithTag(7), deep);
  EXPECT_EQ(root->viewWithTag(8), nullptr);
}

}  // namespace
