// The image cropper with a blurred background: a screen that shows a photo over a blurred, dimmed copy of
// itself, with a crop frame that a finger moves (pan) and a pinch scales, keeping its shape and staying
// on the photo. Inside the frame the photo shows sharp. "取消" reports a cancel; "选取" reports the part of
// the photo under the frame, in the photo's own pixels. A cropper without a photo (a capture that gave
// none) shows its buttons over black, and "选取" then reports a cancel too: the delegate never gets a
// missing image as a result.
#pragma once

#include <memory>

#include "platform/graphics/image.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

namespace ui {

class ImageCropperController;

class ImageCropperDelegate {
 public:
  virtual ~ImageCropperDelegate() = default;
  virtual void imageCropper_didFinished(ImageCropperController& cropper, graphics::ImagePtr image) = 0;
  virtual void imageCropperDidCancel(ImageCropperController& cropper) = 0;
};

class ImageCropperController : public ViewController {
 public:
  static constexpr double kButtonBarHeight = 60;
  static constexpr double kMinimumCropSide = 40;
  // The crop frame starts centred, this fraction of the shown photo's size.
  static constexpr double kInitialCropFraction = 0.8;

  ImageCropperController(graphics::ImagePtr image, std::weak_ptr<ImageCropperDelegate> delegate);

  const graphics::ImagePtr& originalImage() const { return image_; }
  // The crop frame and the shown photo, in the screen view's coordinates.
  graphics::Rect cropFrame() const;
  graphics::Rect photoFrame() const { return photoRect_; }
  // The part of the photo the crop frame covers (none without a photo).
  graphics::ImagePtr croppedImage() const;
  // What the two buttons do.
  void cancel();
  void confirm();

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void layOut();
  void setCropFrame(graphics::Rect frame);
  void onPan(PanGesture& pan);
  void onPinch(PinchGesture& pinch);

  graphics::ImagePtr image_;
  std::weak_ptr<ImageCropperDelegate> delegate_;
  std::shared_ptr<ImageView> blurredView_;
  ViewPtr dimView_;
  ViewPtr cropView_;                       // the frame: clips the sharp photo inside it
  std::shared_ptr<ImageView> sharpView_;   // the photo at its shown place, inside the frame
  std::shared_ptr<Button> cancelButton_;
  std::shared_ptr<Button> confirmButton_;
  graphics::Rect photoRect_;
  graphics::Rect panStart_;
  graphics::Rect pinchStart_;
  bool reported_ = false;
};

}  // namespace ui
