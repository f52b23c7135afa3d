/*
 * Adds a ripple to Button's touch handling. While ripples are on and the button is enabled, each
 * touch adds a disc centred on the touch at 1% scale. The disc is animated to full size and zero
 * alpha, then removed when the animation completes.
 */
#include "platform/ui/ripple_button.h"

#include <cmath>

#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"

namespace ui {

RippleButton::RippleButton(const graphics::Rect& frame) : Button(frame) { setClipsToBounds(true); }

void RippleButton::touchBegan(const Touch& touch) {
  Button::touchBegan(touch);
  if (!rippleEnabled_ || !isEnabled()) return;
  const graphics::Point at = touch.locationIn(this);
  // Twice the diagonal, so the disc covers the whole button from any touch point inside it.
  const double diameter = 2 * std::hypot(bounds().width(), bounds().height());
  auto disc = View::create(graphics::Rect(at.x - diameter / 2, at.y - diameter / 2, diameter, diameter));
  disc->setUserInteractionEnabled(false);
  disc->setBackgroundColor(rippleColor_);
  disc->layer().cornerRadius = diameter / 2;
  disc->setTransform(graphics::AffineTransform::scale(0.01, 0.01));
  addSubview(disc);
  animate(
      AnimationOptions{kRippleDuration, 0, Curve::EaseOut},
      [&] {
        disc->setTransform(graphics::AffineTransform::identity());
        disc->setAlpha(0);
      },
      [disc](bool) { disc->removeFromSuperview(); });
}

}  // namespace ui
