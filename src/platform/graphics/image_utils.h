// Scaling an image to a width for the note editor's photos.
#pragma once

#include "platform/graphics/image.h"

class ImageUtils {
 public:
  // The image scaled to `targetWidth` points with its aspect ratio kept (the height rounded up to whole
  // pixels); none, after the debug line "scale image fail", when no image results.
  static graphics::ImagePtr imageCompressForWidth_targetWidth(const graphics::ImagePtr& image, double targetWidth);
};
