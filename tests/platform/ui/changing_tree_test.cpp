// Walks over the view tree (drawing, hit testing, layout, touch delivery) while the tree changes under
// them: a view removed during a walk stays alive for the walk, is skipped, and its siblings are walked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "platform/foundation/main_thread.h"
#include "platform/graphics/canvas.h"
#include "platform/ui/render.h"
#include "support/ui_driver.h"

namespace {

using graphics::Color;
using graphics::Point;
using graphics::Rect;

// A view that runs a hook when it is drawn, hit-tested, laid out or touched, and counts it.
class HookedView final : public ui::View {
 public:
  using View::View;
  std::function<void(HookedView&)> onDraw, onHit, onLayout, onTouch;
  mutable int draws = 0;
  int layouts = 0;
  int touches = 0;

  void drawContent(graphics::Canvas&) const override {
    ++draws;
    if (onDraw) onDraw(const_cast<HookedView&>(*this));
  }
  bool pointInside(Point point) const override {
    if (onHit) onHit(const_cast<HookedView&>(*this));
    return View::pointInside(point);
  }
  void touchBegan(const ui::Touch&) override {
    ++touches;
    if (onTouch) onTouch(*this);
  }

 protected:
  void layoutSubviews() override {
    ++layouts;
    if (onLayout) onLayout(*this);
  }
};

// Three views side by side in a root, each 20 points wide and of its own colour. The test keeps no
// reference of its own to them: the tree is their only owner.
struct Row {
  ui::ViewPtr root = ui::View::create(Rect(0, 0, 60, 20));
  std::weak_ptr<HookedView> views[3];
  Row() {
    const Color colours[] = {Color::fromRGBA8(255, 0, 0), Color::fromRGBA8(0, 255, 0), Color::fromRGBA8(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
      auto view = std::make_shared<HookedView>(Rect(20 * i, 0, 20, 20));
      view->setBackgroundColor(colours[i]);
      root->addSubview(view);
      views[i] = view;
    }
    root->layoutIfNeeded();
  }
  HookedView& operator[](int i) { return *views[i].lock(); }
};

class ChangingTreeTest : public testsupport::UiTest {};

// Which view a hook running on the first view removes from the tree.
struct Removal {
  const char* name;
  int removed;
};
constexpr Removal kRemovals[] = {{"itself", 0}, {"the next sibling", 1}, {"the last sibling", 2}};

TEST_F(ChangingTreeTest, AViewRemovedWhileTheTreeIsDrawnIsSkippedAndTheOthersAreDrawn) {
  for (const Removal& removal : kRemovals) {
    SCOPED_TRACE(removal.name);
    Row row;
    row[0].onDraw = [&row, removal](HookedView&) { row[removal.removed].removeFromSuperview(); };
    const graphics::ImagePtr image = ui::renderImage(*row.root);
    for (int i = 0; i < 3; ++i) {
      const bool shown = i == 0 || i != removal.removed;  // the first one was drawn before it went
      EXPECT_EQ(image->pixelAt(20 * i + 10, 10).alpha, shown ? 255 : 0) << "view " << i;
    }
    EXPECT_TRUE(row.views[removal.removed].expired()) << "the removed view outlived the drawing";
  }
}

TEST_F(ChangingTreeTest, AViewRemovedWhileTheTreeIsHitTestedIsSkipped) {
  for (const Removal& removal : kRemovals) {
    SCOPED_TRACE(removal.name);
    Row row;
    // The point lies on the last view, the front one, which is asked first; asked, it removes a view.
    const std::weak_ptr<HookedView> removed = row.views[2 - removal.removed];
    row[2].onHit = [removed](HookedView&) {
      if (auto view = removed.lock()) view->removeFromSuperview();
    };
    const ui::ViewPtr hit = row.root->hitTest(Point{50, 10});
    if (removal.removed == 0) {
      EXPECT_EQ(hit, row.root) << "the view that left the tree was hit";
    } else {
      EXPECT_EQ(hit.get(), &row[2]);
    }
    EXPECT_TRUE(removed.expired()) << "the removed view outlived the hit test";
  }
}

TEST_F(ChangingTreeTest, AViewRemovedWhileTheTreeIsLaidOutIsNotLaidOutAndTheOthersAre) {
  for (const Removal& removal : kRemovals) {
    SCOPED_TRACE(removal.name);
    Row row;
    for (int i = 0; i < 3; ++i) row[i].setNeedsLayout();
    const std::weak_ptr<HookedView> removed = row.views[removal.removed];
    row[0].onLayout = [removed](HookedView&) {
      if (auto view = removed.lock()) view->removeFromSuperview();
    };
    std::vector<std::shared_ptr<HookedView>> kept;  // to count layouts of the removed view afterwards
    for (int i = 0; i < 3; ++i) kept.push_back(row.views[i].lock());
    row.root->layoutIfNeeded();
    for (int i = 0; i < 3; ++i) {
      const int expected = i == 0 ? 2 : (i == removal.removed ? 1 : 2);  // one layout when built, one now
      EXPECT_EQ(kept[size_t(i)]->layouts, expected) << "view " << i;
    }
  }
}

TEST_F(ChangingTreeTest, ATouchWhoseViewLeavesTheWindowWhileItIsDeliveredEndsWithoutIt) {
  auto screen = std::make_shared<HookedView>(Rect(0, 0, 100, 100));
  std::weak_ptr<HookedView> weak = screen;
  window().addSubview(screen);
  screen->onTouch = [](HookedView& view) { view.removeFromSuperview(); };
  screen.reset();
  window().touchDown(Point{50, 50});
  ASSERT_FALSE(weak.expired()) << "the view died while its touch was delivered";
  EXPECT_EQ(weak.lock()->touches, 1);
  window().touchMove(Point{55, 55});
  window().touchUp(Point{55, 55});
  EXPECT_TRUE(weak.expired()) << "the ended touch kept the removed view";
}

using ChangingTreeDeathTest = ChangingTreeTest;

TEST_F(ChangingTreeDeathTest, AViewChangedOffTheMainThreadAbortsNamingTheCaller) {
  if (!foundation::kCheckedBuild) GTEST_SKIP() << "the check is compiled out of this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto view = ui::View::create(Rect(0, 0, 10, 10));
  EXPECT_DEATH(
      {
        std::thread worker([&] { view->setAlpha(0.5); });
        worker.join();
      },
      "UI state changed off the main thread at .*changing_tree_test.cpp");
}

}  // namespace
