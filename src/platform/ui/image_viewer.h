// The zoomable image viewer: one image on black, presented full screen over a controller, whose screen
// stays beneath it (the black fades in over it while the image zooms).
//
// It opens with a zoom from the source view's place on screen (when given) to the image fitted to the
// screen, over 0.3 s, and closes the same way back. A tap closes it; a double tap (a second tap within
// 0.3 s) toggles between the fitted size and 2.5 times it, keeping the tapped point in place; a drag moves
// a zoomed image, which never leaves a gap on a side where it is larger than the screen.
#pragma once

#include <memory>

#include "platform/graphics/image.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

namespace ui {

class ImageViewerController final : public ViewController {
 public:
  static constexpr double kZoomDuration = 0.3;
  static constexpr double kDoubleTapInterval = 0.3;
  static constexpr double kZoomedScale = 2.5;

  // `source` is the view the image zooms out of and back into (may be none).
  ImageViewerController(graphics::ImagePtr image, std::weak_ptr<View> source = {});

  // Presents the viewer over `presenter`, zooming in when animated.
  void show(ViewController& presenter, bool animated);
  // Zooms back (when animated) and dismisses.
  void close(bool animated);

  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
  double zoomScale() const { return scale_; }

 protected:
  void viewDidLoad() override;

 private:
  graphics::Rect fittedFrame() const;
  // The source view's rect in window coordinates (the fitted frame without a source on a window).
  graphics::Rect sourceFrame() const;
  void onTap(TapGesture& tap);
  void toggleZoom(graphics::Point at);
  void onPan(PanGesture& pan);
  graphics::Rect clamped(graphics::Rect frame) const;

  graphics::ImagePtr image_;
  std::weak_ptr<View> source_;
  graphics::Rect sourceRect_;
  ViewPtr backdrop_;
  std::shared_ptr<ImageView> imageView_;
  double scale_ = 1;
  foundation::TimerHandle pendingTap_;
  foundation::TimePoint lastTap_{};
  graphics::Rect panStart_;
};

}  // namespace ui
