// Touches and gesture recognisers.
//
// The window routes one touch at a time (window.h): the touch goes to the deepest interactive view under
// it (View::hitTest) and to the enabled recognisers of that view and of its ancestors. The first
// recogniser to recognise wins: the others fail, and the view's own touch is cancelled (a control then
// un-highlights without sending its touch-up action). A touch that starts on an enabled control is the
// control's: the taps and long presses of the control's ancestors do not see it; an ancestor's pan still
// may, and then takes the touch away from the control once the finger has moved.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/geometry.h"

namespace ui {

class View;
class TouchRouter;

struct Touch {
  graphics::Point windowLocation;  // in the window's coordinates
  foundation::TimePoint timestamp;
  // The location in `view`'s bounds (nullptr: the window).
  graphics::Point locationIn(const View* view) const;
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  // Discrete recognisers (tap) go from Possible straight to Ended; continuous ones (pan, long press) go
  // through Began and Changed. Actions run for Began, Changed, Ended and Cancelled.
  enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
  using Action = std::function<void(GestureRecognizer&)>;

  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  State state() const { return state_; }
  void addAction(Action action) { actions_.push_back(std::move(action)); }
  // The view the recogniser is attached to (none when detached or while that view is being built).
  std::shared_ptr<View> view() const;
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // Whether recognising cancels the touch of the view under the finger (default true).
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  // Where the finger is (or was last), in `view`'s bounds (nullptr: the window).
  graphics::Point locationInView(const View* view) const { return current_.locationIn(view); }

 protected:
  GestureRecognizer() = default;
  virtual void touchBegan(const Touch& touch) = 0;
  virtual void touchMoved(const Touch& touch) = 0;
  virtual void touchEnded(const Touch& touch) = 0;
  // The default: Cancelled after Began or Changed, Failed otherwise.
  virtual void touchCancelled(const Touch& touch);
  // Back to Possible after a touch sequence; subclasses drop their own tracking state.
  virtual void reset() {}
  // Whether a touch that starts on a control below this recogniser's view belongs to the control alone.
  virtual bool yieldsToControls() const { return true; }
  // Sets the state and runs the actions it calls for; tells the window's router.
  void setState(State state);
  const Touch& firstTouch() const { return first_; }
  const Touch& currentTouch() const { return current_; }

 private:
  friend class View;
  friend class TouchRouter;

  View* view_ = nullptr;  // non-owning; cleared by the view
  State state_ = State::Possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  Touch first_;
  Touch current_;
  std::vector<Action> actions_;
  std::function<void()> stateChanged_;  // set by the router while a touch sequence runs
};

// Recognises a touch that lifts within 10 points of where it went down.
class TapGesture final : public GestureRecognizer {
 public:
  static std::shared_ptr<TapGesture> create(std::function<void(TapGesture&)> action = {});

 protected:
  void touchBegan(const Touch& touch) override;
  void touchMoved(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
};

// Begins once the finger has moved 10 points, reports every further move as Changed, and ends when it
// lifts. The translation is the whole movement since the finger went down.
class PanGesture final : public GestureRecognizer {
 public:
  static std::shared_ptr<PanGesture> create(std::function<void(PanGesture&)> action = {});

  // The finger's movement since it went down, measured in `view`'s coordinates (nullptr: the window).
  graphics::Point translationInView(const View* view) const;
  // Points per second in `view`'s coordinates: the finger's mean velocity over the last 0.1 s of clock
  // time up to its last move, measured from the last touch sample (touch-down or move) at or before the
  // start of that window (from the touch-down while the touch is younger); zero before any move. So a
  // finger that slows down for its last few moves of a flick keeps the flick's speed. Lifting the finger
  // within 0.1 s of its last move does not change it, so it is the flick's speed; a finger that rested
  // longer than that before lifting has stopped, and its velocity at the lift is zero.
  graphics::Point velocityInView(const View* view) const;
  // Asked once, when the finger has passed the slop: false makes the pan fail instead of beginning, so
  // that another recogniser (an ancestor's pan) may take the touch. None: it always begins.
  void setShouldBegin(std::function<bool(const PanGesture&)> shouldBegin) { shouldBegin_ = std::move(shouldBegin); }

 protected:
  void touchBegan(const Touch& touch) override;
  void touchMoved(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  bool yieldsToControls() const override { return false; }

 private:
  // The touch-down and the moves since, oldest first: only the newest one at or before the start of the
  // velocity window and those after it are kept.
  std::vector<Touch> samples_;
  std::function<bool(const PanGesture&)> shouldBegin_;
};

// Begins when the finger has stayed down for minimumDuration (on the clock, through a timer of the main
// run loop) within 10 points of where it went down; reports moves as Changed; ends when it lifts.
class LongPressGesture final : public GestureRecognizer {
 public:
  static std::shared_ptr<LongPressGesture> create(std::function<void(LongPressGesture&)> action = {});

  double minimumDuration() const { return minimumDuration_; }
  void setMinimumDuration(double seconds) { minimumDuration_ = seconds; }

 protected:
  void touchBegan(const Touch& touch) override;
  void touchMoved(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  void reset() override;

 private:
  double minimumDuration_ = 0.5;
  foundation::TimerHandle timer_;
};

enum class PinchPhase { Began, Changed, Ended };

// Recognises a pinch: two fingers, a touchpad pinch or Ctrl+wheel. One finger cannot pinch, so touches
// never start it; the window delivers pinches through deliverPinch. Begins, changes and ends with the
// pinch; scale() is the size now relative to the start of the pinch.
class PinchGesture final : public GestureRecognizer {
 public:
  static std::shared_ptr<PinchGesture> create(std::function<void(PinchGesture&)> action = {});
  double scale() const { return scale_; }
  // Where the pinch is centred, in `view`'s coordinates (nullptr: the window).
  graphics::Point pinchLocationInView(const View* view) const;

 protected:
  void touchBegan(const Touch&) override {}
  void touchMoved(const Touch&) override {}
  void touchEnded(const Touch&) override {}
  bool yieldsToControls() const override { return false; }

 private:
  friend bool deliverPinch(View& root, graphics::Point location, double scale, PinchPhase phase);
  double scale_ = 1;
  graphics::Point windowLocation_;
};

// Delivers a pinch at `location` (in `root`'s bounds): Began finds the nearest enabled pinch recogniser
// on the way up from the view under the location, Changed and Ended go to that one. `scale` is relative to
// the pinch's start. Returns whether a recogniser took it.
bool deliverPinch(View& root, graphics::Point location, double scale, PinchPhase phase);

}  // namespace ui
