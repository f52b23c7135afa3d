#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/render.h"
#include "support/ui_driver.h"

namespace {

using graphics::Color;
using graphics::Rect;

class RenderTest : public testsupport::UiTest {
 protected:
  // A label with Chinese text, a coloured button and a rounded bordered view with a shadow.
  ui::ViewPtr sampleTree() {
    auto root = ui::View::create(Rect(0, 0, 240, 200));
    root->setBackgroundColor(Color::white());
    auto label = ui::Label::create(Rect(10, 10, 220, 30));
    label->setText("今日待复习科目");
    label->setFont(graphics::Font::systemFont(18));
    label->setTextAlignment(graphics::TextAlignment::Center);
    root->addSubview(label);
    button = ui::Button::create(Rect(20, 60, 200, 40));
    button->setBackgroundColor(Color::fromRGBA8(0x1a, 0xbc, 0x87));
    button->setTitle("加入复习计划");
    button->layer().cornerRadius = 5;
    root->addSubview(button);
    rounded = ui::View::create(Rect(70, 120, 100, 60));
    rounded->setBackgroundColor(Color::fromRGBA8(0xff, 0x52, 0x52));
    rounded->layer().cornerRadius = 12;
    rounded->layer().borderWidth = 2;
    rounded->layer().borderColor = Color::fromRGBA8(220, 220, 220);
    rounded->layer().shadowOpacity = 0.3;
    rounded->layer().shadowOffset = {4, 4};
    rounded->layer().shadowRadius = 4;
    root->addSubview(rounded);
    return root;
  }
  std::shared_ptr<ui::Button> button;
  ui::ViewPtr rounded;
};

graphics::Rgba8 pixel(const graphics::ImagePtr& image, int x, int y) { return image->pixelAt(x, y); }

// A view whose size animates draws its content at the size shown now: a picture zooming from 10 to 100
// points is small at the start and grows, rather than drawn at its final size from the first frame.
TEST_F(RenderTest, AViewDrawsItsContentAtItsAnimatedSize) {
  auto root = ui::View::create(Rect(0, 0, 120, 120));
  root->setBackgroundColor(Color::white());
  auto picture = ui::ImageView::create(Rect(0, 0, 10, 10));
  picture->setImage(graphics::Image::filled(40, 40, Color::fromRGBA8(255, 0, 0)));
  picture->setContentMode(graphics::ContentMode::ScaleToFill);
  root->addSubview(picture);
  ui::animate(ui::AnimationOptions{1.0, 0, ui::Curve::Linear}, [&] { picture->setFrame(Rect(0, 0, 100, 100)); });
  const graphics::Rgba8 red{255, 0, 0, 255}, white{255, 255, 255, 255};
  struct Step {
    double at;    // seconds into the zoom
    int inside;   // a point the picture covers then
    int outside;  // a point it does not cover yet
  } steps[] = {{0, 5, 50}, {0.5, 50, 80}, {1.0, 95, 110}};
  double now = 0;
  for (const Step& step : steps) {
    ui().advance(step.at - now);
    now = step.at;
    const graphics::ImagePtr image = ui::renderImage(*root);
    EXPECT_EQ(pixel(image, step.inside, step.inside), red) << step.at;
    EXPECT_EQ(pixel(image, step.outside, step.outside), white) << step.at;
  }
}

TEST_F(RenderTest, APngOfATreeDecodesAtItsSizeAndShowsEachView) {
  auto tree = sampleTree();
  const auto path = dataFolder() / "tree.png";
  ASSERT_TRUE(ui::renderPng(*tree, path));
  const graphics::ImagePtr image = graphics::loadImageFile(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 240);
  EXPECT_EQ(image->height(), 200);
  EXPECT_EQ(pixel(image, 22, 62), (graphics::Rgba8{0x1a, 0xbc, 0x87, 255}));   // the button's colour
  EXPECT_EQ(pixel(image, 120, 150), (graphics::Rgba8{0xff, 0x52, 0x52, 255}));  // the rounded view
  EXPECT_EQ(pixel(image, 71, 121), (graphics::Rgba8{255, 255, 255, 255}));      // outside its rounded corner
  EXPECT_EQ(pixel(image, 120, 121), (graphics::Rgba8{220, 220, 220, 255}));     // its border
  // Text is drawn: the label's row holds dark pixels, the blank row above it none.
  int dark = 0;
  for (int x = 10; x < 230; ++x) dark += pixel(image, x, 25).red < 128;
  EXPECT_GT(dark, 10);
}

TEST_F(RenderTest, RenderingsDifferOnlyWhereTheViewsDiffer) {
  auto tree = sampleTree();
  const graphics::ImagePtr before = ui::renderImage(*tree);
  rounded->setHidden(true);
  const graphics::ImagePtr after = ui::renderImage(*tree);
  int changedInside = 0, changedOutside = 0;
  const Rect area(60, 110, 125, 85);  // the rounded view with its shadow
  for (int y = 0; y < before->height(); ++y) {
    for (int x = 0; x < before->width(); ++x) {
      const bool differs = before->pixelAt(x, y) != after->pixelAt(x, y);
      (area.contains({double(x), double(y)}) ? changedInside : changedOutside) += differs;
    }
  }
  EXPECT_GT(changedInside, 5000);
  EXPECT_EQ(changedOutside, 0);
}

TEST_F(RenderTest, MidAnimationRenderingShowsThePresentation) {
  auto root = ui::View::create(Rect(0, 0, 100, 10));
  root->setBackgroundColor(Color::white());
  auto bar = ui::View::create(Rect(0, 0, 10, 10));
  bar->setBackgroundColor(Color::black());
  root->addSubview(bar);
  ui::animate(ui::AnimationOptions{1.0, 0, ui::Curve::Linear}, [&] { bar->setFrame(Rect(90, 0, 10, 10)); });
  ui().advance(0.5);
  const auto image = ui::renderImage(*root);
  EXPECT_EQ(image->pixelAt(50, 5).red, 0);
  EXPECT_EQ(image->pixelAt(95, 5).red, 255);
}

TEST_F(RenderTest, TheWindowScreenshotIncludesItsOverlays) {
  auto screen = ui::View::create(window().bounds());
  screen->setBackgroundColor(Color::white());
  window().screenLayer()->addSubview(screen);
  const auto plain = ui().snapshot();
  auto overlay = ui::View::create(Rect(0, 0, 50, 50));
  overlay->setBackgroundColor(Color::black());
  window().overlayLayer()->addSubview(overlay);
  const auto path = dataFolder() / "window.png";
  ASSERT_TRUE(ui().screenshot(path));
  const auto shot = graphics::loadImageFile(path);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->size(), window().bounds().size);
  EXPECT_EQ(plain->pixelAt(10, 10).red, 255);
  EXPECT_EQ(shot->pixelAt(10, 10).red, 0);
  if (const char* keep = std::getenv("VARNELO_KEEP_SCREENSHOTS")) {  // for looking at by eye
    ui::renderPng(*sampleTree(), std::filesystem::path(keep) / "ui_sample_tree.png");
  }
}

}  // namespace
