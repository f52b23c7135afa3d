/*
 * Gives the button over a link run the run's normal and highlighted images, runs long-press
 * actions only as the press begins, and grows small bounds around their centre when hit testing.
 */
#include "platform/html/link_button.h"

#include <algorithm>

#include "platform/ui/gesture.h"

namespace html {

LinkButton::LinkButton(const graphics::Rect& frame) : ui::Button(frame) {}

void LinkButton::showLinkRun(const Layout& layout, size_t linkRun) {
  setImage(layout.imageOfLinkRun(linkRun, false), ui::ControlStates::Normal);
  setImage(layout.imageOfLinkRun(linkRun, true), ui::ControlStates::Highlighted);
}

void LinkButton::addLongPressAction(std::function<void(LinkButton& button)> action) {
  // The recogniser holds the button only weakly; once the button is gone, the action is skipped.
  std::weak_ptr<View> weak = weak_from_this();
  addGestureRecognizer(ui::LongPressGesture::create([weak, action = std::move(action)](ui::LongPressGesture& press) {
    if (press.state() != ui::GestureRecognizer::State::Began) return;
    if (auto self = std::static_pointer_cast<LinkButton>(weak.lock())) action(*self);
  }));
}

bool LinkButton::pointInside(graphics::Point point) const {
  const graphics::Rect& b = bounds();
  // For example, 20×10 bounds with a 44×44 minimum test a 44×44 square on the same centre.
  const double width = std::max(b.width(), minimumHitSize_.width);
  const double height = std::max(b.height(), minimumHitSize_.height);
  return graphics::Rect(b.midX() - width / 2, b.midY() - height / 2, width, height).contains(point);
}

}  // namespace html
