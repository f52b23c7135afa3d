/*
 * Carries the base recogniser's state machine and the tap, pan, long-press and pinch recognisers.
 * The router feeds each recogniser the touch callbacks, and they call setState. setState runs the
 * actions for every state but Possible and Failed, then notifies the router. Pan keeps a trimmed
 * list of samples for its velocity, and long press arms a main run-loop timer. Pinch is driven
 * only by deliverPinch, which remembers the active pinch in a function-local weak pointer.
 */
#include "platform/ui/gesture.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "platform/ui/view.h"

namespace ui {
namespace {

// How far a finger may wander before a tap or long press fails and a pan begins.
constexpr double kTouchSlop = 10;
// How far back from the finger's last move its velocity looks, and how long it may rest after that move
// before lifting and still flick (seconds).
constexpr double kVelocityWindow = 0.1;

double distance(graphics::Point a, graphics::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double secondsBetween(const Touch& earlier, const Touch& later) {
  // Negative when `later` is stamped before `earlier`.
  return std::chrono::duration<double>(later.timestamp - earlier.timestamp).count();
}

}  // namespace

graphics::Point Touch::locationIn(const View* view) const {
  // With nullptr the window location is returned unchanged.
  return view ? view->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

GestureRecognizer::~GestureRecognizer() = default;

std::shared_ptr<View> GestureRecognizer::view() const {
  // view_ is a raw pointer. Locking the view's weak self-reference gives null when the view is not
  // yet owned by a shared_ptr.
  return view_ ? view_->weak_from_this().lock() : nullptr;
}

void GestureRecognizer::touchCancelled(const Touch&) {
  // A cancel before recognising counts as failing, so no action runs.
  setState(state_ == State::Began || state_ == State::Changed ? State::Cancelled : State::Failed);
}

void GestureRecognizer::setState(State state) {
  state_ = state;
  if (state != State::Possible && state != State::Failed) {
    // Keeps the recogniser alive in case an action drops its last owner.
    const auto keep = shared_from_this();
    // Actions run from a copy, so one added during the run does not run now.
    const std::vector<Action> actions = actions_;
    for (const Action& action : actions) action(*this);
  }
  // The router hears of every state, Possible and Failed included.
  if (stateChanged_) stateChanged_();
}

// --- Tap -------------------------------------------------------------------------------------------

std::shared_ptr<TapGesture> TapGesture::create(std::function<void(TapGesture&)> action) {
  auto tap = std::shared_ptr<TapGesture>(new TapGesture());
  // The wrapper casts back to the concrete type, so callers get a TapGesture& from the base's
  // action list.
  if (action) tap->addAction([action](GestureRecognizer& r) { action(static_cast<TapGesture&>(r)); });
  return tap;
}

void TapGesture::touchBegan(const Touch&) {}

void TapGesture::touchMoved(const Touch& touch) {
  // Strictly greater than the slop, so a finger exactly 10 points away still taps.
  if (distance(touch.windowLocation, firstTouch().windowLocation) > kTouchSlop) setState(State::Failed);
}

void TapGesture::touchEnded(const Touch& touch) {
  // Checked again at the lift, whose location may differ from the last move's.
  setState(distance(touch.windowLocation, firstTouch().windowLocation) > kTouchSlop ? State::Failed
                                                                                     : State::Ended);
}

// --- Pan -------------------------------------------------------------------------------------------

std::shared_ptr<PanGesture> PanGesture::create(std::function<void(PanGesture&)> action) {
  auto pan = std::shared_ptr<PanGesture>(new PanGesture());
  if (action) pan->addAction([action](GestureRecognizer& r) { action(static_cast<PanGesture&>(r)); });
  return pan;
}

graphics::Point PanGesture::translationInView(const View* view) const {
  const graphics::Point now = currentTouch().locationIn(view);
  const graphics::Point start = firstTouch().locationIn(view);
  // Example: down at (100, 100) and now at (130, 90) gives (30, -10).
  return graphics::Point{now.x - start.x, now.y - start.y};
}

graphics::Point PanGesture::velocityInView(const View* view) const {
  // Needs the touch-down plus at least one move; with the touch-down alone it is zero.
  if (samples_.size() < 2) return {};
  const Touch& first = samples_.front();
  const Touch& last = samples_.back();
  // At the lift the current touch is the lift; while the finger moves it is the last move itself.
  if (secondsBetween(last, currentTouch()) > kVelocityWindow) return {};
  // Mean velocity from the front sample to the newest one. Example: y=0 at t=0 and y=200 at t=0.1
  // gives 2000 points per second.
  const double dt = secondsBetween(first, last);
  // Equal timestamps would divide by zero.
  if (dt <= 0) return {};
  const graphics::Point now = last.locationIn(view);
  const graphics::Point before = first.locationIn(view);
  return graphics::Point{(now.x - before.x) / dt, (now.y - before.y) / dt};
}

// Each touch sequence starts its samples afresh with the touch-down alone.
void PanGesture::touchBegan(const Touch& touch) { samples_.assign(1, touch); }

void PanGesture::touchMoved(const Touch& touch) {
  samples_.push_back(touch);
  // The front stays the newest sample at or before the window's start (or the oldest one there is).
  while (samples_.size() > 2 && secondsBetween(samples_[1], touch) >= kVelocityWindow) {
    // Example: samples at 0, 0.05, 0.12 and a move at 0.2. Since 0.2-0.05 ≥ 0.1, the 0 sample
    // goes; 0.2-0.12 < 0.1 stops the loop. The front is then 0.05, the newest sample at or before
    // the window start 0.1.
    samples_.erase(samples_.begin());
  }
  if (state() == State::Possible) {
    // Pan begins at the slop distance itself (>=), while tap and long press fail only beyond it
    // (>).
    if (distance(touch.windowLocation, firstTouch().windowLocation) >= kTouchSlop) {
      // Asked once, since the state leaves Possible either way.
      setState(!shouldBegin_ || shouldBegin_(*this) ? State::Began : State::Failed);
    }
  } else {
    setState(State::Changed);
  }
}

void PanGesture::touchEnded(const Touch&) {
  // A lift before the slop was reached fails the pan, so a short touch never ends one.
  setState(state() == State::Possible ? State::Failed : State::Ended);
}

// --- Long press ------------------------------------------------------------------------------------

std::shared_ptr<LongPressGesture> LongPressGesture::create(std::function<void(LongPressGesture&)> action) {
  auto press = std::shared_ptr<LongPressGesture>(new LongPressGesture());
  if (action) press->addAction([action](GestureRecognizer& r) { action(static_cast<LongPressGesture&>(r)); });
  return press;
}

void LongPressGesture::touchBegan(const Touch&) {
  // The timer holds only a weak pointer, so it does not keep the recogniser alive.
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = foundation::RunLoop::main().postAfter(detail::seconds(minimumDuration_), [weak] {
    auto self = weak.lock();
    // Begins only if still Possible, so a touch that moved beyond the slop or lifted first is not
    // turned into a press.
    if (self && self->state() == State::Possible) static_cast<LongPressGesture&>(*self).setState(State::Began);
  });
}

void LongPressGesture::touchMoved(const Touch& touch) {
  if (state() == State::Possible) {
    // Only a press that has not yet begun fails by moving; after Began, moves are reported as
    // Changed.
    if (distance(touch.windowLocation, firstTouch().windowLocation) > kTouchSlop) setState(State::Failed);
  } else {
    setState(State::Changed);
  }
}

void LongPressGesture::touchEnded(const Touch&) {
  // A lift before the timer fired fails the press.
  setState(state() == State::Possible ? State::Failed : State::Ended);
}

void LongPressGesture::reset() {
  // Once reset, the state is Possible again, so a timer left running could begin the next touch
  // sequence.
  if (timer_) timer_->cancel();
  timer_.reset();
}

// --- Pinch ----------------------------------------------------------------------------------------------

std::shared_ptr<PinchGesture> PinchGesture::create(std::function<void(PinchGesture&)> action) {
  auto pinch = std::shared_ptr<PinchGesture>(new PinchGesture());
  if (action) pinch->addAction([action](GestureRecognizer& r) { action(static_cast<PinchGesture&>(r)); });
  return pinch;
}

graphics::Point PinchGesture::pinchLocationInView(const View* view) const {
  return view ? view->convertPointFrom(windowLocation_, nullptr) : windowLocation_;
}

namespace {

// The pinch in progress (one at a time, like the finger).
std::weak_ptr<PinchGesture>& activePinch() {
  // Weak, so a recogniser that has been destroyed is not kept alive.
  static std::weak_ptr<PinchGesture> active;
  return active;
}

}  // namespace

bool deliverPinch(View& root, graphics::Point location, double scale, PinchPhase phase) {
  // A non-finite or non-positive scale is rejected before anything changes, the active pinch
  // included.
  if (!std::isfinite(scale) || scale <= 0) return false;
  const graphics::Point inWindow = root.convertPointTo(location, nullptr);
  std::shared_ptr<PinchGesture> pinch = activePinch().lock();
  if (phase == PinchPhase::Began) {
    if (pinch) {  // a pinch that never ended: it ends now
      // Cancelled runs the old pinch's actions; Possible then readies it without running any.
      pinch->setState(GestureRecognizer::State::Cancelled);
      pinch->setState(GestureRecognizer::State::Possible);
    }
    pinch.reset();
    // Walks up from the hit view and stops at the first view that has an enabled pinch recogniser,
    // taking the first such recogniser in that view's list.
    for (ViewPtr v = root.hitTest(location); v && !pinch; v = v->superview()) {
      for (const auto& r : v->gestureRecognizers()) {
        auto candidate = std::dynamic_pointer_cast<PinchGesture>(r);
        if (candidate && candidate->isEnabled()) {
          pinch = candidate;
          break;
        }
      }
    }
    activePinch() = pinch;
  }
  // Changed or Ended with no active pinch, or with one whose view is gone, returns false and
  // clears the record.
  if (!pinch || !pinch->view()) {
    activePinch().reset();
    return false;
  }
  pinch->scale_ = scale;
  pinch->windowLocation_ = inWindow;
  switch (phase) {
    case PinchPhase::Began: pinch->setState(GestureRecognizer::State::Began); break;
    case PinchPhase::Changed: pinch->setState(GestureRecognizer::State::Changed); break;
    case PinchPhase::Ended:
      pinch->setState(GestureRecognizer::State::Ended);
      pinch->setState(GestureRecognizer::State::Possible);
      // The scale goes back to 1 for the next pinch.
      pinch->scale_ = 1;
      activePinch().reset();
      break;
  }
  return true;
}

}  // namespace ui
