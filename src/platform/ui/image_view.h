// A view that shows an image with a content mode. A bundle image is looked up by name; a missing name
// shows nothing. Image views ignore touches by default.
#pragma once

#include <string>
#include <string_view>

#include "platform/graphics/canvas.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"

namespace ui {

class ImageView : public View {
 public:
  explicit ImageView(const graphics::Rect& frame = {}, graphics::ImagePtr image = nullptr);
  static std::shared_ptr<ImageView> create(const graphics::Rect& frame = {}, graphics::ImagePtr image = nullptr) {
    return std::make_shared<ImageView>(frame, std::move(image));
  }

  const graphics::ImagePtr& image() const { return image_; }
  void setImage(graphics::ImagePtr image) { image_ = std::move(image); }
  // The bundle image of that name, or none.
  void setImageNamed(std::string_view name);
  graphics::ContentMode contentMode() const { return contentMode_; }
  void setContentMode(graphics::ContentMode mode) { contentMode_ = mode; }

  // The image's size (zero without an image).
  graphics::Size sizeThatFits(graphics::Size size) const override;
  void drawContent(graphics::Canvas& canvas) const override;

 private:
  graphics::ImagePtr image_;
  graphics::ContentMode contentMode_ = graphics::ContentMode::ScaleToFill;
};

}  // namespace ui
