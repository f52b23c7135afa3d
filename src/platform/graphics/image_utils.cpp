#include "platform/graphics/image_utils.h"

#include <cmath>

#include "platform/foundation/log.h"
#include "platform/graphics/canvas.h"

namespace {

// The bitmap side for a size in points at scale 1: whole pixels, rounded up, so the image is never cut.
int bitmapSide(double points) { return int(std::ceil(points - 1e-9)); }

graphics::ImagePtr scaleToWidth(const graphics::Image& image, double targetWidth) {
  const double w = image.size().width, h = image.size().height;
  const double targetHeight = h / (w / targetWidth);
  if (!(targetWidth > 0) || !std::isfinite(targetHeight) || targetHeight <= 0 ||
      !graphics::withinImageLimits(bitmapSide(targetWidth), bitmapSide(targetHeight))) {
    return nullptr;
  }
  graphics::Rect drawn(0, 0, targetWidth, targetHeight);
  if (w != targetWidth || h != targetHeight) {
    const double widthFactor = targetWidth / w, heightFactor = targetHeight / h;
    const double scale = std::max(widthFactor, heightFactor);
    drawn.size = graphics::Size{w * scale, h * scale};
    if (widthFactor > heightFactor) drawn.origin.y = (targetHeight - h * scale) * 0.5;
    if (widthFactor < heightFactor) drawn.origin.x = (targetWidth - w * scale) * 0.5;
  }
  graphics::Canvas canvas(graphics::Size{targetWidth, targetHeight});
  canvas.drawImage(image, drawn);
  return canvas.snapshot();
}

}  // namespace

graphics::ImagePtr ImageUtils::imageCompressForWidth_targetWidth(const graphics::ImagePtr& image, double targetWidth) {
  graphics::ImagePtr scaled = image ? scaleToWidth(*image, targetWidth) : nullptr;
  if (!scaled) foundation::debugLog("scale image fail");
  return scaled;
}
