// Animations on the main run loop's clock (foundation::Clock::current(), timers of RunLoop::main()).
//
// Block animations: inside animate()'s `changes`, setting a view's frame, bounds, centre, transform or
// alpha changes the model value at once and records an animation from what was on screen to the new
// value. The completion runs once, on the main run loop, when delay + duration have passed on the clock,
// with finished = true unless the view's animations were removed (View::removeAllAnimations) first. A
// view removed from its superview meanwhile still gets its completion.
//
// Layer animations: keyed groups of opacity, position and scale animations whose delegate is told when
// they stop; the model values are not changed by them.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/geometry.h"

namespace ui {

enum class Curve { Linear, EaseIn, EaseOut, EaseInOut };

struct AnimationOptions {
  double duration = 0.25;  // seconds
  double delay = 0;        // seconds before the change starts to show
  Curve curve = Curve::EaseInOut;
};

// Runs `changes` now, animating the view properties it sets; `completion` (may be empty) runs later with
// the finished flag. Calls may nest: an inner call animates with its own options.
void animate(const AnimationOptions& options, const std::function<void()>& changes,
             std::function<void(bool finished)> completion = {});
// animate() with a duration and the ease-in-out curve.
void animate(double duration, const std::function<void()>& changes,
             std::function<void(bool finished)> completion = {});

// The eased progress (0..1) of a curve at a linear progress t in 0..1 (cubic Béziers of the usual
// control points).
double curveProgress(Curve curve, double t);

// --- Layer animations ---------------------------------------------------------------------------------

// What a keyed layer animation animates. A position is a centre in the superview's coordinates; a scale
// multiplies the view's transform; an opacity replaces its alpha while the animation runs.
enum class LayerProperty { Opacity, Position, Scale };

struct LayerAnimation {
  LayerProperty property = LayerProperty::Opacity;
  graphics::Point from;  // Opacity and Scale use x only
  graphics::Point to;
  double duration = 0;   // seconds; 0 takes the group's duration
  Curve curve = Curve::Linear;
};

class LayerAnimationDelegate {
 public:
  virtual ~LayerAnimationDelegate() = default;
  // `finished` is false when the group was removed or replaced before its end.
  virtual void animationDidStop(const std::string& key, bool finished) = 0;
};

// Animations that start together and play once; the group is removed when its duration has passed.
struct AnimationGroup {
  double duration = 0;  // seconds
  std::vector<LayerAnimation> animations;
  std::weak_ptr<LayerAnimationDelegate> delegate;
};

namespace detail {

// Animated values of one property: a centre (2), bounds (4), transform (6) or alpha (1).
using Values = std::array<double, 6>;

// One animate() call: its timing and completion.
struct Transaction {
  AnimationOptions options;
  foundation::TimePoint start;  // when the change starts to show (after the delay)
  bool finished = true;
};

struct PropertyAnimation {
  int property = 0;
  Values from{};
  Values to{};
  std::shared_ptr<Transaction> transaction;
};

struct ActiveLayerAnimation {
  AnimationGroup group;
  foundation::TimePoint start;
  foundation::TimerHandle timer;
};

// The innermost animate() call being run, or none outside animation blocks.
std::shared_ptr<Transaction> currentTransaction();
// The fraction (0..1, eased) of an animation of `curve` that starts at `start` and lasts `duration`.
double progressAt(foundation::TimePoint now, foundation::TimePoint start, double duration, Curve curve);
Values interpolate(const Values& from, const Values& to, double fraction);
foundation::Duration seconds(double s);

}  // namespace detail
}  // namespace ui
