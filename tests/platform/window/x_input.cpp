/*
 * Injects pointer motion, button presses and key presses into the X server through XTest, on the X
 * display behind the given GTK widget, so the widget receives them like a person's input. Points
 * are relative to the widget and become root coordinates by adding the origin of the widget's
 * window. Each injecting method ends with XFlush, so the events reach the server before the test
 * goes on.
 */
#include "x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace testsupport {
namespace {
Display* xdisplay(void* d) { return static_cast<Display*>(d); }
}  // namespace

XInput::XInput(GtkWidget* area) : area_(area), display_(gdk_x11_display_get_xdisplay(gtk_widget_get_display(area))) {}

void XInput::moveTo(graphics::Point p) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(area_), &x, &y);
  // Screen -1 tells XTest to use the screen the pointer is on. A window origin of (100, 50) and a
  // point of (10, 20) put the pointer at (110, 70).
  XTestFakeMotionEvent(xdisplay(display_), -1, x + int(p.x), y + int(p.y), CurrentTime);
  XFlush(xdisplay(display_));
}

void XInput::button(unsigned int button, bool down) {
  XTestFakeButtonEvent(xdisplay(display_), button, down, CurrentTime);
  XFlush(xdisplay(display_));
}

void XInput::click(graphics::Point p) {
  moveTo(p);
  button(1, true);
  button(1, false);
}

void XInput::key(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(xdisplay(display_), keysym);
  XTestFakeKeyEvent(xdisplay(display_), code, True, CurrentTime);
  XTestFakeKeyEvent(xdisplay(display_), code, False, CurrentTime);
  XFlush(xdisplay(display_));
}

void XInput::modifier(unsigned long keysym, bool down) {
  XTestFakeKeyEvent(xdisplay(display_), XKeysymToKeycode(xdisplay(display_), keysym), down, CurrentTime);
  XFlush(xdisplay(display_));
}

void XInput::controlKey(unsigned long keysym) {
  modifier(XK_Control_L, true);
  key(keysym);
  modifier(XK_Control_L, false);
}

void XInput::focus() {
  GdkWindow* toplevel = gtk_widget_get_window(gtk_widget_get_toplevel(area_));
  XSetInputFocus(xdisplay(display_), gdk_x11_window_get_xid(toplevel), RevertToParent, CurrentTime);
  XFlush(xdisplay(display_));
}

}  // namespace testsupport
