/*
 * Runs block animations through a stack of open transactions. animate() clamps the timing, pushes
 * a Transaction, runs the changes while currentTransaction() exposes that innermost transaction,
 * pops it, and posts the completion on the main run loop for after the delay plus the duration.
 * Eased progress comes from cubic Bézier curves solved by bisection. progressAt turns a clock time
 * into that progress, and interpolate blends stored values by it. The stack is shared by every
 * call and is only touched on the main thread.
 */
#include "platform/ui/animation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/main_thread.h"

namespace ui {
namespace {

// Open animate() calls, innermost last. Main thread only.
std::vector<std::shared_ptr<detail::Transaction>>& openTransactions() {
  static std::vector<std::shared_ptr<detail::Transaction>> stack;
  return stack;
}

struct ControlPoints {
  double x1, y1, x2, y2;
};

// The two inner control points of a curve from (0,0) to (1,1).
ControlPoints controlPoints(Curve curve) {
  switch (curve) {
    case Curve::Linear: return {0, 0, 1, 1};
    case Curve::EaseIn: return {0.42, 0, 1, 1};
    case Curve::EaseOut: return {0, 0, 0.58, 1};
    case Curve::EaseInOut: return {0.42, 0, 0.58, 1};
  }
  // Reached only for a value outside the enum; it falls back to linear.
  return {0, 0, 1, 1};
}

// One coordinate of a cubic Bézier whose end points are 0 and 1; for example, EaseIn's x (0.42, 1)
// at s = 0.5 gives 0.1575 + 0.375 + 0.125 = 0.6575.
double bezier(double p1, double p2, double s) {
  const double u = 1 - s;
  return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

}  // namespace

double curveProgress(Curve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // The end points are returned exactly, and linear needs no solving.
  if (curve == Curve::Linear || t == 0 || t == 1) return t;
  const ControlPoints c = controlPoints(curve);
  // x(s) is increasing on 0..1: bisect for the parameter whose x is t.
  double low = 0, high = 1;
  // Fifty halvings shrink the interval to about 1e-15, so the parameter is as exact as a double
  // allows.
  for (int i = 0; i < 50; ++i) {
    const double mid = (low + high) / 2;
    (bezier(c.x1, c.x2, mid) < t ? low : high) = mid;
  }
  return bezier(c.y1, c.y2, (low + high) / 2);
}

void animate(const AnimationOptions& options, const std::function<void()>& changes,
             std::function<void(bool finished)> completion) {
  foundation::requireMainThread();
  auto transaction = std::make_shared<detail::Transaction>();
  transaction->options = options;
  // Negative durations and delays count as 0.
  transaction->options.duration = std::max(0.0, options.duration);
  transaction->options.delay = std::max(0.0, options.delay);
  transaction->start = foundation::Clock::current().now() + detail::seconds(transaction->options.delay);
  // The push comes before `changes` and the pop after it, so a nested call is innermost only while
  // its own block runs.
  openTransactions().push_back(transaction);
  if (changes) changes();
  openTransactions().pop_back();
  // The completion is posted even for a zero length. It reads `finished` when it fires, so a
  // removal during the animation shows up as false.
  foundation::RunLoop::main().postAfter(
      detail::seconds(transaction->options.delay + transaction->options.duration),
      [transaction, completion = std::move(completion)] {
        if (completion) completion(transaction->finished);
      });
}

void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion) {
  animate(AnimationOptions{duration, 0, Curve::EaseInOut}, changes, std::move(completion));
}

namespace detail {

std::shared_ptr<Transaction> currentTransaction() {
  return openTransactions().empty() ? nullptr : openTransactions().back();
}

double progressAt(foundation::TimePoint now, foundation::TimePoint start, double duration, Curve curve) {
  if (now < start) return 0;
  const double elapsed = std::chrono::duration<double>(now - start).count();
  // A zero duration, or a time past the end, jumps straight to the final value.
  if (duration <= 0 || elapsed >= duration) return 1;
  return curveProgress(curve, elapsed / duration);
}

Values interpolate(const Values& from, const Values& to, double fraction) {
  Values out{};
  // Every one of the six slots is blended, including ones a property doesn't use (they stay 0).
  for (size_t i = 0; i < out.size(); ++i) out[i] = from[i] + (to[i] - from[i]) * fraction;
  return out;
}

foundation::Duration seconds(double s) {
  // duration_cast truncates the fractional seconds to the clock's tick.
  return std::chrono::duration_cast<foundation::Duration>(std::chrono::duration<double>(s));
}

}  // namespace detail
}  // namespace ui
