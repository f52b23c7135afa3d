// The header of a set's screen: the subject's picture filling it and the set's title in white.
//
// A touch on the header itself (its picture, its title or its background) passes through to what lies
// beneath it (the list); only the buttons placed on it take touches.
#pragma once

#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class MyView : public ui::View {
 public:
  // The title sits at (50, 200, width - 60, 50): any number of lines, word wrapped, white 18-point.
  explicit MyView(const graphics::Rect& frame);
  static std::shared_ptr<MyView> create(const graphics::Rect& frame) { return std::make_shared<MyView>(frame); }

  const std::shared_ptr<ui::ImageView>& backImageView() const { return backImageView_; }
  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

  ui::ViewPtr hitTest(graphics::Point point) override;

 private:
  std::shared_ptr<ui::ImageView> backImageView_;
  std::shared_ptr<ui::Label> titleLabel_;
};
