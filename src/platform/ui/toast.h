// A short message on the key window that goes away by itself: shown for `duration` seconds, then faded
// out over 0.3 s and removed. Centred on the screen, or with its bottom `bottomOffset` points above the
// window's bottom. A new toast replaces the one shown. A toast is a passing message, not a modal overlay: it
// takes no touches (a drag or tap under it reaches the screen).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/label.h"

namespace ui {

class Toast final : public View {
 public:
  explicit Toast(const std::string& text);
  const std::string& text() const { return label_->text(); }
  // The toast on screen, if any.
  static std::shared_ptr<Toast> current();

 private:
  std::shared_ptr<Label> label_;
};

void showToast(const std::string& text, double duration, std::optional<double> bottomOffset = std::nullopt);

}  // namespace ui
