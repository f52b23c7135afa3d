/*
 * A full-screen controller for choosing a rectangle of a photo. The photo is aspect-fitted above a
 * bottom button bar and shown as a blurred, dimmed copy. A bordered crop view clips a sharp copy,
 * placed so it lines up with the photo beneath. Panning the crop view moves the frame and pinching
 * anywhere on the root scales it about its centre; both go through setCropFrame, which holds the
 * frame's shape and keeps it on the photo. Confirm maps the frame to image pixels; cancel and
 * confirm report to the delegate at most once.
 */
#include "platform/ui/image_cropper.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/foundation/environment.h"
#include "platform/graphics/canvas.h"

namespace ui {

using graphics::Color;
using graphics::Rect;
using graphics::Size;

namespace {

// The blurred copy is the photo shrunk this many times; drawn back at full size, bilinear scaling blurs it.
constexpr int kBlurReduction = 16;
// Alpha of the black overlay on the blurred copy.
constexpr double kDimAlpha = 0.5;

// The screen's view: lays its subviews out through the controller whenever its size changes.
class CropperView final : public View {
 public:
  // Set in viewDidLoad to call layOut through a weak reference.
  std::function<void()> onLayout;

 protected:
  void layoutSubviews() override {
    if (onLayout) onLayout();
  }
};

graphics::ImagePtr blurredCopy(const graphics::ImagePtr& image) {
  if (!image) return nullptr;
  // Each side is divided with a floor of 1; for example 1000×30 becomes 62×1.
  return graphics::scaledImage(*image, std::max(1, image->width() / kBlurReduction),
                               std::max(1, image->height() / kBlurReduction));
}

std::shared_ptr<Button> barButton(const char* title) {
  auto button = Button::create();
  button->setTitle(title);
  button->setTitleColor(Color::white());
  // The highlighted title is drawn at half alpha while pressed.
  button->setTitleColor(Color::white().withAlpha(0.5), ControlStates::Highlighted);
  button->titleLabel()->setFont(graphics::Font::systemFont(17));
  return button;
}

}  // namespace

ImageCropperController::ImageCropperController(graphics::ImagePtr image, std::weak_ptr<ImageCropperDelegate> delegate)
    : image_(std::move(image)), delegate_(std::move(delegate)) {
  setExtendsUnderTopBar(true);
}

void ImageCropperController::loadView() {
  const foundation::ScreenSize screen = foundation::mainScreenSize();
  auto root = std::make_shared<CropperView>();
  root->setFrame(Rect(0, 0, screen.width, screen.height));
  root->setBackgroundColor(Color::black());
  setView(root);
}

void ImageCropperController::viewDidLoad() {
  const auto root = std::static_pointer_cast<CropperView>(view());
  blurredView_ = ImageView::create(Rect(), blurredCopy(image_));
  dimView_ = View::create();
  dimView_->setBackgroundColor(Color::black().withAlpha(kDimAlpha));
  // Not interactive, so it never becomes the view a touch is hit-tested to.
  dimView_->setUserInteractionEnabled(false);
  cropView_ = View::create();
  // Clips the sharp image to the crop rectangle.
  cropView_->setClipsToBounds(true);
  cropView_->layer().borderWidth = 1;
  cropView_->layer().borderColor = Color::white();
  sharpView_ = ImageView::create(Rect(), image_);
  cropView_->addSubview(sharpView_);
  cancelButton_ = barButton("取消");
  confirmButton_ = barButton("选取");
  for (const ViewPtr& v : {ViewPtr(blurredView_), dimView_, cropView_, ViewPtr(cancelButton_), ViewPtr(confirmButton_)}) {
    root->addSubview(v);
  }
  // Without an image the crop view stays hidden, and layOut never places it.
  cropView_->setHidden(!image_);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Actions capture only a weak reference, so the controller's own views do not keep it alive.
  // self() yields null once it is gone.
  const auto self = [weak] { return std::static_pointer_cast<ImageCropperController>(weak.lock()); };
  cancelButton_->addAction(ControlEvent::TouchUpInside, [self](Control&) {
    if (auto cropper = self()) cropper->cancel();
  });
  confirmButton_->addAction(ControlEvent::TouchUpInside, [self](Control&) {
    if (auto cropper = self()) cropper->confirm();
  });
  cropView_->addGestureRecognizer(PanGesture::create([self](PanGesture& pan) {
    if (auto cropper = self()) cropper->onPan(pan);
  }));
  // On the root, so a pinch anywhere on the screen resizes the crop.
  root->addGestureRecognizer(PinchGesture::create([self](PinchGesture& pinch) {
    if (auto cropper = self()) cropper->onPinch(pinch);
  }));
  root->onLayout = [self] {
    if (auto cropper = self()) cropper->layOut();
  };
  // The first layout; later ones come through onLayout.
  layOut();
}

void ImageCropperController::layOut() {
  const Rect b = view()->bounds();
  // The photo area lies above the button bar; its height is clamped at 0 on a short view.
  const Rect area(0, 0, b.width(), std::max(0.0, b.height() - kButtonBarHeight));
  cancelButton_->setFrame(Rect(10, b.height() - kButtonBarHeight, 80, kButtonBarHeight));
  confirmButton_->setFrame(Rect(b.width() - 90, b.height() - kButtonBarHeight, 80, kButtonBarHeight));
  // The buttons are placed even when there is no photo to lay out.
  if (!image_ || area.isEmpty()) return;
  const Rect before = photoRect_;
  photoRect_ = graphics::imageRectForContentMode(image_->size(), area, graphics::ContentMode::AspectFit);
  blurredView_->setFrame(photoRect_);
  dimView_->setFrame(photoRect_);
  // Keeps the user's crop when the photo rect is unchanged. Otherwise, for example on the first
  // layout or a resize, it is re-centred at kInitialCropFraction of the photo rect's size.
  if (before == photoRect_ && !cropFrame().isEmpty()) return;
  const Size size{photoRect_.width() * kInitialCropFraction, photoRect_.height() * kInitialCropFraction};
  setCropFrame(Rect(photoRect_.midX() - size.width / 2, photoRect_.midY() - size.height / 2, size.width, size.height));
}

Rect ImageCropperController::cropFrame() const { return cropView_ ? cropView_->frame() : Rect(); }

void ImageCropperController::setCropFrame(Rect frame) {
  if (photoRect_.isEmpty()) return;
  // Keeps the frame's shape: scale it into [the minimum side, the photo], then move it onto the photo.
  const double aspect = frame.height() > 0 ? frame.width() / frame.height() : 1;
  // Example: photo 400×300 and a frame of 800×400, so aspect 2. Width becomes min(800, 400, 300·2)
  // = 400 and height 200.
  double width = std::max(frame.width(), kMinimumCropSide * std::max(1.0, aspect));
  width = std::min({width, photoRect_.width(), photoRect_.height() * aspect});
  const double height = width / aspect;
  const graphics::Point center = frame.center();
  // Width and height never exceed the photo's, so the clamp bounds are ordered.
  const double x = std::clamp(center.x - width / 2, photoRect_.minX(), photoRect_.maxX() - width);
  const double y = std::clamp(center.y - height / 2, photoRect_.minY(), photoRect_.maxY() - height);
  cropView_->setFrame(Rect(x, y, width, height));
  // In the crop view's coordinates, offset by the crop origin, so the sharp pixels line up with
  // the photo beneath.
  sharpView_->setFrame(Rect(photoRect_.x() - x, photoRect_.y() - y, photoRect_.width(), photoRect_.height()));
}

void ImageCropperController::onPan(PanGesture& pan) {
  // The translation runs from the pan's start and is applied to the frame saved at Began, so it
  // does not accumulate.
  if (pan.state() == GestureRecognizer::State::Began) panStart_ = cropFrame();
  const graphics::Point moved = pan.translationInView(view().get());
  setCropFrame(Rect(panStart_.x() + moved.x, panStart_.y() + moved.y, panStart_.width(), panStart_.height()));
}

void ImageCropperController::onPinch(PinchGesture& pinch) {
  if (pinch.state() == GestureRecognizer::State::Began) pinchStart_ = cropFrame();
  // The 0.01 floor avoids a zero-size frame; setCropFrame then raises it to the minimum side.
  const double scale = std::max(0.01, pinch.scale());
  const graphics::Point center = pinchStart_.center();
  const Size size{pinchStart_.width() * scale, pinchStart_.height() * scale};
  setCropFrame(Rect(center.x - size.width / 2, center.y - size.height / 2, size.width, size.height));
}

graphics::ImagePtr ImageCropperController::croppedImage() const {
  const Rect crop = cropFrame();
  if (!image_ || photoRect_.isEmpty() || crop.isEmpty()) return nullptr;
  // Image pixels per point. The width alone serves both axes because aspect-fit keeps the ratio.
  const double scale = image_->width() / photoRect_.width();
  // Example: photo rect at x=0 and 400 wide, image 2000 px wide, so scale 5. A crop minX of 100
  // gives left 500.
  const int left = std::clamp(int(std::lround((crop.minX() - photoRect_.minX()) * scale)), 0, image_->width() - 1);
  const int top = std::clamp(int(std::lround((crop.minY() - photoRect_.minY()) * scale)), 0, image_->height() - 1);
  // At least one pixel past left, so the copy is never empty.
  const int right = std::clamp(int(std::lround((crop.maxX() - photoRect_.minX()) * scale)), left + 1, image_->width());
  const int bottom = std::clamp(int(std::lround((crop.maxY() - photoRect_.minY()) * scale)), top + 1, image_->height());
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t(right - left) * size_t(bottom - top));
  const auto source = image_->pixels();
  for (int y = top; y < bottom; ++y) {
    // Pixels are row-major, image width per row.
    const auto row = source.begin() + ptrdiff_t(y) * image_->width();
    pixels.insert(pixels.end(), row + left, row + right);
  }
  return graphics::Image::fromPixels(right - left, bottom - top, std::move(pixels));
}

void ImageCropperController::cancel() {
  // reported_ is shared with confirm, so the delegate hears at most once.
  if (reported_) return;
  reported_ = true;
  // Keeps the controller alive in case the delegate drops its last owner.
  const auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->imageCropperDidCancel(*this);
}

void ImageCropperController::confirm() {
  const graphics::ImagePtr cropped = croppedImage();
  // With no crop to return, confirm reports a cancel instead.
  if (!cropped) {
    cancel();
    return;
  }
  if (reported_) return;
  reported_ = true;
  const auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->imageCropper_didFinished(*this, cropped);
}

}  // namespace ui
