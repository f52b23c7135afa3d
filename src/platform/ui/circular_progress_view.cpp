/*
 * Draws a filled disc and, over it, an arc from the top whose sweep is the presented progress.
 * That progress moves linearly from from_ to to_ over duration_ seconds after start_, and it is
 * computed from the clock whenever it is read, so a later draw shows a later fraction.
 */
#include "platform/ui/circular_progress_view.h"

#include <algorithm>
#include <numbers>

#include "platform/graphics/canvas.h"
#include "platform/ui/animation.h"
#include "platform/ui/shape_image.h"

namespace ui {

CircularProgressView::CircularProgressView(const graphics::Rect& frame) : View(frame) {}

double CircularProgressView::presentedProgress() const {
  const double fraction =
      detail::progressAt(foundation::Clock::current().now(), start_, duration_, Curve::Linear);
  return from_ + (to_ - from_) * fraction;
}

void CircularProgressView::setProgress(double progress, double duration) {
  // The move starts from the fraction drawn now, so an interrupted change carries on without a
  // jump.
  from_ = presentedProgress();
  to_ = std::clamp(progress, 0.0, 1.0);
  start_ = foundation::Clock::current().now();
  duration_ = std::max(0.0, duration);
}

void CircularProgressView::drawContent(graphics::Canvas& canvas) const {
  const graphics::Rect area = bounds();
  // A radius of 0 keeps the whole line inside the bounds; 40x60 bounds with a 3-point line give 20
  // - 1.5 = 18.5.
  const double radius = radius_ > 0 ? radius_ : std::min(area.width(), area.height()) / 2 - lineWidth_ / 2;
  if (radius <= 0) return;
  const double outer = radius + lineWidth_ / 2;
  const graphics::Rect ring(area.midX() - outer, area.midY() - outer, 2 * outer, 2 * outer);
  canvas.fillRoundedRect(ring, outer, fillColor_);
  const double shown = presentedProgress();
  // At zero there is no arc, only the disc.
  if (shown <= 0) return;
  const double top = -std::numbers::pi / 2;
  // The arc runs from −π/2 (the top) through 2π times the fraction; 0.25 sweeps to 0.
  if (auto arc = detail::arcImage(ring.size, lineWidth_, top, top + 2 * std::numbers::pi * shown, strokeColor_)) {
    canvas.drawImage(*arc, ring);
  }
}

}  // namespace ui
