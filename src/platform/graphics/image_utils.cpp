#include "platform/graphics/image_utils.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/log.h"
#include "platform/graphics/canvas.h"

namespace {

// The bitmap side for a size in points at scale 1: the nearest whole number of pixels, at least one.
int bitmapSide(double points) { return std::max(1, int(std::lround(points))); }

graphics::ImagePtr scaleToWidth(const graphics::Image& image, double targetWidth) {
  const double w = image.size().width, h = image.size().height;
  const double targetHeight = h / (w / targetWidth);
  if (!(targetWidth > 0) || !std::isfinite(targetWidth) || !std::isfinite(targetHeight) || targetHeight <= 0 ||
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
  const int pixelWidth = bitmapSide(targetWidth), pixelHeight = bitmapSide(targetHeight);
  graphics::Canvas canvas(graphics::Size{double(pixelWidth), double(pixelHeight)});
  // The W × H points cover the whole bitmap, so a fractional height leaves no half-drawn row.
  canvas.concat(graphics::AffineTransform::scale(pixelWidth / targetWidth, pixelHeight / targetHeight));
  canvas.drawImage(image, drawn);
  return canvas.snapshot();
}

}  // namespace

graphics::ImagePtr ImageUtils::imageCompressForWidth_targetWidth(const graphics::ImagePtr& image, double targetWidth) {
  graphics::ImagePtr scaled = image ? scaleToWidth(*image, targetWidth) : nullptr;
  if (!scaled) foundation::debugLog("scale image fail");
  return scaled;
}
