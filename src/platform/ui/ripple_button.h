// A button that answers a touch with a ripple: a disc of the ripple colour that grows from the touch
// point to cover the button while fading out, over 0.6 s. The ripple is clipped to the button.
#pragma once

#include "platform/ui/button.h"

namespace ui {

class RippleButton final : public Button {
 public:
  static constexpr double kRippleDuration = 0.6;

  explicit RippleButton(const graphics::Rect& frame = {});
  static std::shared_ptr<RippleButton> create(const graphics::Rect& frame = {}) {
    return std::make_shared<RippleButton>(frame);
  }

  bool isRippleEnabled() const { return rippleEnabled_; }
  void setRippleEnabled(bool enabled) { rippleEnabled_ = enabled; }
  const graphics::Color& rippleColor() const { return rippleColor_; }
  void setRippleColor(graphics::Color color) { rippleColor_ = color; }

  void touchBegan(const Touch& touch) override;

 private:
  bool rippleEnabled_ = true;
  graphics::Color rippleColor_ = graphics::Color::white().withAlpha(0.5);
};

}  // namespace ui
