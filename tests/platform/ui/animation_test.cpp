/*
 * Drives ui::animate and layer animations on the fixture's clock, which moves only when a test
 * advances it. A change made inside an animation block sets the model value at once.
 * presentation() then moves from the value on screen to the model value along the chosen curve,
 * after any delay. The completion runs once at the end, or with false if the animations are
 * removed first. Layer animation groups move only the presentation and report each stop to their
 * delegate under their key.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/animation.h"
#include "platform/ui/view.h"
#include "support/environment_fixture.h"

namespace {

using graphics::Point;
using graphics::Rect;

class AnimationTest : public testsupport::AppTest {
 protected:
  void advanceSeconds(double s) { advance(ui::detail::seconds(s)); }
};

TEST_F(AnimationTest, ModelValuesAreFinalAtOnceAndCompletionRunsOnceAfterTheDuration) {
  auto view = ui::View::create(Rect(0, 0, 100, 100));
  std::vector<bool> completions;
  ui::animate(
      0.5,
      [&] {
        view->setFrame(Rect(200, 0, 100, 100));
        view->setAlpha(0.2);
      },
      [&](bool finished) { completions.push_back(finished); });

  EXPECT_EQ(view->frame(), Rect(200, 0, 100, 100));
  EXPECT_EQ(view->alpha(), 0.2);
  runUntilIdle();
  // The 0.5 s duration is reached only after 0.49 + 0.01 s, when the completion runs once with
  // true; 5 more seconds add no second call.
  advanceSeconds(0.49);
  EXPECT_TRUE(completions.empty());
  advanceSeconds(0.01);
  EXPECT_EQ(completions, std::vector<bool>{true});
  advanceSeconds(5);
  EXPECT_EQ(completions, std::vector<bool>{true});
}

TEST_F(AnimationTest, PresentationMovesAlongTheCurveWhileTheModelStaysFinal) {
  auto view = ui::View::create(Rect(0, 0, 100, 100));
  ui::animate(ui::AnimationOptions{1.0, 0, ui::Curve::Linear}, [&] { view->setCenter(Point{150, 50}); });
  advanceSeconds(0.25);
  // The centre moves linearly from x 50 to 150 over 1 s, so at 0.25 s it is at 50 + 0.25 × 100 =
  // 75, while center() already reports 150.
  EXPECT_NEAR(view->presentation().center.x, 75, 1e-6);
  EXPECT_EQ(view->center().x, 150);
  advanceSeconds(1);
  EXPECT_EQ(view->presentation().center.x, 150);
}

TEST_F(AnimationTest, EasedCurvesStartAndEndSlowerThanLinear) {
  // At a quarter, ease-in lags the linear value and ease-out leads it; ease-in-out crosses the
  // middle at 0.5, and each curve maps 0 to 0 and 1 to 1.
  EXPECT_LT(ui::curveProgress(ui::Curve::EaseIn, 0.25), 0.25);
  EXPECT_GT(ui::curveProgress(ui::Curve::EaseOut, 0.25), 0.25);
  EXPECT_NEAR(ui::curveProgress(ui::Curve::EaseInOut, 0.5), 0.5, 1e-6);
  for (auto curve : {ui::Curve::Linear, ui::Curve::EaseIn, ui::Curve::EaseOut, ui::Curve::EaseInOut}) {
    EXPECT_NEAR(ui::curveProgress(curve, 0), 0, 1e-9);
    EXPECT_NEAR(ui::curveProgress(curve, 1), 1, 1e-9);
  }
}

TEST_F(AnimationTest, DelayHoldsTheStartValueAndPostponesTheCompletion) {
  auto view = ui::View::create(Rect(0, 0, 10, 10));
  bool done = false;
  ui::animate(ui::AnimationOptions{0.5, 1.0, ui::Curve::Linear}, [&] { view->setAlpha(0); },
              [&](bool) { done = true; });
  // The second option is the 1 s delay, so alpha is still 1 at 0.9 s. At 1.25 s, halfway through
  // the 0.5 s fade from 1 to 0, it is 0.5; the completion waits until 1.5 s.
  advanceSeconds(0.9);
  EXPECT_EQ(view->presentation().alpha, 1);
  advanceSeconds(0.35);
  EXPECT_NEAR(view->presentation().alpha, 0.5, 1e-6);
  EXPECT_FALSE(done);
  advanceSeconds(0.25);
  EXPECT_TRUE(done);
}

TEST_F(AnimationTest, AViewRemovedDuringAnAnimationStillGetsItsCompletion) {
  auto parent = ui::View::create(Rect(0, 0, 300, 300));
  std::weak_ptr<ui::View> weak;
  int completions = 0;
  {
    auto card = ui::View::create(Rect(0, 0, 50, 50));
    weak = card;
    parent->addSubview(card);
    // The completion captures card by value, so the view lives past this scope and past its
    // removal from parent; after 0.1 s the completion still runs once, finished, and parent has no
    // subviews.
    ui::animate(0.1, [&] { card->setFrame(Rect(400, 0, 50, 50)); },
                [&completions, card](bool finished) {
                  EXPECT_TRUE(finished);
                  ++completions;
                  card->removeFromSuperview();
                });
    card->removeFromSuperview();
  }
  advanceSeconds(0.1);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(parent->subviews().empty());
}

TEST_F(AnimationTest, RemovingAnimationsShowsTheModelAndReportsNotFinished) {
  auto view = ui::View::create(Rect(0, 0, 10, 10));
  std::vector<bool> completions;
  ui::animate(1.0, [&] { view->setAlpha(0); }, [&](bool f) { completions.push_back(f); });
  advanceSeconds(0.5);
  // Removed halfway, the presentation jumps to the model's 0, and the completion reports false
  // once; the rest of the second brings no other call.
  view->removeAllAnimations();
  EXPECT_EQ(view->presentation().alpha, 0);
  advanceSeconds(0.5);
  EXPECT_EQ(completions, std::vector<bool>{false});
}

TEST_F(AnimationTest, ANewAnimationStartsFromWhatIsOnScreen) {
  auto view = ui::View::create(Rect(0, 0, 10, 10));
  ui::animate(ui::AnimationOptions{1.0, 0, ui::Curve::Linear}, [&] { view->setAlpha(0); });
  advanceSeconds(0.5);
  // The second animation starts from the 0.5 then on screen; 0.5 s into its 1 s linear run it
  // shows 0.5 + 0.5 × (1 − 0.5) = 0.75.
  ui::animate(ui::AnimationOptions{1.0, 0, ui::Curve::Linear}, [&] { view->setAlpha(1); });
  EXPECT_NEAR(view->presentation().alpha, 0.5, 1e-6);
  advanceSeconds(0.5);
  EXPECT_NEAR(view->presentation().alpha, 0.75, 1e-6);
}

TEST_F(AnimationTest, ChangesOutsideABlockShowAtOnce) {
  auto view = ui::View::create(Rect(0, 0, 10, 10));
  ui::animate(1.0, [&] { view->setAlpha(0); });
  view->setAlpha(0.7);
  EXPECT_EQ(view->presentation().alpha, 0.7);
}

class RecordingDelegate : public ui::LayerAnimationDelegate {
 public:
  void animationDidStop(const std::string& key, bool finished) override { stops.emplace_back(key, finished); }
  std::vector<std::pair<std::string, bool>> stops;
};

TEST_F(AnimationTest, LayerAnimationGroupAnimatesThePresentationAndTellsItsDelegateWhenItStops) {
  auto tile = ui::View::create(Rect(0, 100, 80, 80));
  tile->setAlpha(0);
  auto delegate = std::make_shared<RecordingDelegate>();
  ui::AnimationGroup group;
  group.duration = 0.4;
  group.delegate = delegate;
  group.animations = {
      {ui::LayerProperty::Opacity, {0, 0}, {1, 0}, 0, ui::Curve::Linear},
      {ui::LayerProperty::Position, {40, 190}, {40, 140}, 0.4, ui::Curve::Linear},
      {ui::LayerProperty::Scale, {0.6, 0}, {1.0, 0}, 0.4, ui::Curve::EaseIn},
  };
  tile->addLayerAnimation("animationGroup", group);
  // At 0.2 s, halfway through the 0.4 s group: opacity going 0 to 1 gives 0.5, y going 190 to 140
  // gives 165, and the ease-in scale from 0.6 to 1.0 lies above 0.6 but below the linear 0.8.
  advanceSeconds(0.2);
  const ui::Presentation mid = tile->presentation();
  EXPECT_NEAR(mid.alpha, 0.5, 1e-6);
  EXPECT_NEAR(mid.center.y, 165, 1e-6);
  EXPECT_GT(mid.transform.a, 0.6);
  EXPECT_LT(mid.transform.a, 0.8);  // ease-in: less than halfway
  EXPECT_EQ(tile->alpha(), 0);      // the model is untouched
  // After the full 0.4 s the delegate hears one finished stop, the key is gone, and the
  // presentation falls back to the model's alpha 0.
  advanceSeconds(0.2);
  EXPECT_EQ(delegate->stops, (std::vector<std::pair<std::string, bool>>{{"animationGroup", true}}));
  EXPECT_TRUE(tile->layerAnimationKeys().empty());
  EXPECT_EQ(tile->presentation().alpha, 0);

  // The replaced run reports false as the second stop; the replacing run finishes after 0.4 s as
  // the third, with true.
  tile->addLayerAnimation("animationGroup", group);
  tile->addLayerAnimation("animationGroup", group);  // replaces the running one
  advanceSeconds(0.4);
  EXPECT_EQ(delegate->stops.size(), 3u);
  EXPECT_FALSE(delegate->stops[1].second);
  EXPECT_TRUE(delegate->stops[2].second);
}

}  // namespace
