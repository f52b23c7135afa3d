// Scaling an image to a width for the note editor's photos.
#pragma once

#include "platform/graphics/image.h"

class ImageUtils {
 public:
  // The image scaled to `targetWidth` points with its aspect ratio kept (each side of the bitmap rounded to
  // the nearest whole pixel); none, after the debug line "scale image fail", when no image results (no
  // image, a width that is not positive, or a result over the image limits).
  static graphics::ImagePtr imageCompressForWidth_targetWidth(const graphics::ImagePtr& image, double targetWidth);
};
