/*
 * Stores an optional image, turns touch handling off at construction, sizes itself to the image
 * and draws it into its bounds with the chosen content mode.
 */
#include "platform/ui/image_view.h"

namespace ui {

ImageView::ImageView(const graphics::Rect& frame, graphics::ImagePtr image) : View(frame), image_(std::move(image)) {
  setUserInteractionEnabled(false);
}

void ImageView::setImageNamed(std::string_view name) { image_ = graphics::bundleImage(name); }

graphics::Size ImageView::sizeThatFits(graphics::Size) const { return image_ ? image_->size() : graphics::Size{}; }

void ImageView::drawContent(graphics::Canvas& canvas) const {
  if (image_) canvas.drawImage(*image_, bounds(), contentMode_);
}

}  // namespace ui
