// Shakes views sideways, as a form does at an empty field: a few swings of shrinking width that end
// where the views stood; the completion runs when the shake has ended.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace ui {

class ViewShaker {
 public:
  static constexpr int kSwings = 10;
  static constexpr double kAmplitude = 10;  // points

  explicit ViewShaker(std::vector<ViewPtr> views);

  // Runs over `duration` seconds; the views keep their transforms from before (unless changed meanwhile).
  void shake(double duration = 0.5, std::function<void()> completion = {});

 private:
  std::vector<std::weak_ptr<View>> views_;
};

}  // namespace ui
