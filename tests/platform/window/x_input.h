// Real input for window tests: pointer and key events sent through the X server (XTest), as a person's
// would arrive. Xlib's headers stay in x_input.cpp (their macros clash with other headers).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace testsupport {

class XInput {
 public:
  // Aims at points of `area` (a realised widget of an X11 display).
  explicit XInput(GtkWidget* area);
  void moveTo(graphics::Point point);
  void button(unsigned int button, bool down);
  void click(graphics::Point point);
  // Presses and releases the key of an X keysym (for example 0xff1b, Escape).
  void key(unsigned long keysym);
  // The key pressed while Control is held down.
  void controlKey(unsigned long keysym);
  // Holds a modifier key (by keysym) down or lets it go.
  void modifier(unsigned long keysym, bool down);
  // Gives the area's toplevel the X keyboard focus (there is no window manager to do it).
  void focus();

 private:
  GtkWidget* area_;
  void* display_;
};

}  // namespace testsupport
