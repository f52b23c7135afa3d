// A view whose bounds origin (the content offset) moves over a larger content.
//
// The content offset is the bounds origin. Its usual range runs from (-inset.left, -inset.top) to the
// offset that shows the content's far edges plus the bottom and right insets (never below the start).
// A finger (the built-in pan recogniser) drags the content; a drag that starts mainly along an axis the
// view cannot scroll is left to other recognisers (an ancestor's pan, an outer scroll view); outside the range it follows at half speed
// when bouncing is on and stops at the edge otherwise. Released with speed, the content decelerates
// along an exponential curve of the run loop's clock; released outside the range it springs back; with
// paging it settles on a multiple of the bounds size. All motion is computed from the clock at each
// frame (every 1/60 s), and its end is a timer of its own, so that it ends exactly when the clock says.
//
// Every change of the offset, whatever its cause, goes through one place: the subclass hook
// (contentOffsetDidChange), the offset observers, then the delegate's scrollViewDidScroll.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view.h"

namespace ui {

class ScrollView;

// Every operation is optional: the defaults do nothing.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging_willDecelerate(ScrollView&, bool /*decelerate*/) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  // After a drag's deceleration, spring-back or page settling has come to rest.
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  // After setContentOffset(…, true) or scrollRectToVisible(…, true) has come to rest.
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
 public:
  // The deceleration rate per millisecond of the usual (0.998) and the fast (0.99) kind.
  static constexpr double kNormalDeceleration = 0.998;
  static constexpr double kFastDeceleration = 0.99;

  explicit ScrollView(const graphics::Rect& frame = {});
  ~ScrollView() override;
  static std::shared_ptr<ScrollView> create(const graphics::Rect& frame = {}) {
    return std::make_shared<ScrollView>(frame);
  }

  // --- Content -----------------------------------------------------------------------------------
  graphics::Size contentSize() const { return contentSize_; }
  void setContentSize(graphics::Size size);
  graphics::Point contentOffset() const { return bounds().origin; }
  // Moves the offset at once (stopping any motion); not clamped to the range.
  void setContentOffset(graphics::Point offset);
  // Animated: eases there over 0.3 s and then tells the delegate scrollViewDidEndScrollingAnimation.
  void setContentOffset(graphics::Point offset, bool animated);
  const graphics::EdgeInsets& contentInset() const { return contentInset_; }
  void setContentInset(graphics::EdgeInsets insets);
  const graphics::EdgeInsets& scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(graphics::EdgeInsets insets);
  // The smallest and largest offsets of the usual range.
  graphics::Point minimumContentOffset() const;
  graphics::Point maximumContentOffset() const;
  // Scrolls the least distance that shows `rect` (content coordinates, clipped to the content), within
  // the range.
  void scrollRectToVisible(const graphics::Rect& rect, bool animated);

  // --- Behaviour ---------------------------------------------------------------------------------
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  // Drag (and bounce) along an axis even when the content is not larger than the bounds there.
  void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
  void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double ratePerMillisecond);
  void setShowsVerticalScrollIndicator(bool shows);
  void setShowsHorizontalScrollIndicator(bool shows);
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  // The indicator views (for inspection): shown only while the content moves and is larger than the
  // bounds along their axis.
  const ViewPtr& verticalScrollIndicator() const { return verticalIndicator_; }
  const ViewPtr& horizontalScrollIndicator() const { return horizontalIndicator_; }

  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { scrollDelegate_ = std::move(delegate); }
  std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
  // The recogniser that drags the content (other recognisers may be told to wait for it, and a
  // delegate may read its translation).
  const std::shared_ptr<PanGesture>& panGestureRecognizer() const { return pan_; }

  bool isDragging() const { return dragging_; }
  bool isDecelerating() const;
  // Whether the offset is moving by itself (deceleration, spring-back, paging or an animated scroll).
  bool isMoving() const { return motion_.has_value(); }

  // Calls `observer` with the old and the new offset after every change, while the token lives.
  [[nodiscard]] foundation::ObserverToken addContentOffsetObserver(
      std::function<void(graphics::Point before, graphics::Point after)> observer);

  // --- Entry points of the window ----------------------------------------------------------------
  // Moves the content by a wheel or touchpad step (points, positive scrolls towards the content's end),
  // kept within the range. A paging view settles on the nearest page 0.15 s after the last step.
  // Returns false when the view could not move in that direction (so an outer scroll view may).
  bool scrollByWheel(graphics::Point delta) override;

  void touchBegan(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  void touchCancelled(const Touch& touch) override;

 protected:
  // After every change of the offset, before the observers and the delegate hear of it.
  virtual void contentOffsetDidChange() {}
  // Inserts a subview below the indicators (subclasses add their content this way).
  void addContentSubview(const ViewPtr& view);
  void layoutSubviews() override;
  // Whether the touch that just began stopped a motion (so it should not select anything).
  bool touchStoppedMotion() const { return touchStoppedMotion_; }

 private:
  enum class MotionKind { Decelerate, Animate, Snap };
  // One axis of a deceleration: offset(t) = start + v (1 - e^(-k t)) / k, stopping at `limit`.
  struct AxisPath {
    double start = 0;
    double velocity = 0;  // points per second
    double end = 0;       // where it comes to rest
    double duration = 0;  // seconds until rest
  };
  struct Motion {
    MotionKind kind;
    foundation::TimePoint start;
    double duration = 0;
    graphics::Point from;
    graphics::Point to;
    AxisPath x, y;  // Decelerate only
    foundation::TimerHandle frameTimer;
    foundation::TimerHandle endTimer;
  };

  void handlePan(PanGesture& pan);
  void endDrag(graphics::Point velocity);
  graphics::Point clamped(graphics::Point offset) const;
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
  graphics::Point pageTarget(graphics::Point velocity) const;
  AxisPath decelerationPath(double start, double velocity, double low, double high) const;
  void startMotion(MotionKind kind, graphics::Point to, double duration);
  void startDeceleration(const AxisPath& x, const AxisPath& y);
  void scheduleMotionTimers();
  void stepMotion();
  void finishMotion();
  void stopMotion();
  // After a touch that caught moving content and did not drag it: back into the range or onto a page.
  void resettleCaughtContent();
  // The one place the offset changes.
  void applyOffset(graphics::Point offset);
  void updateIndicators();
  void setIndicatorsShown(bool shown);

  graphics::Size contentSize_;
  graphics::EdgeInsets contentInset_;
  graphics::EdgeInsets indicatorInsets_;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool showsVertical_ = true;
  bool showsHorizontal_ = true;
  double decelerationRate_ = kNormalDeceleration;
  std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
  std::shared_ptr<PanGesture> pan_;
  ViewPtr verticalIndicator_;
  ViewPtr horizontalIndicator_;
  bool indicatorsShown_ = false;

  bool dragging_ = false;
  bool touchStoppedMotion_ = false;
  graphics::Point dragStartOffset_;
  std::optional<Motion> motion_;
  foundation::TimerHandle wheelSettleTimer_;
  std::vector<std::weak_ptr<std::function<void(graphics::Point, graphics::Point)>>> offsetObservers_;
};

// Delivers a wheel step to the innermost scroll view under `location` (in `root`'s bounds) that can
// move that way, trying its enclosing scroll views next. Returns whether one moved.
bool deliverScrollWheel(View& root, graphics::Point location, graphics::Point delta);

}  // namespace ui
