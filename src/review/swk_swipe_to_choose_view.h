// The swipe card: a view that follows a dragging finger, tilts as it moves, fades in a stamped label for
// the side it is dragged to, and on release either flies off its superview (a choice) or springs back to
// where the drag began (a cancelled swipe), telling its delegate either outcome.
//
// Directions: 0 none, 1 left, 2 right. The label of a drag to the left is `nopeText` ("记住"), of a drag
// to the right `likedText` ("忘记"); each reaches full opacity at the threshold and stays there beyond.
// A release counts as a choice only when the card's centre has moved strictly more than `threshold`
// points sideways from where the drag began; exactly at the threshold it springs back.
//
// A card is chosen at most once: from the moment its exit (or a swipe by code) starts, it ignores
// touches and further swipes, so one card never reports two choices. A drag that the touch system
// cancels springs back and reports the cancel like a release short of the threshold, so a card is
// never left mid-screen.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plan/palette.h"
#include "platform/graphics/affine_transform.h"
#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

enum SWKSwipeDirection : int {
  SWKSwipeDirectionNone = 0,
  SWKSwipeDirectionLeft = 1,
  SWKSwipeDirectionRight = 2,
};

class SWKSwipeToChooseView;

// Each operation is sent only when the delegate answers it; the defaults do nothing.
class SWKSwipeToChooseDelegate {
 public:
  virtual ~SWKSwipeToChooseDelegate() = default;
  // The card has left the screen and its superview.
  virtual void view_wasChosenWithDirection(SWKSwipeToChooseView& /*view*/, int /*direction*/) {}
  // The card is back at its place after a swipe that did not pass the threshold.
  virtual void viewDidCancelSwipe(SWKSwipeToChooseView& /*view*/) {}
};

// One movement of the card.
struct SWKPanState {
  SWKSwipeToChooseView* view = nullptr;
  int direction = SWKSwipeDirectionNone;
  double thresholdRatio = 0;  // min(|horizontal translation| / threshold, 1)
};

// A choice, handed to the exit behaviour.
struct SWKSwipeResult {
  std::shared_ptr<SWKSwipeToChooseView> view;
  graphics::Point translation;
  int direction = SWKSwipeDirectionNone;
  std::function<void()> onCompletion;  // tells the delegate; run once the card has gone
};

// What the user of a card sets before making it.
struct SWKSwipeToChooseViewOptions {
  std::weak_ptr<SWKSwipeToChooseDelegate> delegate;
  std::string likedText;  // the label of a drag to the right
  graphics::Color likedColor = graphics::Color::fromRGBA8(247, 91, 37);
  double likedRotationAngle = -15;  // degrees
  std::string nopeText;  // the label of a drag to the left
  graphics::Color nopeColor = palette::kGreen;
  double nopeRotationAngle = 15;  // degrees
  double threshold = 100;         // points
  std::function<void(const SWKPanState&)> onPan;

  SWKSwipeToChooseViewOptions();
};

// The behaviour a card builds for itself from its options.
struct SWKSwipeOptions {
  using OnChosen = std::function<void(const SWKSwipeResult&)>;

  std::weak_ptr<SWKSwipeToChooseDelegate> delegate;
  double threshold = 100;
  double swipeCancelledAnimationDuration = 0.2;
  ui::Curve swipeCancelledAnimationOptions = ui::Curve::EaseOut;
  double swipeAnimationDuration = 0.1;
  ui::Curve swipeAnimationOptions = ui::Curve::EaseIn;
  double rotationFactor = 3;
  std::function<void(const SWKPanState&)> onPan;
  OnChosen onChosen = exitScreenOnChosenWithDuration(0.1, ui::Curve::Linear);

  // The exit: moves the card by its translation again and again until it no longer meets its
  // superview's bounds, animates its frame there, removes it from its superview, then completes.
  static OnChosen exitScreenOnChosenWithDuration(double duration, ui::Curve curve);
};

// What the card records at the start of each drag.
struct SWKViewState {
  graphics::Point originalCenter;
  graphics::AffineTransform originalTransform;
  double rotationDirection = 1;  // 1 rotates away from the centre, -1 towards it
};

class SWKSwipeToChooseView : public ui::View {
 public:
  // Options none: fresh defaults.
  SWKSwipeToChooseView(const graphics::Rect& frame, std::optional<SWKSwipeToChooseViewOptions> options);
  static std::shared_ptr<SWKSwipeToChooseView> create(const graphics::Rect& frame,
                                                      std::optional<SWKSwipeToChooseViewOptions> options = {});

  const SWKSwipeToChooseViewOptions& options() const { return options_; }
  const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
  const ui::ViewPtr& likedView() const { return likedView_; }
  const ui::ViewPtr& nopeView() const { return nopeView_; }

  // --- The swipe behaviour ----------------------------------------------------------------------
  // Keeps the options (defaults when none), records the current centre and transform and adds the pan
  // recogniser. Replaces an earlier set-up.
  void swk_swipeToChooseSetup(std::optional<SWKSwipeOptions> options = {});
  void swk_swipeToChooseSetupIfNecessary();
  // Swipes the card by code: to the side given it moves threshold + 1 points (tilting, the side's label at
  // full opacity) over swipeAnimationDuration, then exits; none springs back at once. Ignored once the
  // card has been chosen.
  void swk_swipe(int direction);
  const std::optional<SWKSwipeOptions>& swk_options() const { return swkOptions_; }
  const std::optional<SWKViewState>& swk_viewState() const { return viewState_; }
  // Whether the card has been chosen (its exit or a swipe by code has started).
  bool isChosen() const { return chosen_; }

 private:
  void setupView();
  void constructImageView();
  void constructLikedView();
  void constructNopeImageView();
  void setupSwipeToChoose();
  void updateLabels(const SWKPanState& state);

  void swk_onSwipeToChoosePanGestureRecognizer(ui::PanGesture& pan);
  void swk_rotateForTranslation(graphics::Point translation, double rotationDirection);
  void swk_executeOnPanBlockForTranslation(graphics::Point translation);
  int swk_directionOfExceededThreshold() const;
  void swk_finalizePosition();
  void swk_returnToOriginalCenter();
  void swk_exitSuperviewFromTranslation(graphics::Point translation);

  SWKSwipeToChooseViewOptions options_;
  std::shared_ptr<ui::ImageView> imageView_;
  ui::ViewPtr likedView_;
  ui::ViewPtr nopeView_;
  std::optional<SWKSwipeOptions> swkOptions_;
  std::optional<SWKViewState> viewState_;
  std::shared_ptr<ui::PanGesture> pan_;
  bool chosen_ = false;
};

// Makes `view` a stamped label: a border of `color`, the text upper-cased in `color`, the whole view
// rotated by `angle` degrees from the identity.
void constructBorderedLabelWithText(ui::View& view, const std::string& text, const graphics::Color& color,
                                    double angle);
