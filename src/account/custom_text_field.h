// The text field of the login and registration screens: its icon (the left view) and its text sit at
// fixed places measured from its own frame, whatever bounds it is asked about.
#pragma once

#include <memory>

#include "platform/ui/text_field.h"

class CustomTextField : public ui::TextField {
 public:
  explicit CustomTextField(const graphics::Rect& frame = {}) : ui::TextField(frame) {}
  static std::shared_ptr<CustomTextField> create(const graphics::Rect& frame = {}) {
    return std::make_shared<CustomTextField>(frame);
  }

  // The icon: (10, 18), 30 x 24.
  graphics::Rect leftViewRectForBounds(const graphics::Rect& bounds) const override;
  // The text, shown or edited, and the placeholder: (58, 20), (w - 98) x h of the field's frame.
  graphics::Rect textRectForBounds(const graphics::Rect& bounds) const override;
  graphics::Rect editingRectForBounds(const graphics::Rect& bounds) const override { return textRectForBounds(bounds); }
};
