/*
 * Checks Canvas by decoding what it renders, through its PNG bytes or its snapshot, then counting
 * or sampling pixels. Fills land only where drawn, save and restore scope transforms, clips and
 * alpha, and rounded rects, borders, shadows, content modes and text fall where expected. writePng
 * succeeds on a writable path and fails on a missing folder.
 */
#include "platform/graphics/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace graphics {
namespace {

const Rgba8 kClear{0, 0, 0, 0};
const Rgba8 kRed{255, 0, 0, 255};
const Rgba8 kBlue{0, 0, 255, 255};

// Counts the pixels of `image` inside `area` that are not fully transparent.
int paintedPixels(const Image& image, const Rect& area) {
  int count = 0;
  for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
    // A pixel counts when its alpha is not zero, so faint antialiased edges count too.
    for (int x = int(area.minX()); x < int(area.maxX()); ++x) count += image.pixelAt(x, y).alpha != 0;
  }
  return count;
}

ImagePtr render(Canvas& canvas) {
  // Through the PNG bytes, so the written file is what is checked.
  const ImagePtr image = decodeImage(canvas.pngBytes());
  EXPECT_TRUE(image);
  return image;
}

TEST(CanvasTest, PngHasTheCanvasSizeAndPixelsChangeOnlyWhereDrawn) {
  Canvas canvas(Size{120.5, 80});
  // The fractional width 120.5 becomes 121 whole pixels.
  EXPECT_EQ(canvas.size(), (Size{121, 80}));
  canvas.fillRect(Rect(10, 10, 20, 20), Color::fromRGBA8(255, 0, 0));
  const ImagePtr image = render(canvas);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (Size{121, 80}));
  EXPECT_EQ(image->pixelAt(15, 15), kRed);
  EXPECT_EQ(image->pixelAt(9, 15), kClear);
  EXPECT_EQ(image->pixelAt(30, 15), kClear);
  // A 20 × 20 fill at whole-pixel edges paints exactly 400 pixels; pixel 30 is the first one past
  // its right edge.
  EXPECT_EQ(paintedPixels(*image, Rect(0, 0, 121, 80)), 400);
}

TEST(CanvasTest, TransformsClipsAndAlphaFollowTheStateStack) {
  Canvas canvas(Size{100, 100});
  canvas.save();
  canvas.translate(50, 50);
  canvas.clipToRect(Rect(0, 0, 10, 10));
  canvas.multiplyAlpha(0.5);
  // The oversized fill is cut by the 10 × 10 clip at (50,50), painting 100 half-transparent
  // pixels.
  canvas.fillRect(Rect(-20, -20, 100, 100), Color::fromRGBA8(0, 0, 255));
  canvas.restore();
  EXPECT_DOUBLE_EQ(canvas.alpha(), 1);
  canvas.fillRect(Rect(0, 0, 5, 5), Color::fromRGBA8(255, 0, 0));
  canvas.restore();  // unbalanced: ignored

  const ImagePtr image = render(canvas);
  ASSERT_TRUE(image);
  // That is 100 pixels from the clipped fill plus 25 from the 5 × 5 red square drawn after
  // restore.
  EXPECT_EQ(paintedPixels(*image, Rect(0, 0, 100, 100)), 100 + 25);
  EXPECT_NEAR(image->pixelAt(55, 55).alpha, 128, 1);
  EXPECT_EQ(image->pixelAt(2, 2), kRed);
}

TEST(CanvasTest, RotatedDrawingCoversItsBoundingBox) {
  Canvas canvas(Size{100, 100});
  const AffineTransform turn =
      AffineTransform::translation(50, 50).concatenating(AffineTransform::identity()).rotatedBy(M_PI / 4);
  canvas.concat(turn);
  canvas.fillRect(Rect(-20, -20, 40, 40), Color::black());
  const ImagePtr image = canvas.snapshot();
  // The turned 40-point square's box is 40√2, about 56.6, wide and centred on (50,50).
  const Rect box = turn.boundingBox(Rect(-20, -20, 40, 40));
  EXPECT_NEAR(box.width(), 40 * std::sqrt(2.0), 1e-9);
  EXPECT_EQ(image->pixelAt(50, int(box.minY()) + 2).alpha, 255);  // the top corner of the diamond
  EXPECT_EQ(image->pixelAt(int(box.minX()) + 2, int(box.minY()) + 2).alpha, 0);  // beside it
}

