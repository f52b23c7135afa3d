/*
 * Shakes views by chaining linear animations. shake records each view that is still alive together
 * with its current transform. swing then moves every recorded view sideways from that transform
 * and starts the next swing when its animation completes. The final swing returns the views and
 * runs the completion.
 */
#include "platform/ui/view_shaker.h"

#include "platform/ui/animation.h"

namespace ui {

namespace {

struct Shake {
  std::vector<std::pair<std::weak_ptr<View>, graphics::AffineTransform>> views;
  double step = 0;
  std::function<void()> completion;
};

// Swing `swing` of ViewShaker::kSwings; the last brings the views home.
void swing(const std::shared_ptr<Shake>& shake, int index) {
  if (index > ViewShaker::kSwings) {
    if (shake->completion) shake->completion();
    return;
  }
  const double side = index % 2 == 0 ? 1 : -1;
  // With 10 swings and amplitude 10, swing 0 goes 10 points right, swing 1 goes 9 left, swing 9
  // goes 1 right, and swing 10 goes back to 0.
  const double width = index == ViewShaker::kSwings
                           ? 0
                           : side * ViewShaker::kAmplitude * double(ViewShaker::kSwings - index) / ViewShaker::kSwings;
  animate(
      AnimationOptions{shake->step, 0, Curve::Linear},
      [&] {
        for (const auto& [weak, original] : shake->views) {
          if (auto view = weak.lock()) view->setTransform(original.translatedBy(width, 0));
        }
      },
      [shake, index](bool) { swing(shake, index + 1); });
}

}  // namespace

ViewShaker::ViewShaker(std::vector<ViewPtr> views) : views_(views.begin(), views.end()) {}

void ViewShaker::shake(double duration, std::function<void()> completion) {
  auto run = std::make_shared<Shake>();
  for (const auto& weak : views_) {
    if (auto view = weak.lock()) run->views.emplace_back(view, view->transform());
  }
  // kSwings + 1 animations share the duration, so 0.5 s gives about 0.045 s each.
  run->step = duration / (kSwings + 1);
  run->completion = std::move(completion);
  swing(run, 0);
}

}  // namespace ui
