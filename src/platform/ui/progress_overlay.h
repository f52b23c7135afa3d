// The progress overlay: a box in the middle of the key window with an icon (a spinner, a tick or a
// cross) over a status text. One at a time: showing a new one replaces the shown one. A success or error
// overlay goes away by itself after 1.5 s; a progress overlay stays until dismissed. Its colours are one
// look for the whole application. While it shows, a clear mask over the whole window takes every touch.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui {

class ProgressOverlay final : public View {
 public:
  enum class Kind { Progress, Success, Error };
  static constexpr double kResultDuration = 1.5;

  static void show(const std::string& status = "");
  static void showSuccess(const std::string& status);
  static void showError(const std::string& status);
  static void dismiss();
  // The overlay on screen, if any.
  static std::shared_ptr<ProgressOverlay> current();

  // The text and icon colour, and the box colour (default black on white).
  static void setForegroundColor(graphics::Color color);
  static void setBackgroundColor(graphics::Color color);

  ProgressOverlay(Kind kind, const std::string& status);
  Kind kind() const { return kind_; }
  const std::string& status() const { return label_->text(); }

 protected:
  void layoutSubviews() override;

 private:
  static void present(Kind kind, const std::string& status);

  Kind kind_;
  std::shared_ptr<ImageView> icon_;
  std::shared_ptr<Label> label_;
};

}  // namespace ui
