/*
 * Gives the icon and text fixed rectangles from the field's own frame, ignoring the bounds
 * argument; a 375-wide frame gets 277-wide text.
 */
#include "account/custom_text_field.h"

graphics::Rect CustomTextField::leftViewRectForBounds(const graphics::Rect&) const {
  return graphics::Rect(10, 18, 30, 24);
}

graphics::Rect CustomTextField::textRectForBounds(const graphics::Rect&) const {
  const graphics::Rect own = frame();
  return graphics::Rect(58, 20, own.size.width - 98, own.size.height);
}
