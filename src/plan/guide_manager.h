// First-use guide flags and the screen-size class that picks image variants.
#pragma once

#include <string>
#include <string_view>

namespace foundation {
class UserDefaults;
}

class GuideManager {
 public:
  // The one instance, created on first use. It keeps no state of its own: the flags live in
  // foundation::UserDefaults::standard().
  static GuideManager& sharedInstance();

  // The class of the main screen's height in points: 480 → 0, 568 → 1, 667 → 2, 736 → 3, any other → 2.
  static int getScreenType();
  // `base` followed by the suffix of the screen-size class: "_4", "_5", "_6" or "_plus"
  // (for example "guide1" → "guide1_6").
  static std::string imageNameForScreen(std::string_view base);

  // The review screen's guide: shown until it was marked finished.
  bool needShowGuide1_inReview() const;
  // Writes the flag and synchronizes the defaults to their file.
  void setFinishGuide1_inReview(bool finished);

  // The library entries screen's guide; same rules.
  bool needShowGuide2_inReview() const;
  void setFinishGuide2_inReview(bool finished);

 private:
  GuideManager() = default;
  static foundation::UserDefaults& standDefaults();
  static void writeFlag(const char* key, bool value);
};
