#include "platform/ui/gesture.h"

#include <cmath>
#include <utility>

#include "platform/ui/view.h"

namespace ui {
namespace {

// How far a finger may wander before a tap or long press fails and a pan begins.
constexpr double kTouchSlop = 10;

double distance(graphics::Point a, graphics::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

graphics::Point Touch::locationIn(const View* view) const {
  return view ? view->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

GestureRecognizer::~GestureRecognizer() = default;

std::shared_ptr<View> GestureRecognizer::view() const {
  return view_ ? view_->weak_from_this().lock() : nullptr;
}

void GestureRecognizer::touchCancelled(const Touch&) {
  setState(state_ == State::Began || state_ == State::Changed ? State::Cancelled : State::Failed);
}

void GestureRecognizer::setState(State state) {
  state_ = state;
  if (state != State::Possible && state != State::Failed) {
    const auto keep = shared_from_this();
    const std::vector<Action> actions = actions_;
    for (const Action& action : actions) action(*this);
  }
  if (stateChanged_) stateChanged_();
}

// --- Tap -------------------------------------------------------------------------------------------

std::shared_ptr<TapGesture> TapGesture::create(std::function<void(TapGesture&)> action) {
  auto tap = std::shared_ptr<TapGesture>(new TapGesture());
  if (action) tap->addAction([action](GestureRecognizer& r) { action(static_cast<TapGesture&>(r)); });
  return tap;
}

void TapGesture::touchBegan(const Touch&) {}

void TapGesture::touchMoved(const Touch& touch) {
  if (distance(touch.windowLocation, firstTouch().windowLocation) > kTouchSlop) setState(State::Failed);
}

void TapGesture::touchEnded(const Touch& touch) {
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
  return graphics::Point{now.x - start.x, now.y - start.y};
}

graphics::Point PanGesture::velocityInView(const View* view) const {
  const double dt = std::chrono::duration<double>(latest_.timestamp - previous_.timestamp).count();
  if (dt <= 0) return {};
  const graphics::Point now = latest_.locationIn(view);
  const graphics::Point before = previous_.locationIn(view);
  return graphics::Point{(now.x - before.x) / dt, (now.y - before.y) / dt};
}

void PanGesture::touchBegan(const Touch& touch) { previous_ = latest_ = touch; }

void PanGesture::touchMoved(const Touch& touch) {
  previous_ = std::exchange(latest_, touch);
  if (state() == State::Possible) {
    if (distance(touch.windowLocation, firstTouch().windowLocation) >= kTouchSlop) {
      setState(!shouldBegin_ || shouldBegin_(*this) ? State::Began : State::Failed);
    }
  } else {
    setState(State::Changed);
  }
}

void PanGesture::touchEnded(const Touch&) {
  setState(state() == State::Possible ? State::Failed : State::Ended);
}

// --- Long press ------------------------------------------------------------------------------------

std::shared_ptr<LongPressGesture> LongPressGesture::create(std::function<void(LongPressGesture&)> action) {
  auto press = std::shared_ptr<LongPressGesture>(new LongPressGesture());
  if (action) press->addAction([action](GestureRecognizer& r) { action(static_cast<LongPressGesture&>(r)); });
  return press;
}

void LongPressGesture::touchBegan(const Touch&) {
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  timer_ = foundation::RunLoop::main().postAfter(detail::seconds(minimumDuration_), [weak] {
    auto self = weak.lock();
    if (self && self->state() == State::Possible) static_cast<LongPressGesture&>(*self).setState(State::Began);
  });
}

void LongPressGesture::touchMoved(const Touch& touch) {
  if (state() == State::Possible) {
    if (distance(touch.windowLocation, firstTouch().windowLocation) > kTouchSlop) setState(State::Failed);
  } else {
    setState(State::Changed);
  }
}

void LongPressGesture::touchEnded(const Touch&) {
  setState(state() == State::Possible ? State::Failed : State::Ended);
}

void LongPressGesture::reset() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

}  // namespace ui
