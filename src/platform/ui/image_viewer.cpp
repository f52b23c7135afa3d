/*
 * Runs the full-screen viewer. viewDidLoad builds a black backdrop and an aspect-fit image view,
 * and attaches tap and pan recognizers that reach the controller through a weak pointer. show
 * records the start rect and zooms from it to the fitted frame, and close animates back to it and
 * dismisses. A single tap schedules a delayed close, which a second tap in time cancels to toggle
 * the zoom. Pans move the image, through clamped, only while zoomed.
 */
#include "platform/ui/image_viewer.h"

#include <algorithm>

#include "platform/ui/animation.h"

namespace ui {

using graphics::Point;
using graphics::Rect;

ImageViewerController::ImageViewerController(graphics::ImagePtr image, std::weak_ptr<View> source)
    : image_(std::move(image)), source_(std::move(source)), backdrop_(View::create()), imageView_(ImageView::create()) {
  // The screen it covers stays beneath, seen through the backdrop while that fades in and out.
  setModalPresentationStyle(PresentationStyle::OverFullScreen);
}

void ImageViewerController::viewDidLoad() {
  // The black backdrop is a view of its own so that it can fade while the image stays opaque.
  view()->setBackgroundColor(std::nullopt);
  backdrop_->setFrame(view()->bounds());
  backdrop_->setBackgroundColor(graphics::Color::black());
  view()->addSubview(backdrop_);
  imageView_->setImage(image_);
  imageView_->setContentMode(graphics::ContentMode::AspectFit);
  imageView_->setFrame(fittedFrame());
  view()->addSubview(imageView_);
  // A weak capture avoids a cycle: the controller holds the view, which holds these recognizers.
  std::weak_ptr<ViewController> weak = weak_from_this();
  view()->addGestureRecognizer(TapGesture::create([weak](TapGesture& tap) {
    if (auto self = weak.lock()) static_cast<ImageViewerController&>(*self).onTap(tap);
  }));
  view()->addGestureRecognizer(PanGesture::create([weak](PanGesture& pan) {
    if (auto self = weak.lock()) static_cast<ImageViewerController&>(*self).onPan(pan);
  }));
}

Rect ImageViewerController::fittedFrame() const {
  const Rect area = const_cast<ImageViewerController*>(this)->view()->bounds();
  // Without an image the viewer fills its whole bounds.
  if (!image_) return area;
  return graphics::imageRectForContentMode(image_->size(), area, graphics::ContentMode::AspectFit);
}

Rect ImageViewerController::sourceFrame() const {
  const auto source = source_.lock();
  // A source that is gone or off screen falls back to the fitted frame, so the zoom then starts
  // and ends in place.
  if (!source || !source->window()) return fittedFrame();
  return source->convertRectTo(source->bounds(), nullptr);
}

void ImageViewerController::show(ViewController& presenter, bool animated) {
  // Kept for close, which zooms back to this same rect.
  sourceRect_ = sourceFrame();
  presenter.present(shared_from_this(), false);
  if (!animated) return;
  backdrop_->setAlpha(0);
  imageView_->setFrame(sourceRect_);
  animate(kZoomDuration, [&] {
    backdrop_->setAlpha(1);
    imageView_->setFrame(fittedFrame());
  });
}

void ImageViewerController::close(bool animated) {
  // A close still pending from a first tap must not fire after this one.
  if (pendingTap_) pendingTap_->cancel();
  if (!animated) return dismiss(false);
  // The completion holds a strong reference so the controller lives until it dismisses.
  auto self = shared_from_this();
  animate(
      kZoomDuration,
      [&] {
        backdrop_->setAlpha(0);
        imageView_->setFrame(sourceRect_);
      },
      [self](bool) { self->dismiss(false); });
}

void ImageViewerController::onTap(TapGesture& tap) {
  const foundation::TimePoint now = foundation::Clock::current().now();
  // A second tap counts only while the first tap's close is still pending and within the interval.
  const bool second = pendingTap_ && pendingTap_->isValid() &&
                      now - lastTap_ <= detail::seconds(kDoubleTapInterval);
  if (second) {
    pendingTap_->cancel();
    pendingTap_.reset();
    toggleZoom(tap.locationInView(view().get()));
    return;
  }
  lastTap_ = now;
  std::weak_ptr<ViewController> weak = weak_from_this();
  pendingTap_ = foundation::RunLoop::main().postAfter(detail::seconds(kDoubleTapInterval), [weak] {
    if (auto self = weak.lock()) static_cast<ImageViewerController&>(*self).close(true);
  });
}

void ImageViewerController::toggleZoom(Point at) {
  const Rect fitted = fittedFrame();
  Rect target = fitted;
  if (scale_ == 1) {
    scale_ = kZoomedScale;
    const double width = fitted.width() * scale_, height = fitted.height() * scale_;
    // The point under the finger stays under it.
    const double fx = (at.x - fitted.x()) / fitted.width(), fy = (at.y - fitted.y()) / fitted.height();
    target = clamped(Rect(at.x - fx * width, at.y - fy * height, width, height));
  } else {
    scale_ = 1;
  }
  animate(kZoomDuration, [&] { imageView_->setFrame(target); });
}

Rect ImageViewerController::clamped(Rect frame) const {
  const Rect area = const_cast<ImageViewerController*>(this)->view()->bounds();
  auto axis = [](double origin, double length, double room) {
    // An axis shorter than the view is centred; a longer one keeps its origin between room -
    // length and 0, so no edge shows a gap.
    return length <= room ? (room - length) / 2 : std::clamp(origin, room - length, 0.0);
  };
  return Rect(axis(frame.x(), frame.width(), area.width()), axis(frame.y(), frame.height(), area.height()),
              frame.width(), frame.height());
}

void ImageViewerController::onPan(PanGesture& pan) {
  if (scale_ == 1) return;
  // Translation is cumulative from Began, so each update offsets the frame recorded then.
  if (pan.state() == GestureRecognizer::State::Began) panStart_ = imageView_->frame();
  const Point moved = pan.translationInView(view().get());
  Rect frame = panStart_;
  frame.origin = Point{panStart_.x() + moved.x, panStart_.y() + moved.y};
  imageView_->setFrame(clamped(frame));
}

}  // namespace ui
