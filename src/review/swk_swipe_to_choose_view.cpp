/*
 * Builds a swipe card and runs its swipe behaviour. The constructor styles the card, adds a
 * full-size image view with two stamped label views over it, and installs swipe options whose
 * onPan first sets the labels' opacity and then calls the user's onPan. The pan recogniser drives
 * everything after that. Began records the centre, transform and tilt sign in viewState_, later
 * changes move and tilt the card from those values, and Ended or a cancel either springs the card
 * back or passes an SWKSwipeResult to onChosen. The default onChosen animates the card off its
 * superview, removes it, then runs the result's completion, which tells the delegate. swk_swipe
 * takes the same path by code, and chosen_ turns any later pan event or swipe into a no-op.
 */
#include "review/swk_swipe_to_choose_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/graphics/font.h"
#include "platform/ui/label.h"

namespace {

using graphics::Point;
using graphics::Rect;

// Converts degrees to radians; for example, 15 degrees gives about 0.262.
double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// The application ships no translations: a localised text is its key. Upper-casing touches ASCII letters
// only, so multi-byte UTF-8 sequences pass unchanged.
std::string localizedUppercase(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return key;
}

// Whether the rectangles share some area.
bool overlaps(const Rect& a, const Rect& b) {
  // The comparisons are strict, so rectangles that only touch along an edge do not count: a at x
  // 0..100 and b at x 100..200 fail on 100 < 100. The exit loop therefore stops as soon as the
  // card's edge reaches the superview's edge.
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// Only the origin moves and the size is kept. The exit loop uses this to step the card along its
// translation.
Rect offsetRect(const Rect& r, Point by) { return Rect(r.x() + by.x, r.y() + by.y, r.width(), r.height()); }

}  // namespace

// Both texts are upper-cased here, and constructBorderedLabelWithText upper-cases whatever text it
// is given again.
SWKSwipeToChooseViewOptions::SWKSwipeToChooseViewOptions()
    : likedText(localizedUppercase("忘记")), nopeText(localizedUppercase("记住")) {}

SWKSwipeOptions::OnChosen SWKSwipeOptions::exitScreenOnChosenWithDuration(double duration, ui::Curve curve) {
  // The closure captures duration and curve by value, so it can be stored as the default onChosen
  // and run long after this call.
  return [duration, curve](const SWKSwipeResult& result) {
    // The strong pointer keeps the card alive through the animation, because its completion
    // removes the card from the superview.
    const std::shared_ptr<SWKSwipeToChooseView> view = result.view;
    Rect destination = view->frame();
    // A zero translation, or a card without a superview, skips the loop, which would otherwise
    // never end. Example: frame x 0..300 in bounds 0..320 with translation (120, 0) steps to
    // 120..420 and then 240..540, both still overlapping, and stops at 360..660.
    if (const ui::ViewPtr superview = view->superview();
        superview && (result.translation.x != 0 || result.translation.y != 0)) {
      while (overlaps(destination, superview->bounds())) destination = offsetRect(destination, result.translation);
    }
    // The completion ignores its finished flag, so the card is removed and the completion runs
    // either way.
    ui::animate(ui::AnimationOptions{duration, 0, curve}, [&] { view->setFrame(destination); },
                [view, completion = result.onCompletion](bool) {
                  // The card is removed before the completion runs, so the delegate is told about
                  // a card that is already out of its superview.
                  view->removeFromSuperview();
                  if (completion) completion();
                });
  };
}

SWKSwipeToChooseView::SWKSwipeToChooseView(const Rect& frame, std::optional<SWKSwipeToChooseViewOptions> options)
    : ui::View(frame), options_(options ? std::move(*options) : SWKSwipeToChooseViewOptions{}) {
  setupView();
  // The image view must exist first, because the label views read its width and are added to it.
  constructImageView();
  constructLikedView();
  constructNopeImageView();
  // This runs last, so the current centre and transform recorded by the swipe set-up are those of
  // the finished card.
  setupSwipeToChoose();
}

std::shared_ptr<SWKSwipeToChooseView> SWKSwipeToChooseView::create(const Rect& frame,
                                                                   std::optional<SWKSwipeToChooseViewOptions> options) {
  // The swipe methods call shared_from_this(), which needs the card to be owned by a shared_ptr
  // such as the one made here.
  return std::make_shared<SWKSwipeToChooseView>(frame, std::move(options));
}

void SWKSwipeToChooseView::setupView() {
  setBackgroundColor(graphics::Color::clear());
  layer().cornerRadius = 5;
  // Clipping lets the corner radius also cut off the image view's content.
  setClipsToBounds(true);
  layer().borderWidth = 2;
  layer().borderColor = graphics::Color::fromRGBA8(220, 220, 220);
}

void SWKSwipeToChooseView::constructImageView() {
  // The image view takes the card's bounds at construction.
  imageView_ = ui::ImageView::create(bounds());
  imageView_->setClipsToBounds(true);
  addSubview(imageView_);
}

void SWKSwipeToChooseView::constructLikedView() {
  // The liked label sits 10 points in from the left and 20 down, at half the card's width; a card
  // 300 wide gives (10, 20, 150, 65).
  const Rect frame(10, 20, imageView_->bounds().width() / 2, 65);
  likedView_ = ui::View::create(frame);
  constructBorderedLabelWithText(*likedView_, options_.likedText, options_.likedColor, options_.likedRotationAngle);
  // Labels start hidden and become visible only through updateLabels.
  likedView_->setAlpha(0);
  imageView_->addSubview(likedView_);
}

void SWKSwipeToChooseView::constructNopeImageView() {
  const double width = imageView_->bounds().width() / 2;
  // With x = width − 10, a card 300 wide gives (140, 20, 150, 65), whose right edge at 290 leaves
  // the same 10-point margin as the liked label.
  const Rect frame(width - 10, 20, width, 65);
  nopeView_ = ui::View::create(frame);
  constructBorderedLabelWithText(*nopeView_, options_.nopeText, options_.nopeColor, options_.nopeRotationAngle);
  nopeView_->setAlpha(0);
  imageView_->addSubview(nopeView_);
}

void SWKSwipeToChooseView::setupSwipeToChoose() {
  SWKSwipeOptions swipe;
  // Only the delegate and threshold come from the card's options; durations, rotationFactor and
  // the exit keep the SWKSwipeOptions defaults.
  swipe.delegate = options_.delegate;
  swipe.threshold = options_.threshold;
  // The card owns its options, so the block never outlives `this`.
  swipe.onPan = [this](const SWKPanState& state) {
    updateLabels(state);
    if (options_.onPan) options_.onPan(state);
  };
  swk_swipeToChooseSetup(std::move(swipe));
}

void SWKSwipeToChooseView::updateLabels(const SWKPanState& state) {
  // thresholdRatio is already clamped to 0..1, so it can be used as an alpha directly: a drag of
  // 50 points left with threshold 100 gives nope 0.5 and liked 0.
  switch (state.direction) {
    case SWKSwipeDirectionLeft:
      likedView_->setAlpha(0);
      nopeView_->setAlpha(state.thresholdRatio);
      break;
    case SWKSwipeDirectionRight:
      likedView_->setAlpha(state.thresholdRatio);
      nopeView_->setAlpha(0);
      break;
    // Covers a horizontal translation of exactly 0, such as the (0, 0) report after a spring-back,
    // which hides both labels.
    default:
      likedView_->setAlpha(0);
      nopeView_->setAlpha(0);
      break;
  }
}

// --- The swipe behaviour -------------------------------------------------------------------------

void SWKSwipeToChooseView::swk_swipeToChooseSetup(std::optional<SWKSwipeOptions> options) {
  swkOptions_ = options ? std::move(*options) : SWKSwipeOptions{};
  // Resets the rotation sign to 1 and records where the card sits now.
  viewState_ = SWKViewState{center(), transform(), 1};
  // Removing the earlier recogniser keeps a repeated set-up from leaving two recognisers that
  // would each move the card.
  if (pan_) removeGestureRecognizer(*pan_);
  pan_ = ui::PanGesture::create([this](ui::PanGesture& pan) { swk_onSwipeToChoosePanGestureRecognizer(pan); });
  addGestureRecognizer(pan_);
}

void SWKSwipeToChooseView::swk_swipeToChooseSetupIfNecessary() {
  // For a card built by the constructor both values are already set, so this does nothing.
  // Otherwise it installs default options with no delegate and no onPan.
  if (!swkOptions_ || !viewState_) swk_swipeToChooseSetup();
}

void SWKSwipeToChooseView::swk_onSwipeToChoosePanGestureRecognizer(ui::PanGesture& pan) {
  // Once the card is chosen, every pan event is dropped, including Ended, so its exit cannot start
  // twice.
  if (chosen_) return;
  const ui::ViewPtr parent = superview();
  using State = ui::GestureRecognizer::State;
  switch (pan.state()) {
    case State::Began: {
      // These are recorded at the start of each drag, so each drag is measured from where the card
      // sits at that moment.
      viewState_->originalCenter = center();
      viewState_->originalTransform = transform();
      const double touchY = pan.locationInView(this).y;
      // A touch above the centre tilts with sign 1; a touch at or below it gives −1.
      viewState_->rotationDirection = touchY < center().y ? 1 : -1;
      break;
    }
    case State::Ended:
      swk_finalizePosition();
      break;
    case State::Cancelled:
    case State::Failed:
      // The touch was taken away: never leave the card where the finger last had it.
      swk_returnToOriginalCenter();
      swk_executeOnPanBlockForTranslation(Point{0, 0});
      break;
    default: {
      const Point translation = pan.translationInView(parent.get());
      // Translation is cumulative since Began, so the centre is set from originalCenter rather
      // than moved step by step. For example, (160, 240) plus (40, −10) gives (200, 230).
      setCenter(Point{viewState_->originalCenter.x + translation.x, viewState_->originalCenter.y + translation.y});
      swk_rotateForTranslation(translation, viewState_->rotationDirection);
      swk_executeOnPanBlockForTranslation(translation);
      break;
    }
  }
}

void SWKSwipeToChooseView::swk_rotateForTranslation(Point translation, double rotationDirection) {
  // Example: x 50 with rotationFactor 3 gives 1.5 degrees, which is applied on top of the original
  // transform, not the current one.
  const double degrees = translation.x / 100 * swkOptions_->rotationFactor;
  setTransform(viewState_->originalTransform.rotatedBy(radians(degrees) * rotationDirection));
}

void SWKSwipeToChooseView::swk_executeOnPanBlockForTranslation(Point translation) {
  // Without an onPan no state is built.
  if (!swkOptions_->onPan) return;
  SWKPanState state;
  state.view = this;
  state.direction = translation.x > 0   ? SWKSwipeDirectionRight
                    : translation.x < 0 ? SWKSwipeDirectionLeft
                                        : SWKSwipeDirectionNone;
  // Example with threshold 100: x −250 gives a ratio of 1, and x 30 gives 0.3.
  state.thresholdRatio = std::min(std::abs(translation.x) / swkOptions_->threshold, 1.0);
  swkOptions_->onPan(state);
}

int SWKSwipeToChooseView::swk_directionOfExceededThreshold() const {
  const double x = center().x;
  const double origin = viewState_->originalCenter.x;
  // The tests are strict. With origin 160 and threshold 100, a centre at 260 gives none and one at
  // 261 gives right.
  if (x > origin + swkOptions_->threshold) return SWKSwipeDirectionRight;
  if (x < origin - swkOptions_->threshold) return SWKSwipeDirectionLeft;
  return SWKSwipeDirectionNone;
}

void SWKSwipeToChooseView::swk_finalizePosition() {
  // A release short of the threshold animates back, then reports a zero translation so the labels
  // fade out.
  if (swk_directionOfExceededThreshold() == SWKSwipeDirectionNone) {
    swk_returnToOriginalCenter();
    swk_executeOnPanBlockForTranslation(Point{0, 0});
    return;
  }
  const Point c = center();
  // The exit receives the centre's offset from the drag start, which the default exit repeats
  // until the card has left.
  swk_exitSuperviewFromTranslation(Point{c.x - viewState_->originalCenter.x, c.y - viewState_->originalCenter.y});
}

void SWKSwipeToChooseView::swk_returnToOriginalCenter() {
  // The completion holds self, so the card stays alive until the delegate has been told.
  auto self = std::static_pointer_cast<SWKSwipeToChooseView>(shared_from_this());
  ui::animate(
      ui::AnimationOptions{swkOptions_->swipeCancelledAnimationDuration, 0, swkOptions_->swipeCancelledAnimationOptions},
      [&] {
        setTransform(viewState_->originalTransform);
        setCenter(viewState_->originalCenter);
      },
      [self](bool) {
        // The delegate is held weakly, so a delegate that is gone is simply not told.
        if (auto delegate = self->swkOptions_->delegate.lock()) delegate->viewDidCancelSwipe(*self);
      });
}

void SWKSwipeToChooseView::swk_exitSuperviewFromTranslation(Point translation) {
  // These are set before onChosen runs, so touches and swipes during the exit animation are
  // ignored.
  chosen_ = true;
  setUserInteractionEnabled(false);
  auto self = std::static_pointer_cast<SWKSwipeToChooseView>(shared_from_this());
  SWKSwipeResult result;
  result.view = self;
  result.translation = translation;
  result.direction = swk_directionOfExceededThreshold();
  // The direction is captured by value because result is a local that is gone once this method
  // returns.
  result.onCompletion = [self, direction = result.direction] {
    if (auto delegate = self->swkOptions_->delegate.lock()) delegate->view_wasChosenWithDirection(*self, direction);
  };
  // With no onChosen the card stays where it was released, marked chosen with touches off, and the
  // delegate is not told.
  if (swkOptions_->onChosen) swkOptions_->onChosen(result);
}

void SWKSwipeToChooseView::swk_swipe(int direction) {
  swk_swipeToChooseSetupIfNecessary();
  if (chosen_) return;
  // Any other value goes to swk_finalizePosition, which springs the card back unless its centre
  // already lies beyond the threshold.
  if (direction != SWKSwipeDirectionLeft && direction != SWKSwipeDirectionRight) {
    swk_finalizePosition();
    return;
  }
  chosen_ = true;
  setUserInteractionEnabled(false);
  // The extra point is needed because the threshold test is strict; moving exactly threshold
  // points would spring back.
  const double distance = swkOptions_->threshold + 1;
  const Point translation{direction == SWKSwipeDirectionRight ? distance : -distance, 0};
  auto self = std::static_pointer_cast<SWKSwipeToChooseView>(shared_from_this());
  ui::animate(
      ui::AnimationOptions{swkOptions_->swipeAnimationDuration, 0, swkOptions_->swipeAnimationOptions},
      [&] {
        // The card moves from its current centre, while the threshold test later compares against
        // viewState_'s centre, so the exit relies on the card resting there.
        const Point c = center();
        setCenter(Point{c.x + translation.x, c.y + translation.y});
        // The tilt sign is fixed at 1 because there is no touch to compare with the centre.
        swk_rotateForTranslation(translation, 1);
        // The report has a ratio of 1, so the side's label shows at full opacity.
        swk_executeOnPanBlockForTranslation(translation);
      },
      [self](bool) { self->swk_finalizePosition(); });
}

void constructBorderedLabelWithText(ui::View& view, const std::string& text, const graphics::Color& color,
                                    double angle) {
  view.layer().borderColor = color;
  // These are the stamp's border and corners; the label added below inherits only its colour.
  view.layer().borderWidth = 5;
  view.layer().cornerRadius = 10;
  // The label fills the stamp's bounds, so the stamp's frame sets the text area.
  auto label = ui::Label::create(view.bounds());
  label->setText(localizedUppercase(text));
  label->setTextAlignment(graphics::TextAlignment::Center);
  label->setFont(graphics::Font::named("HelveticaNeue-CondensedBlack", 48));
  label->setTextColor(color);
  view.addSubview(label);
  // The transform is built from the identity, so any earlier rotation is replaced; the label
  // rotates with the view.
  view.setTransform(graphics::AffineTransform::identity().rotatedBy(radians(angle)));
}
