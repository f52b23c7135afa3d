// The window: the root of the on-screen view tree, the home of the root view controller, of presented
// controllers and of overlays (alerts, toasts, the progress overlay), and the entry point of touches.
//
// Its subviews are two full-size layers: screens (the root controller's view, then presented ones) and,
// above them, overlays. Neither layer takes touches itself: only what lies in it does. The keyboard's
// panel, while it is up, lies between the two.
// One window is the key window: overlays shown without a window of their own go there.
#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace ui {

class ViewController;
class TouchRouter;
class Keyboard;

class Window : public View {
 public:
  // A window of `size` points (by default the main screen's size).
  static std::shared_ptr<Window> create();
  static std::shared_ptr<Window> create(graphics::Size size);
  explicit Window(graphics::Size size);
  ~Window() override;

  // Makes this the key window (held weakly: the application keeps its window alive).
  void makeKeyAndVisible();
  static std::shared_ptr<Window> keyWindow();

  const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
  // Replaces the root controller (and whatever it presented); the old one disappears, the new one appears.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  // The layer of controllers' views and the layer of overlays.
  const ViewPtr& screenLayer() const { return screens_; }
  const ViewPtr& overlayLayer() const { return overlays_; }

  // One finger at a time, in window coordinates. A new touchDown while a touch lasts cancels that one.
  void touchDown(graphics::Point point);
  void touchMove(graphics::Point point);
  void touchUp(graphics::Point point);
  void touchCancel();

  // The first responder and the emulated soft keyboard of this window (keyboard.h).
  Keyboard& keyboard() { return *keyboard_; }

 protected:
  void layoutSubviews() override;

 private:
  ViewPtr screens_;
  ViewPtr overlays_;
  std::shared_ptr<ViewController> root_;
  std::unique_ptr<TouchRouter> router_;
  std::unique_ptr<Keyboard> keyboard_;
};

}  // namespace ui