TEST(CanvasTest, RoundedRectsLeaveTheCornersAndBordersStayInside) {
  Canvas canvas(Size{60, 60});
  canvas.fillRoundedRect(Rect(0, 0, 60, 60), 20, Color::fromRGBA8(0, 0, 255));
  // A 4-point border with corner radius 0 drawn over the rounded fill: rows 0–3 and column 59 turn
  // red, while row 4 is already inside.
  canvas.strokeRoundedRect(Rect(0, 0, 60, 60), 0, 4, Color::fromRGBA8(255, 0, 0));
  const ImagePtr image = canvas.snapshot();
  EXPECT_EQ(image->pixelAt(30, 30), kBlue);
  EXPECT_EQ(image->pixelAt(30, 0), kRed);
  EXPECT_EQ(image->pixelAt(30, 3), kRed);
  EXPECT_EQ(image->pixelAt(30, 4), kBlue);
  EXPECT_EQ(image->pixelAt(59, 30), kRed);

  Canvas rounded(Size{60, 60});
  rounded.fillRoundedRect(Rect(0, 0, 60, 60), 20, Color::fromRGBA8(0, 0, 255));
  // Without the border, pixel (1,1) lies outside the 20-point corner arc and stays clear.
  EXPECT_EQ(rounded.snapshot()->pixelAt(1, 1), kClear);
}

TEST(CanvasTest, ShadowFallsOutsideTheShapeByItsOffset) {
  Canvas canvas(Size{100, 100});
  // Offset down by 10, the shadow covers about y 40..80, widened by the 3-point blur, so y 75 lies
  // in it while y 22 and y 95 lie beyond.
  canvas.drawShadow(Rect(30, 30, 40, 40), 0, Shadow{Color::black(), 0.8, Size{0, 10}, 3});
  const ImagePtr image = canvas.snapshot();
  EXPECT_GT(image->pixelAt(50, 75).alpha, 100);   // below the shape
  EXPECT_EQ(image->pixelAt(50, 22).alpha, 0);     // above it, beyond the offset and blur
  EXPECT_EQ(image->pixelAt(50, 95).alpha, 0);
  Canvas none(Size{10, 10});
  none.drawShadow(Rect(0, 0, 10, 10), 0, Shadow{});  // opacity 0: nothing
  EXPECT_EQ(paintedPixels(*none.snapshot(), Rect(0, 0, 10, 10)), 0);
}

struct ContentModeCase {
  ContentMode mode;
  Rect placed;
};

TEST(CanvasTest, ImagesFollowTheirContentMode) {
  // A 40 × 20 image in a 40 × 40 rect.
  const ContentModeCase cases[] = {
      {ContentMode::ScaleToFill, Rect(0, 0, 40, 40)},
      {ContentMode::AspectFit, Rect(0, 10, 40, 20)},
      {ContentMode::AspectFill, Rect(-20, 0, 80, 40)},
  };
  // AspectFit scales by min(40/40, 40/20) = 1 and centres the 20 rows at y 10. AspectFill scales
  // by 2 to 80 × 40, centred at x −20.
  const ImagePtr image = Image::filled(40, 20, Color::fromRGBA8(255, 0, 0));
  for (const ContentModeCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    EXPECT_EQ(imageRectForContentMode(image->size(), Rect(0, 0, 40, 40), c.mode), c.placed);
    Canvas canvas(Size{60, 60});
    canvas.drawImage(*image, Rect(10, 10, 40, 40), c.mode);
    const ImagePtr drawn = canvas.snapshot();
    // Expected area is the placed rect moved by 10 and cut horizontally to the 40-point target: 40
    // × 40 = 1600 pixels for AspectFill, 40 × 20 = 800 for AspectFit.
    const Rect visible(std::max(c.placed.minX(), 0.0) + 10, c.placed.minY() + 10,
                       std::min(c.placed.maxX(), 40.0) - std::max(c.placed.minX(), 0.0), c.placed.height());
    EXPECT_EQ(paintedPixels(*drawn, Rect(0, 0, 60, 60)), int(visible.width() * visible.height()));
    EXPECT_EQ(drawn->pixelAt(int(visible.midX()), int(visible.midY())), kRed);
  }
}

