/*
 * Shared chrome for the library screens: a back button that pops the screen it was made for, and
 * one call that sets the progress overlay's colors before an overlay is shown.
 */
#include "library/library_chrome.h"

#include "platform/graphics/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"

std::shared_ptr<ui::Button> makeLibraryBackButton(const std::shared_ptr<ui::ViewController>& screen) {
  auto button = ui::Button::create(graphics::Rect(0, 0, 22, 22));
  button->setImage(graphics::bundleImage("back2"));
  // The capture is weak so the button does not keep its own screen alive; after the screen is
  // gone, a tap on the button does nothing.
  std::weak_ptr<ui::ViewController> weak = screen;
  button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    auto self = weak.lock();
    if (!self) return;
    if (auto navigation = self->navigationController()) navigation->popViewController(true);
  });
  return button;
}

void useLibraryOverlayLook() {
  ui::ProgressOverlay::setForegroundColor(graphics::Color::white());
  ui::ProgressOverlay::setBackgroundColor(graphics::Color{0, 0, 0, 0.6});
}
