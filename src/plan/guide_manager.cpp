/*
 * Reads and writes the two review guide flags in the standard user defaults, and maps the main
 * screen's height to a size class and an image-name suffix. The manager keeps no state: every flag
 * read or write goes straight to the defaults, and each write is synchronized at once.
 */
#include "plan/guide_manager.h"

#include <array>

#include "platform/foundation/environment.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr const char* kFinishGuide1 = "finish_guide1_in_review";
constexpr const char* kFinishGuide2 = "finish_guide2_in_review";

// One screen height in points and its size class; the class indexes kScreenSuffixes.
struct ScreenClass {
  double height;
  int type;
};
constexpr std::array<ScreenClass, 4> kScreenClasses{{{480, 0}, {568, 1}, {667, 2}, {736, 3}}};
constexpr int kDefaultScreenType = 2;
constexpr std::array<std::string_view, 4> kScreenSuffixes{"_4", "_5", "_6", "_plus"};

}  // namespace

GuideManager& GuideManager::sharedInstance() {
  static GuideManager instance;
  return instance;
}

// Looked up at each use: tests replace the standard defaults between cases.
foundation::UserDefaults& GuideManager::standDefaults() { return foundation::UserDefaults::standard(); }

void GuideManager::writeFlag(const char* key, bool value) {
  foundation::UserDefaults& defaults = standDefaults();
  defaults.setBool(key, value);
  defaults.synchronize();
}

int GuideManager::getScreenType() {
  // Heights are compared exactly, so a height such as 600 matches no entry and gets class 2.
  double height = foundation::mainScreenSize().height;
  for (const ScreenClass& screen : kScreenClasses) {
    if (screen.height == height) return screen.type;
  }
  return kDefaultScreenType;
}

std::string GuideManager::imageNameForScreen(std::string_view base) {
  // getScreenType returns only 0 to 3, so the index always falls within the four suffixes.
  return std::string(base) + std::string(kScreenSuffixes[getScreenType()]);
}

bool GuideManager::needShowGuide1_inReview() const { return !standDefaults().boolForKey(kFinishGuide1); }

void GuideManager::setFinishGuide1_inReview(bool finished) { writeFlag(kFinishGuide1, finished); }

bool GuideManager::needShowGuide2_inReview() const { return !standDefaults().boolForKey(kFinishGuide2); }

void GuideManager::setFinishGuide2_inReview(bool finished) { writeFlag(kFinishGuide2, finished); }