TEST(CanvasTest, TextIsDrawnInsideItsRectWithItsColourAndAlignment) {
  Canvas canvas(Size{200, 100});
  TextStyle style;
  style.font = Font::systemFont(16);
  style.color = Color::fromRGBA8(255, 0, 0);
  canvas.drawText("复习 Review", Rect(0, 0, 200, 30), style);
  // Only the second text is right aligned; the first was drawn with the default, checked below as
  // left.
  style.alignment = TextAlignment::Right;
  canvas.drawText(AttributedText{{TextRun{"查看答案", Font::boldSystemFont(14), Color::fromRGBA8(0, 0, 255)}}},
                  Rect(0, 40, 200, 30), style);
  const ImagePtr image = render(canvas);
  ASSERT_TRUE(image);
  EXPECT_GT(paintedPixels(*image, Rect(0, 0, 100, 30)), 50);    // left aligned
  EXPECT_EQ(paintedPixels(*image, Rect(150, 0, 50, 30)), 0);
  EXPECT_EQ(paintedPixels(*image, Rect(0, 40, 100, 30)), 0);    // right aligned
  EXPECT_GT(paintedPixels(*image, Rect(100, 40, 100, 30)), 50);
  // The 10-point gap between the rects and the area below the second stay empty, so neither text
  // spills outside its rect.
  EXPECT_EQ(paintedPixels(*image, Rect(0, 30, 200, 10)) + paintedPixels(*image, Rect(0, 70, 200, 30)), 0);
  bool sawRed = false, sawBlue = false;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const Rgba8 p = image->pixelAt(x, y);
      sawRed |= p == kRed;
      sawBlue |= p == kBlue;
    }
  }
  EXPECT_TRUE(sawRed);
  EXPECT_TRUE(sawBlue);
}

TEST(CanvasTest, TextBeyondItsLinesIsNotDrawn) {
  TextStyle style;
  style.font = Font::systemFont(14);
  // One clipped line: the rest of the long text must leave the rows below the first line empty.
  style.numberOfLines = 1;
  style.lineBreak = LineBreakMode::Clip;
  Canvas canvas(Size{100, 200});
  canvas.drawText("依据记忆曲线每日推送学习内容依据记忆曲线每日推送学习内容", Rect(0, 0, 100, 200), style);
  const double line = pangoTextMeasurer()->lineHeight(style.font);
  const ImagePtr image = canvas.snapshot();
  EXPECT_GT(paintedPixels(*image, Rect(0, 0, 100, line)), 50);
  // The empty check starts at the line height rounded up, so antialiasing on a partial last row is
  // not counted.
  EXPECT_EQ(paintedPixels(*image, Rect(0, std::ceil(line), 100, 200 - std::ceil(line))), 0);
}

TEST(CanvasTest, WritesAPngFile) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("varnelo-canvas-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
  Canvas canvas(Size{16, 8});
  canvas.fillRect(Rect(0, 0, 16, 8), Color::white());
  ASSERT_TRUE(canvas.writePng(path));
  const ImagePtr image = loadImageFile(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (Size{16, 8}));
  EXPECT_FALSE(canvas.writePng("/nonexistent-folder/x.png"));
}

}  // namespace
}  // namespace graphics
