/*
 * Checks how GuideManager picks a screen type and a guide image name from the main screen's
 * height, and that the two in-review guide flags persist through UserDefaults. ScopedScreenHeight
 * overrides the screen size for one loop iteration and removes the override when destroyed, so
 * later cases start with no fake height. The flag test reloads the standard defaults after each
 * write, which proves the values reached the file and not only memory.
 */
#include "plan/guide_manager.h"

#include <gtest/gtest.h>

#include "platform/foundation/environment.h"
#include "platform/foundation/user_defaults.h"
#include "support/environment_fixture.h"

namespace {

// Sets the main screen's height for the scope.
class ScopedScreenHeight {
 public:
  // The width is fixed; only the height varies between cases.
  explicit ScopedScreenHeight(double height) { foundation::setMainScreenSize(foundation::ScreenSize{375, height}); }
  // nullopt removes the override rather than setting a zero height.
  ~ScopedScreenHeight() { foundation::setMainScreenSize(std::nullopt); }
};

TEST(GuideManagerTest, ScreenTypeAndImageSuffixByHeight) {
  struct Case {
    double height;
    int type;
    const char* image;
  };
  // Only 480, 568, 667 and 736 get their own types, 0 to 3. Both 812 and 0 fall back to type 2
  // with the "_6" suffix, so any unlisted height reads as the 667 screen.
  for (const Case& c : {Case{480, 0, "guide1_4"}, Case{568, 1, "guide1_5"}, Case{667, 2, "guide1_6"},
                        Case{736, 3, "guide1_plus"}, Case{812, 2, "guide1_6"}, Case{0, 2, "guide1_6"}}) {
    ScopedScreenHeight screen(c.height);
    EXPECT_EQ(GuideManager::getScreenType(), c.type) << "height " << c.height;
    EXPECT_EQ(GuideManager::imageNameForScreen("guide1"), c.image) << "height " << c.height;
  }
}

// The test relies on AppTest starting with neither guide marked finished.
class GuideFlagsTest : public testsupport::AppTest {};

TEST_F(GuideFlagsTest, GuidesShowUntilFinishedAndTheFlagsReachTheFile) {
  GuideManager& guides = GuideManager::sharedInstance();
  EXPECT_TRUE(guides.needShowGuide1_inReview());
  EXPECT_TRUE(guides.needShowGuide2_inReview());

  // Finishing guide 1 must leave guide 2 still showing.
  guides.setFinishGuide1_inReview(true);
  foundation::UserDefaults::resetStandard();  // read back from the file
  EXPECT_FALSE(guides.needShowGuide1_inReview());
  EXPECT_TRUE(guides.needShowGuide2_inReview());

  guides.setFinishGuide2_inReview(true);
  // Setting guide 1 back to false makes it show again; the two flags are independent and can be
  // reversed.
  guides.setFinishGuide1_inReview(false);
  foundation::UserDefaults::resetStandard();
  EXPECT_TRUE(guides.needShowGuide1_inReview());
  EXPECT_FALSE(guides.needShowGuide2_inReview());
}

}  // namespace
