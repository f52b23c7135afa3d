/*
 * Scrolls content by moving the bounds origin, which is the content offset. Every change goes
 * through applyOffset, which moves the indicators and notifies the subclass hook, observers and
 * delegate. A pan drives dragging with rubber banding. On release, endDrag picks a snap, a
 * deceleration or rest. A motion held in motion_ is stepped by a 60 Hz timer and finished by a
 * second timer at its duration, and stopMotion cancels both before any new motion starts. Touches
 * catch decelerating content, and wheel steps scroll directly, then settle onto a page after a
 * short pause.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/ui/animation.h"

namespace ui {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

namespace {

constexpr double kFrameInterval = 1.0 / 60;
constexpr double kAnimatedScrollDuration = 0.3;
constexpr double kSnapDuration = 0.3;
// Below this speed (points per second) a deceleration is at rest.
constexpr double kRestSpeed = 5;
// A release faster than this turns the page; slower settles on the nearest page.
constexpr double kPageFlickSpeed = 200;
// Pause after the last wheel step before the view settles and hides its indicators.
constexpr double kWheelSettleDelay = 0.15;
constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorMargin = 3;
constexpr double kIndicatorMinLength = 36;
constexpr double kIndicatorFade = 0.25;

foundation::TimePoint now() { return foundation::Clock::current().now(); }

double secondsSince(foundation::TimePoint start) {
  return std::chrono::duration<double>(now() - start).count();
}

// Starts invisible and ignores touches, so touches on it reach the content beneath.
ViewPtr makeIndicator() {
  auto indicator = View::create();
  indicator->setBackgroundColor(graphics::Color::black().withAlpha(0.35));
  indicator->layer().cornerRadius = kIndicatorThickness / 2;
  indicator->setUserInteractionEnabled(false);
  indicator->setAlpha(0);
  return indicator;
}

// Rubber band: beyond an edge the content moves half as far as the finger.
double rubberBand(double proposed, double low, double high, bool bounces) {
  // Example: with low 0, a proposed -40 gives -20 when bouncing and 0 otherwise.
  if (proposed < low) return bounces ? low + (proposed - low) / 2 : low;
  if (proposed > high) return bounces ? high + (proposed - high) / 2 : high;
  return proposed;
}

}  // namespace

ScrollView::ScrollView(const Rect& frame)
    : View(frame), pan_(PanGesture::create()), verticalIndicator_(makeIndicator()),
      horizontalIndicator_(makeIndicator()) {
  setClipsToBounds(true);
  // The cast makes the action do nothing if the recognizer ends up on a view that is not a
  // ScrollView.
  pan_->addAction([](GestureRecognizer& recognizer) {
    if (auto self = std::dynamic_pointer_cast<ScrollView>(recognizer.view())) {
      self->handlePan(static_cast<PanGesture&>(recognizer));
    }
  });
  // A drag mainly along an axis the view cannot scroll is not the view's: an ancestor may take it.
  pan_->setShouldBegin([](const PanGesture& pan) {
    auto self = std::dynamic_pointer_cast<ScrollView>(pan.view());
    if (!self) return true;
    const Point moved = pan.translationInView(nullptr);
    // Equal movement on both axes counts as vertical.
    return std::abs(moved.x) > std::abs(moved.y) ? self->canScrollHorizontally() : self->canScrollVertically();
  });
  addGestureRecognizer(pan_);
  addSubview(horizontalIndicator_);
  addSubview(verticalIndicator_);
}

ScrollView::~ScrollView() {
  if (motion_) {
    // The timer closures hold only weak pointers; cancelling also stops them from firing at all.
    if (motion_->frameTimer) motion_->frameTimer->cancel();
    if (motion_->endTimer) motion_->endTimer->cancel();
  }
  if (wheelSettleTimer_) wheelSettleTimer_->cancel();
}

// --- Content -----------------------------------------------------------------------------------------

void ScrollView::setContentSize(Size size) {
  // Negative sizes become zero.
  contentSize_ = Size{std::max(0.0, size.width), std::max(0.0, size.height)};
  // Content that shrank under an offset at rest (rows deleted at the end of a list scrolled to its
  // bottom) pulls the offset back to its new end, so no empty screen is left below it. A finger or a
  // motion in progress settles by itself; an offset before the start (a pull-down) is left alone.
  if (!dragging_ && !motion_) {
    const Point offset = contentOffset();
    const Point high = maximumContentOffset();
    const Point back{std::min(offset.x, high.x), std::min(offset.y, high.y)};
    if (back != offset) {
      // applyOffset updates the indicators itself, hence the early return.
      applyOffset(back);
      return;
    }
  }
  updateIndicators();
}

// Not clamped: any finite offset is taken, and a running motion or deceleration stops.
void ScrollView::setContentOffset(Point offset) {
  stopMotion();
  applyOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!animated || offset == contentOffset()) {
    setContentOffset(offset);
    return;
  }
  stopMotion();
  startMotion(MotionKind::Animate, offset, kAnimatedScrollDuration);
}

void ScrollView::setContentInset(graphics::EdgeInsets insets) {
  contentInset_ = insets;
  updateIndicators();
}

void ScrollView::setScrollIndicatorInsets(graphics::EdgeInsets insets) {
  indicatorInsets_ = insets;
  updateIndicators();
}

Point ScrollView::minimumContentOffset() const { return Point{-contentInset_.left, -contentInset_.top}; }

// Example: content height 1000, bottom inset 20 and bounds height 500 give 520; content shorter
// than the view gives the minimum instead.
Point ScrollView::maximumContentOffset() const {
  const Point low = minimumContentOffset();
  return Point{std::max(low.x, contentSize_.width + contentInset_.right - bounds().width()),
               std::max(low.y, contentSize_.height + contentInset_.bottom - bounds().height())};
}

Point ScrollView::clamped(Point offset) const {
  const Point low = minimumContentOffset();
  const Point high = maximumContentOffset();
  return Point{std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  const double left = std::max(0.0, rect.minX()), right = std::min(contentSize_.width, rect.maxX());
  const double top = std::max(0.0, rect.minY()), bottom = std::min(contentSize_.height, rect.maxY());
  // A rect wholly outside the content does nothing.
  if (right < left || bottom < top) return;
  // One axis: the least move that puts [a, b] inside the visible span [offset + lead, offset + size - tail].
  const auto axis = [](double offset, double size, double lead, double tail, double a, double b) {
    const double room = size - lead - tail;
    // Example: offset 0, size 500, no insets, rect [600, 700] passes this test and the next gives
    // 700 - 500 = 200; a rect taller than the room aligns its start to the lead.
    if (a < offset + lead || b - a > room) return a - lead;
    if (b > offset + size - tail) return b - size + tail;
    return offset;
  };
  const Point current = contentOffset();
  const Point target = clamped(Point{
      axis(current.x, bounds().width(), contentInset_.left, contentInset_.right, left, right),
      axis(current.y, bounds().height(), contentInset_.top, contentInset_.bottom, top, bottom)});
  if (target != current) setContentOffset(target, animated);
}

// --- Behaviour -----------------------------------------------------------------------------------------

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  // The wheel path checks scrollEnabled_ separately.
  pan_->setEnabled(enabled);
}

// The rate is the speed kept per millisecond; k = -1000 ln(rate), so 0.998 gives about 2 per
// second.
void ScrollView::setDecelerationRate(double rate) { decelerationRate_ = std::clamp(rate, 0.5, 0.9999); }

void ScrollView::setShowsVerticalScrollIndicator(bool shows) {
  showsVertical_ = shows;
  updateIndicators();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows) {
  showsHorizontal_ = shows;
  updateIndicators();
}

// Both Snap and Decelerate count as decelerating; only Animate does not.
bool ScrollView::isDecelerating() const { return motion_ && motion_->kind != MotionKind::Animate; }

bool ScrollView::canScrollHorizontally() const {
  // alwaysBounce lets content that fits still be dragged and rubber-banded.
  return scrollEnabled_ && (maximumContentOffset().x > minimumContentOffset().x || alwaysBounceHorizontal_);
}

bool ScrollView::canScrollVertically() const {
  return scrollEnabled_ && (maximumContentOffset().y > minimumContentOffset().y || alwaysBounceVertical_);
}

// Observers are held weakly: the returned token owns the function, and dropping it ends
// observation. Expired entries are pruned on each add.
foundation::ObserverToken ScrollView::addContentOffsetObserver(std::function<void(Point, Point)> observer) {
  auto entry = std::make_shared<std::function<void(Point, Point)>>(std::move(observer));
  std::erase_if(offsetObservers_, [](const auto& weak) { return weak.expired(); });
  offsetObservers_.push_back(entry);
  return entry;
}

// --- The one place the offset changes ---------------------------------------------------------------

void ScrollView::applyOffset(Point offset) {
  const Point before = contentOffset();
  // Equal or non-finite offsets change nothing and notify no one.
  if (offset == before || !std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
  const ViewPtr keep = weak_from_this().lock();  // observers and the delegate may let go of this view
  setBounds(Rect(offset, bounds().size));
  updateIndicators();
  contentOffsetDidChange();
  // Iterates over a copy, so an observer may add observers while it is called.
  const auto observers = offsetObservers_;
  for (const auto& weak : observers) {
    if (auto observer = weak.lock()) (*observer)(before, offset);
  }
  if (auto delegate = scrollDelegate_.lock()) delegate->scrollViewDidScroll(*this);
}

// --- Dragging ----------------------------------------------------------------------------------------

void ScrollView::handlePan(PanGesture& pan) {
  // Translations are measured in the superview because the view's own coordinates shift with every
  // offset change.
  const ViewPtr reference = superview();
  const View* in = reference ? reference.get() : nullptr;
  switch (pan.state()) {
    case GestureRecognizer::State::Began: {
      stopMotion();
      dragging_ = true;
      dragStartOffset_ = contentOffset();
      setIndicatorsShown(true);
      if (auto delegate = scrollDelegate_.lock()) delegate->scrollViewWillBeginDragging(*this);
      // Falls through so the first move is applied at once.
      [[fallthrough]];
    }
    case GestureRecognizer::State::Changed: {
      // A Changed without a live drag, such as one after a Cancelled, is ignored.
      if (!dragging_) return;
      const Point moved = pan.translationInView(in);
      const Point low = minimumContentOffset(), high = maximumContentOffset();
      Point proposed = contentOffset();
      // The offset moves opposite the finger: dragging 50 down from offset 100 gives 50.
      if (canScrollHorizontally()) proposed.x = rubberBand(dragStartOffset_.x - moved.x, low.x, high.x, bounces_);
      if (canScrollVertically()) proposed.y = rubberBand(dragStartOffset_.y - moved.y, low.y, high.y, bounces_);
      applyOffset(proposed);
      return;
    }
    case GestureRecognizer::State::Ended: {
      if (!dragging_) return;
      dragging_ = false;
      // The pan's velocity over its last moves; zero when the finger rested before lifting.
      const Point v = pan.velocityInView(in);
      // Negated into content terms, with locked axes zeroed.
      endDrag(Point{canScrollHorizontally() ? -v.x : 0, canScrollVertically() ? -v.y : 0});
      return;
    }
    case GestureRecognizer::State::Cancelled:
      if (!dragging_) return;
      dragging_ = false;
      // Treated as a release at rest, so content past an edge still snaps back.
      endDrag(Point{});
      return;
    default: return;
  }
}

// Tries in order: paging to a page, snapping back inside the edges, a fling deceleration, and
// otherwise rest, which tells the delegate willDecelerate is false.
void ScrollView::endDrag(Point velocity) {
  const ViewPtr keep = weak_from_this().lock();
  const Point offset = contentOffset();
  const std::shared_ptr<ScrollViewDelegate> delegate = scrollDelegate_.lock();
  const auto settle = [&](auto start) {
    if (delegate) delegate->scrollViewDidEndDragging_willDecelerate(*this, true);
    if (delegate) delegate->scrollViewWillBeginDecelerating(*this);
    start();
  };
  if (pagingEnabled_) {
    const Point target = pageTarget(velocity);
    if (target != offset) {
      settle([&] { startMotion(MotionKind::Snap, target, kSnapDuration); });
      return;
    }
  } else if (clamped(offset) != offset) {
    settle([&] { startMotion(MotionKind::Snap, clamped(offset), kSnapDuration); });
    return;
  } else if (std::hypot(velocity.x, velocity.y) > kRestSpeed) {
    const Point low = minimumContentOffset(), high = maximumContentOffset();
    const AxisPath x = decelerationPath(offset.x, velocity.x, low.x, high.x);
    const AxisPath y = decelerationPath(offset.y, velocity.y, low.y, high.y);
    if (x.duration > 0 || y.duration > 0) {
      settle([&] { startDeceleration(x, y); });
      return;
    }
  }
  if (delegate) delegate->scrollViewDidEndDragging_willDecelerate(*this, false);
  setIndicatorsShown(false);
}

ScrollView::AxisPath ScrollView::decelerationPath(double start, double velocity, double low, double high) const {
  AxisPath path{start, velocity, start, 0};
  if (std::abs(velocity) <= kRestSpeed) return path;
  const double k = -1000 * std::log(decelerationRate_);  // decay per second
  // Speed decays as v·e^(-kt); this is the time it falls to kRestSpeed. Example: k ≈ 2, v = 1000
  // gives ln(200)/2 ≈ 2.65 s and an end about 497 past the start.
  path.duration = std::log(std::abs(velocity) / kRestSpeed) / k;
  path.end = start + velocity * (1 - std::exp(-k * path.duration)) / k;
  // A path that would pass an edge stops there, at the moment it reaches it.
  const double edge = path.end > high ? high : path.end < low ? low : path.end;
  if (edge != path.end) {
    // Solves start + v(1 - e^(-kt))/k = edge for e^(-kt).
    const double fraction = 1 - (edge - start) * k / velocity;  // e^(-k t) at the edge, in (0, 1]
    path.duration = fraction > 0 ? -std::log(fraction) / k : path.duration;
    path.end = edge;
  }
  return path;
}

Point ScrollView::pageTarget(Point velocity) const {
  const Point offset = contentOffset();
  const auto axis = [](double value, double page, double v) {
    if (page <= 0) return value;
    const double index = value / page;
    // The epsilon stops float error in an offset on a page, such as an index of 1.9999999999, from
    // counting as the page before. Example: page 300, offset 420: a forward flick gives 600, a
    // backward one 300, and otherwise round gives 300.
    if (v > kPageFlickSpeed) return (std::floor(index + 1e-9) + 1) * page;
    if (v < -kPageFlickSpeed) return (std::ceil(index - 1e-9) - 1) * page;
    return std::round(index) * page;
  };
  Point target = offset;
  if (canScrollHorizontally()) target.x = axis(offset.x, bounds().width(), velocity.x);
  if (canScrollVertically()) target.y = axis(offset.y, bounds().height(), velocity.y);
  return clamped(target);
}

// --- Motion ------------------------------------------------------------------------------------------

void ScrollView::startMotion(MotionKind kind, Point to, double duration) {
  stopMotion();
  motion_ = Motion{kind, now(), duration, contentOffset(), to, {}, {}, nullptr, nullptr};
  // startDeceleration does not show the indicators here; after a drag they are already shown from
  // its start.
  setIndicatorsShown(true);
  scheduleMotionTimers();
}

void ScrollView::startDeceleration(const AxisPath& x, const AxisPath& y) {
  stopMotion();
  motion_ = Motion{MotionKind::Decelerate, now(), std::max(x.duration, y.duration), contentOffset(),
                   Point{x.end, y.end}, x, y, nullptr, nullptr};
  scheduleMotionTimers();
}

void ScrollView::scheduleMotionTimers() {
  std::weak_ptr<View> weak = weak_from_this();
  auto& loop = foundation::RunLoop::main();
  // Both timers hold the view weakly; static_pointer_cast is used because weak_from_this yields a
  // View.
  motion_->frameTimer = loop.scheduleRepeating(detail::seconds(kFrameInterval), [weak] {
    if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->stepMotion();
  });
  // Ends the motion at its duration even if frame steps fall behind.
  motion_->endTimer = loop.postAfter(detail::seconds(motion_->duration), [weak] {
    if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->finishMotion();
  });
}

void ScrollView::stepMotion() {
  if (!motion_) return;
  const Motion& m = *motion_;
  const double t = secondsSince(m.start);
  // The first step past the duration ends the motion exactly on its target.
  if (t >= m.duration) {
    finishMotion();
    return;
  }
  if (m.kind == MotionKind::Decelerate) {
    const double k = -1000 * std::log(decelerationRate_);
    const auto at = [&](const AxisPath& p) {
      // Each axis stops at its own duration, which is shorter on an axis that reached an edge.
      return t >= p.duration ? p.end : p.start + p.velocity * (1 - std::exp(-k * t)) / k;
    };
    applyOffset(Point{at(m.x), at(m.y)});
    return;
  }
  // Snap eases out; Animate eases in and out.
  const double f = curveProgress(m.kind == MotionKind::Snap ? Curve::EaseOut : Curve::EaseInOut, t / m.duration);
  applyOffset(Point{m.from.x + (m.to.x - m.from.x) * f, m.from.y + (m.to.y - m.from.y) * f});
}

void ScrollView::finishMotion() {
  if (!motion_) return;
  const ViewPtr keep = weak_from_this().lock();
  const MotionKind kind = motion_->kind;
  const Point target = motion_->to;
  // Cleared before the final offset, so observers and the delegate see no motion in progress, and
  // the second timer finds nothing to finish.
  stopMotion();
  applyOffset(target);
  setIndicatorsShown(false);
  if (auto delegate = scrollDelegate_.lock()) {
    if (kind == MotionKind::Animate) {
      delegate->scrollViewDidEndScrollingAnimation(*this);
    } else {
      delegate->scrollViewDidEndDecelerating(*this);
    }
  }
}

void ScrollView::stopMotion() {
  // Does nothing without a motion, so it can be called before every start.
  if (!motion_) return;
  if (motion_->frameTimer) motion_->frameTimer->cancel();
  if (motion_->endTimer) motion_->endTimer->cancel();
  motion_.reset();
}

// --- Touches and the wheel ----------------------------------------------------------------------------

void ScrollView::touchBegan(const Touch& touch) {
  // A finger on moving content catches it.
  touchStoppedMotion_ = isDecelerating();
  // An Animate motion is not caught; only Snap and Decelerate are.
  if (touchStoppedMotion_) stopMotion();
  View::touchBegan(touch);
}

void ScrollView::touchEnded(const Touch& touch) {
  resettleCaughtContent();
  View::touchEnded(touch);
}

void ScrollView::touchCancelled(const Touch& touch) {
  resettleCaughtContent();
  View::touchCancelled(touch);
}

void ScrollView::resettleCaughtContent() {
  // Clears the flag; a drag or a new motion since the touch settles the content itself.
  if (!std::exchange(touchStoppedMotion_, false) || dragging_ || motion_) return;
  const Point offset = contentOffset();
  // Content caught mid-flight may rest past an edge or between pages, so it is snapped.
  const Point target = pagingEnabled_ ? pageTarget(Point{}) : clamped(offset);
  if (target == offset) return;
  if (auto delegate = scrollDelegate_.lock()) delegate->scrollViewWillBeginDecelerating(*this);
  startMotion(MotionKind::Snap, target, kSnapDuration);
}

bool ScrollView::scrollByWheel(Point delta) {
  if (!scrollEnabled_) return false;
  // An Animate motion yields to the wheel at once; a deceleration is stopped below only if the
  // wheel actually moves the content.
  if (motion_ && motion_->kind == MotionKind::Animate) stopMotion();
  const Point offset = contentOffset();
  Point proposed = offset;
  if (canScrollHorizontally()) proposed.x += delta.x;
  if (canScrollVertically()) proposed.y += delta.y;
  // Wheel scrolling is clamped to the edges and never rubber-bands.
  const Point target = clamped(proposed);
  // false lets deliverScrollWheel pass the step on to an ancestor.
  if (target == offset) return false;
  stopMotion();
  setIndicatorsShown(true);
  applyOffset(target);
  // Re-armed on each step, so settling happens 0.15 s after the last one.
  if (wheelSettleTimer_) wheelSettleTimer_->cancel();
  std::weak_ptr<View> weak = weak_from_this();
  wheelSettleTimer_ = foundation::RunLoop::main().postAfter(detail::seconds(kWheelSettleDelay), [weak] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self || self->dragging_ || self->motion_) return;
    const Point page = self->pageTarget(Point{});
    if (self->pagingEnabled_ && page != self->contentOffset()) {
      if (auto delegate = self->scrollDelegate_.lock()) delegate->scrollViewWillBeginDecelerating(*self);
      self->startMotion(MotionKind::Snap, page, kSnapDuration);
    } else {
      self->setIndicatorsShown(false);
    }
  });
  return true;
}

bool deliverScrollWheel(View& root, Point location, Point delta) {
  // Walks from the hit view up to root, stopping at the first view that scrolls; no view above
  // root is tried.
  for (ViewPtr v = root.hitTest(location); v; v = v->superview()) {
    if (v->scrollByWheel(delta)) return true;
    if (v.get() == &root) break;
  }
  return false;
}

// --- Subviews and indicators ---------------------------------------------------------------------------

void ScrollView::addContentSubview(const ViewPtr& view) { insertSubviewBelow(view, *horizontalIndicator_); }

void ScrollView::layoutSubviews() {
  // Views added with addSubview land above the indicators; put the indicators back on top (only when
  // needed: moving a subview asks for another layout).
  const auto& children = subviews();
  const size_t n = children.size();
  if (n < 2 || children[n - 2] != horizontalIndicator_ || children[n - 1] != verticalIndicator_) {
    bringSubviewToFront(*horizontalIndicator_);
    bringSubviewToFront(*verticalIndicator_);
  }
  updateIndicators();
}

void ScrollView::updateIndicators() {
  const Rect b = bounds();
  // Indicator frames are in content coordinates, so the offset is added to keep them fixed on
  // screen.
  const Point offset = b.origin;
  const Point low = minimumContentOffset(), high = maximumContentOffset();
  const graphics::EdgeInsets& in = indicatorInsets_;
  const auto place = [](double lead, double track, double ratio, double progress) {
    // Example: bounds 500, content 2000, no insets: track 494, length 494 × 0.25 = 123.5, never
    // under 36 unless the track is shorter.
    const double length = std::clamp(track * ratio, std::min(kIndicatorMinLength, track), track);
    return std::pair{lead + (track - length) * std::clamp(progress, 0.0, 1.0), length};
  };
  // Requiring high > low keeps the progress division below from dividing by zero.
  const bool vertical = showsVertical_ && contentSize_.height > b.height() && high.y > low.y;
  verticalIndicator_->setHidden(!vertical);
  if (vertical) {
    const double track = b.height() - in.top - in.bottom - 2 * kIndicatorMargin;
    const auto [y, length] = place(offset.y + in.top + kIndicatorMargin, std::max(0.0, track),
                                   b.height() / (contentSize_.height + contentInset_.top + contentInset_.bottom),
                                   (offset.y - low.y) / (high.y - low.y));
    verticalIndicator_->setFrame(
        Rect(offset.x + b.width() - in.right - kIndicatorMargin - kIndicatorThickness, y, kIndicatorThickness, length));
  }
  const bool horizontal = showsHorizontal_ && contentSize_.width > b.width() && high.x > low.x;
  horizontalIndicator_->setHidden(!horizontal);
  if (horizontal) {
    const double track = b.width() - in.left - in.right - 2 * kIndicatorMargin;
    const auto [x, length] = place(offset.x + in.left + kIndicatorMargin, std::max(0.0, track),
                                   b.width() / (contentSize_.width + contentInset_.left + contentInset_.right),
                                   (offset.x - low.x) / (high.x - low.x));
    horizontalIndicator_->setFrame(
        Rect(x, offset.y + b.height() - in.bottom - kIndicatorMargin - kIndicatorThickness, length, kIndicatorThickness));
  }
}

void ScrollView::setIndicatorsShown(bool shown) {
  // Acts only on a change: showing is immediate, while hiding fades over 0.25 s.
  if (shown == indicatorsShown_) return;
  indicatorsShown_ = shown;
  if (shown) {
    verticalIndicator_->setAlpha(1);
    horizontalIndicator_->setAlpha(1);
  } else {
    animate(kIndicatorFade, [this] {
      verticalIndicator_->setAlpha(0);
      horizontalIndicator_->setAlpha(0);
    });
  }
}

}  // namespace ui
