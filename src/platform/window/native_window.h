// The phone screen on the desktop: a GTK window that shows a ui::Window and feeds it input.
//
// One GtkDrawingArea of the ui window's size in points draws its view tree with the same renderer as
// every picture (GDK applies the display's scale factor). It is redrawn only when the tree may have
// changed, and at most once per tick of GTK's frame clock: after a turn of the main run loop that ran
// tasks or timers (everything that changes views runs in one), after an input event, and on every
// tick while an animation runs.
//
// Input: a pointer press, its motion and its release are one touch through the window's hit testing
// and gestures; the wheel and the touchpad scroll the innermost scroll view under the pointer that can
// move that way (Shift+wheel sideways); Ctrl+wheel and a touchpad pinch are pinches (ui::deliverPinch).
// Keys go through a GtkIMContext (so an input method can compose) to the window's keyboard, which hands
// them to the first responder; Backspace, Delete, the arrows, Home/End, Enter, Tab and Ctrl+A/C/X/V edit
// as on the desktop, and the desktop clipboard is the general pasteboard while a window is open. Escape
// sends the front-most navigation bar's left button (the back button) its tap. The emulated keyboard's
// panel is part of the ui window's tree, so it is drawn (and slides) like any view.
// Hosted widgets (hosted_widget.h) whose views are in this tree are placed over the drawing.
//
// Main thread only; needs GTK initialised (an Application does it, tests call gtk_init_check).
#pragma once

#include <memory>

#include "platform/ui/window.h"

typedef struct _GtkWidget GtkWidget;            // GTK's own declarations; gtk.h stays out of this header
typedef struct _GtkApplication GtkApplication;

namespace window {

class NativeWindow {
 public:
  // Opens and shows a GTK window (a window of `application` when given) for `window`.
  explicit NativeWindow(std::shared_ptr<ui::Window> window, GtkApplication* application = nullptr);
  // Closes the GTK window.
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::shared_ptr<ui::Window>& window() const;
  // The toplevel and the drawing area (none once GTK destroyed the toplevel).
  GtkWidget* gtkWindow() const;
  GtkWidget* drawingArea() const;
  // Raises the window and gives it the keyboard.
  void present();
  // How many times the tree was drawn to the screen.
  int framesDrawn() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace window
