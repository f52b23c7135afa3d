// The intro pages: the pages and their pictures, entering by a leftward swipe on the last page only,
// and the moving picture of page 2.
#include <gtest/gtest.h>

#include "account/qp_introduction_view_controller.h"
#include "platform/foundation/environment.h"
#include "platform/ui/image_view.h"
#include "support/ui_driver.h"

namespace {

// Passed as both the cover and the background names; pictures load as "<name>_1" and "<name>_2".
const std::vector<std::string> kNames{"1", "2", "3", "4"};

class IntroPagesTest : public testsupport::UiTest {
 protected:
  std::shared_ptr<QPIntroductionViewController> show(std::vector<std::string> covers) {
    intro_ = QPIntroductionViewController::initWithCoverImageNames_backgroundImageNames(covers, covers);
    intro_->setDidSelectedEnter([this] { ++entered_; });
    // The frame is set from the window before the view is added, so page sizes follow the window.
    intro_->view()->setFrame(window().bounds());
    window().addSubview(intro_->view());
    ui().runUntilIdle();
    return intro_;
  }
  // A quick finger swipe across the middle of the screen; then the page settles.
  void swipe(bool left) {
    const double w = window().bounds().width(), y = window().bounds().height() / 2;
    ui().drag({left ? w - 40 : 40, y}, {left ? 40 : w - 40, y}, 10, 0.15);
    ui().advance(1);
  }
  int page() const {
    // Adds 0.5 and truncates to round to the nearest page: offset 310 on a 320-wide page gives
    // 0.97 + 0.5, page 1.
    return int(intro_->pagingScrollView()->contentOffset().x / intro_->pagingScrollView()->bounds().width() + 0.5);
  }

  std::shared_ptr<QPIntroductionViewController> intro_;
  int entered_ = 0;
};

TEST_F(IntroPagesTest, FourPagesSideBySideWithTheirPictures) {
  auto intro = show(kNames);
  const double w = window().bounds().width(), h = window().bounds().height();
  const auto& pages = intro->scrollViewPages();
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(intro->pagingScrollView()->contentSize(), (graphics::Size{4 * w, h}));
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i]->frame(), graphics::Rect(i * w, 0, w, h));
    auto square = std::dynamic_pointer_cast<ui::ImageView>(pages[i]->subviews().at(0));
    auto caption = std::dynamic_pointer_cast<ui::ImageView>(pages[i]->subviews().at(1));
    ASSERT_TRUE(square && caption);
    // A square of side w − 40 at (20, 100), and a 188 × 83 caption centred 20 points above the
    // bottom; at w = 320 the square is 280 × 280 and the caption's x is 66.
    EXPECT_EQ(square->frame(), graphics::Rect(20, 100, w - 40, w - 40));
    EXPECT_EQ(caption->frame(), graphics::Rect((w - 188) / 2, h - 103, 188, 83));
    EXPECT_TRUE(square->image() && caption->image()) << "pictures " << i + 1 << "_1 and _2";
  }
  EXPECT_EQ(intro->backgroundViews().size(), 4u);
  EXPECT_FALSE(intro->pageControl()->superview()) << "the indicator is never shown";
  ASSERT_TRUE(intro->yidongimageView());
  // The moving picture exists from the start but is fully transparent.
  EXPECT_EQ(intro->yidongimageView()->alpha(), 0);
}

TEST_F(IntroPagesTest, OnlyALeftSwipeOnTheLastPageEnters) {
  show(kNames);
  for (int expected = 1; expected <= 3; ++expected) {
    swipe(true);
    EXPECT_EQ(page(), expected);
    EXPECT_EQ(entered_, 0) << "page " << expected;
  }
  // After three swipes page 3 is the last; swiping back and then reaching page 3 again still does
  // not enter, and only a further left swipe on page 3 does, while the page stays at 3.
  swipe(false);
  EXPECT_EQ(page(), 2);
  swipe(true);
  EXPECT_EQ(entered_, 0);
  swipe(true);
  EXPECT_EQ(page(), 3);
  EXPECT_EQ(entered_, 1);
}

TEST_F(IntroPagesTest, ASinglePageIsOnePointWiderSoThatItCanBeEntered) {
  auto intro = show({"1"});
  // The extra point makes a single page scrollable, so a swipe can happen and be taken as
  // entering.
  EXPECT_EQ(intro->pagingScrollView()->contentSize().width, window().bounds().width() + 1);
  swipe(true);
  EXPECT_EQ(entered_, 1);
}

TEST(IntroMovingPicture, RisesAndFadesInWhilePageOneIsSwipedThenStays) {
  testsupport::ScopedTimeZone zone("Asia/Shanghai");
  // The expected frames below hold for a 320 × 568 screen; the size is reset at the end, which is
  // still reached because EXPECT failures do not stop the test.
  foundation::setMainScreenSize(foundation::ScreenSize{320, 568});
  auto intro = QPIntroductionViewController::initWithCoverImageNames_backgroundImageNames(kNames, kNames);
  // Reading view() loads it, so the scroll view and the picture exist before any offset is set.
  intro->view();
  auto& scroll = *intro->pagingScrollView();
  auto& picture = *intro->yidongimageView();
  struct Case {
    double offset, y, alpha;
  } cases[] = {{10, 380, 0}, {20, 272.478, 20.0 / 300}, {160, 219.821, 160.0 / 300},
               {300, 167.164, 1}, {320, 159.642, 1}, {500, 159.642, 1}};
  for (const auto& c : cases) {
    scroll.setContentOffset({c.offset, 0});
    EXPECT_NEAR(picture.frame().y(), c.y, 0.001) << c.offset;
    EXPECT_NEAR(picture.frame().x(), 69.373, 0.001);
    EXPECT_NEAR(picture.frame().width(), 144.179, 0.001);
    EXPECT_NEAR(picture.frame().height(), 94.866, 0.001);
    EXPECT_NEAR(picture.alpha(), c.alpha, 0.001) << c.offset;
  }
  foundation::setMainScreenSize(std::nullopt);
}

}  // namespace
