// Words that screens lay over bundle pictures stay readable: wherever a picture is drawn beneath a label,
// the label's colour and the picture (over the view's own background) differ by a contrast ratio of at
// least 4.5:1. The frames are those of the screens at 375 x 667 points (and the start screen's four sizes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plan/course_utils.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/graphics/image.h"

namespace {

using graphics::Color;
using graphics::Rect;

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(Color c) {
  return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}
double contrast(Color a, Color b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct LabelOverPicture {
  std::string what;
  std::string picture;
  Rect pictureFrame;   // where the picture is drawn (scaled to fill), in the label's coordinates
  double pictureAlpha;  // the picture view's alpha
  Color ground;        // what lies beneath the picture: the view's background
  Rect label;
  Color text;
};

// The lowest contrast between the label's colour and what shows under its frame where the picture is
// drawn (pixels the picture leaves transparent are not the picture's), and how many such points there are.
std::pair<double, int> lowestContrast(const LabelOverPicture& c) {
  const graphics::ImagePtr image = graphics::bundleImage(c.picture);
  EXPECT_TRUE(image) << c.picture;
  if (!image) return {0, 0};
  const int w = int(std::lround(c.pictureFrame.width())), h = int(std::lround(c.pictureFrame.height()));
  const graphics::ImagePtr shown = graphics::scaledImage(*image, w, h);
  double lowest = 21;
  int drawn = 0;
  for (int y = int(std::floor(c.label.y())); y < int(std::ceil(c.label.maxY())); ++y) {
    for (int x = int(std::floor(c.label.x())); x < int(std::ceil(c.label.maxX())); ++x) {
      const int px = x - int(std::lround(c.pictureFrame.x())), py = y - int(std::lround(c.pictureFrame.y()));
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      const graphics::Rgba8 p = shown->pixelAt(px, py);
      if (p.alpha == 0) continue;
      const double a = p.alpha / 255.0 * c.pictureAlpha;
      const Color under{p.red / 255.0 * a + c.ground.red * (1 - a), p.green / 255.0 * a + c.ground.green * (1 - a),
                        p.blue / 255.0 * a + c.ground.blue * (1 - a), 1};
      lowest = std::min(lowest, contrast(c.text, under));
      ++drawn;
    }
  }
  return {lowest, drawn};
}

std::vector<LabelOverPicture> cases() {
  const Color grey7c = UIColorUtil::colorWithHexString("#7c7c7c");
  const Color greyB2 = UIColorUtil::colorWithHexString("#b2b2b2");
  std::vector<LabelOverPicture> all;
  // The start screen: the login link lies on the picture (the registration button has its own white ground).
  const struct {
    const char* picture;
    double w, h;
  } starts[] = {{"guide4", 320, 480}, {"guide5", 320, 568}, {"guide6", 375, 667}, {"guide6p", 414, 736}};
  for (const auto& s : starts) {
    all.push_back({std::string("start screen login link on ") + s.picture, s.picture, Rect(0, 0, s.w, s.h), 1,
                   UIColorUtil::colorWithHexString("FEF4D7"), Rect((s.w - 130) / 2, s.h - 88, 130, 50),
                   palette::kLightGrey});
  }
  // The home head of a finished day (355 x 180 at a 375-point width): its two lines and the plan button.
  const Rect head(0, 0, 355, 180);
  all.push_back({"done head, words", "dakabg", head, 1, Color::white(), Rect(37.5, 35, 300, 30), grey7c});
  all.push_back({"done head, counts", "dakabg", head, 1, Color::white(), Rect(37.5, 65, 300, 50), grey7c});
  all.push_back({"done head, plan button", "dakabg", head, 1, Color::white(), Rect(285, 10, 63, 20), greyB2});
  // The head of a day that added notes: its message begins over the ribbon's lowest ten points.
  all.push_back({"added head, message", "diwen", Rect(44, 30, 247, 50), 1, Color::white(), Rect(50, 70, 245, 80),
                 Color{0.5, 0.5, 0.5, 1}});
  // A set's header: the white title, with the picture at rest fully shown and faded over the subject colour.
  for (const CourseInfo& course : kCourseCatalogue) {
    for (double alpha : {1.0, 206.0 / 290}) {
      all.push_back({"set header title on " + std::string(course.header_image) + " at alpha " + std::to_string(alpha),
                     std::string(course.header_image), Rect(0, 0, 375, 270), alpha,
                     UIColorUtil::colorWithHexString(course.color), Rect(50, 200, 315, 50), Color::white()});
    }
  }
  return all;
}

TEST(BundlePictureContrast, EveryLabelOverAPictureIsReadable) {
  for (const LabelOverPicture& c : cases()) {
    const auto [lowest, drawn] = lowestContrast(c);
    if (drawn == 0) continue;  // nothing drawn under the label
    EXPECT_GE(lowest, 4.5) << c.what << ": " << drawn << " points of picture under the label";
  }
}

// The small controls stand off the grounds they sit on: enough of each control's points (a stroke two points
// wide and twelve long) differ from the ground beneath them by at least 3:1. A control is shown at its
// picture's own size, so the size is checked too. The grounds are those of the screens at 375 points: the
// light bar greys, the review screen's green, the white rows of the knowledge tree, and each set's header
// picture (fully shown and faded over its subject colour) under the button's frame.
struct ControlOnGround {
  std::string what;
  std::string picture;
  int size;               // the picture's width and height, the frame the screens give it
  Color ground;           // the view's background
  std::string groundPicture = {};  // a picture drawn at 0, 0 over `ground`, under the control at `at`
  double groundAlpha = 1;
  double x = 0, y = 0;
};

std::vector<ControlOnGround> controls() {
  std::vector<ControlOnGround> all;
  for (const char* picture : {"back2", "more", "gou2"}) {
    all.push_back({"on the bar grey", picture, 22, palette::kBarGrey});
  }
  all.push_back({"on the account screens' grey", "back2", 22, palette::kFormGrey});
  for (const char* picture : {"back", "more2", "randombtn", "orderbtn"}) {
    all.push_back({"on the review screen's green", picture, 22, palette::kGreen});
  }
  for (const char* picture : {"open", "close"}) all.push_back({"on a tree row", picture, 50, Color::white()});
  const struct {
    const char* picture;
    double x, y;
  } onHeader[] = {{"back", 16, 29}, {"create", 295, 29}, {"more2", 335, 30}};
  for (const CourseInfo& course : kCourseCatalogue) {
    for (double alpha : {1.0, 206.0 / 290}) {
      for (const auto& c : onHeader) {
        all.push_back({"on " + std::string(course.header_image) + " at alpha " + std::to_string(alpha), c.picture, 22,
                       UIColorUtil::colorWithHexString(course.color), std::string(course.header_image), alpha, c.x, c.y});
      }
    }
  }
  return all;
}

Color over(const graphics::Rgba8& p, double alpha, Color ground) {
  const double a = p.alpha / 255.0 * alpha;
  return {p.red / 255.0 * a + ground.red * (1 - a), p.green / 255.0 * a + ground.green * (1 - a),
          p.blue / 255.0 * a + ground.blue * (1 - a), 1};
}

TEST(BundlePictureContrast, EveryBarControlStandsOffItsGround) {
  constexpr int kMarkPoints = 24;
  for (const ControlOnGround& c : controls()) {
    SCOPED_TRACE(c.picture + " " + c.what);
    const graphics::ImagePtr control = graphics::bundleImage(c.picture);
    ASSERT_TRUE(control);
    ASSERT_EQ(control->width(), c.size);
    ASSERT_EQ(control->height(), c.size);
    const graphics::ImagePtr beneath = c.groundPicture.empty() ? nullptr : graphics::bundleImage(c.groundPicture);
    if (!c.groundPicture.empty()) ASSERT_TRUE(beneath) << c.groundPicture;
    int standing = 0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const Color ground = beneath ? over(beneath->pixelAt(int(c.x) + x, int(c.y) + y), c.groundAlpha, c.ground)
                                     : c.ground;
        if (contrast(over(control->pixelAt(x, y), 1, ground), ground) >= 3) ++standing;
      }
    }
    EXPECT_GE(standing, kMarkPoints);
  }
}

TEST(BundlePictureContrast, TheRatioIsTheStandardOne) {
  EXPECT_NEAR(contrast(Color::black(), Color::white()), 21, 1e-9);
  EXPECT_NEAR(contrast(Color::white(), Color::white()), 1, 1e-9);
  // #767676 is the lightest grey with 4.5:1 on white.
  EXPECT_GE(contrast(UIColorUtil::colorWithHexString("#767676"), Color::white()), 4.5);
  EXPECT_LT(contrast(UIColorUtil::colorWithHexString("#777777"), Color::white()), 4.5);
}

}  // namespace
