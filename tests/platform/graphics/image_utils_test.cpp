/*
 * Tests ImageUtils::imageCompressForWidth_targetWidth, which scales an image to a target width
 * with the height following the aspect ratio, and the debug line it logs when it fails. Inputs are
 * red-left, blue-right images, so checks near each edge show that the drawing fills the whole
 * result. Log output is captured per call with foundation::LogCapture.
 */
#include "platform/graphics/image_utils.h"

#include <gtest/gtest.h>

#include "platform/foundation/log.h"

namespace graphics {
namespace {

// Left half red, right half blue: shows where the drawing landed.
ImagePtr halves(int width, int height) {
  // Both halves are opaque, so a correct scale has alpha 255 everywhere.
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[size_t(y * width + x)] = x < width / 2 ? 0xffff0000u : 0xff0000ffu;
  }
  return Image::fromPixels(width, height, std::move(pixels));
}

struct ScaleCase {
  int width;
  int height;
  double targetWidth;
  Size expected;
};

TEST(ImageUtilsTest, ScalesToTheTargetWidthKeepingTheAspectRatio) {
  // The expected height is the target width × height / width, rounded to the nearest pixel: 100 ×
  // 200 / 300 = 66.67 gives 67, and 50 × 200 / 300 = 33.33 gives 33.
  const ScaleCase cases[] = {
      {1000, 500, 640, {640, 320}},
      {500, 1000, 640, {640, 1280}},
      {640, 320, 640, {640, 320}},   // already that size: drawn as is
      {300, 200, 100, {100, 67}},    // 66.67 points high: the nearest whole pixels
      {300, 200, 50, {50, 33}},      // 33.33 points high
      {10, 10, 25, {25, 25}},        // enlarging
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.targetWidth);
    const ImagePtr scaled = ImageUtils::imageCompressForWidth_targetWidth(halves(c.width, c.height), c.targetWidth);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), c.expected);
    const int w = scaled->width(), h = scaled->height();
    // Columns 1 and w − 2 stay inside the edges, away from where the halves meet; the middle
    // column's top and bottom rows must be opaque, so the drawing reaches the full height.
    EXPECT_EQ(scaled->pixelAt(1, h / 2), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(scaled->pixelAt(w - 2, h / 2), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(scaled->pixelAt(w / 2, 0).alpha, 255);
    EXPECT_EQ(scaled->pixelAt(w / 2, h - 1).alpha, 255);
  }
}

TEST(ImageUtilsTest, NoImageOrNoWidthGivesNoneAndTheDebugLine) {
  const ImagePtr image = halves(100, 50);
  for (double width : {0.0, -5.0, 1e9}) {
    SCOPED_TRACE(width);
    // A fresh LogCapture on each pass keeps an earlier call's line from satisfying this check.
    foundation::LogCapture log;
    EXPECT_FALSE(ImageUtils::imageCompressForWidth_targetWidth(image, width));
    EXPECT_TRUE(log.contains("scale image fail"));
  }
  foundation::LogCapture log;
  EXPECT_FALSE(ImageUtils::imageCompressForWidth_targetWidth(nullptr, 640));
  EXPECT_TRUE(log.contains("scale image fail"));
}

TEST(ImageUtilsTest, SuccessWritesNoDebugLine) {
  foundation::LogCapture log;
  ASSERT_TRUE(ImageUtils::imageCompressForWidth_targetWidth(halves(10, 10), 5));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace graphics
