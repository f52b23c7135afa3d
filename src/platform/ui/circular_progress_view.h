// A ring that shows a fraction (0..1) as an arc from the top, clockwise, over a filled disc; the change
// of fraction can be animated on the clock.
#pragma once

#include "platform/ui/view.h"

namespace ui {

class CircularProgressView final : public View {
 public:
  explicit CircularProgressView(const graphics::Rect& frame = {});
  static std::shared_ptr<CircularProgressView> create(const graphics::Rect& frame = {}) {
    return std::make_shared<CircularProgressView>(frame);
  }

  // The target fraction (clamped to 0..1).
  double progress() const { return to_; }
  // The fraction drawn now.
  double presentedProgress() const;
  // Moves to `progress` linearly over `duration` seconds from what is drawn now (at once for 0).
  void setProgress(double progress, double duration = 0);

  // The ring's radius in points (to the middle of its line); 0: fits the bounds.
  void setRadius(double radius) { radius_ = radius; }
  void setLineWidth(double width) { lineWidth_ = width; }
  void setFillColor(graphics::Color color) { fillColor_ = color; }
  void setStrokeColor(graphics::Color color) { strokeColor_ = color; }

  void drawContent(graphics::Canvas& canvas) const override;

 private:
  double from_ = 0;
  double to_ = 0;
  foundation::TimePoint start_{};
  double duration_ = 0;
  double radius_ = 0;
  double lineWidth_ = 3;
  graphics::Color fillColor_ = graphics::Color::clear();
  graphics::Color strokeColor_ = graphics::Color::black();
};

}  // namespace ui
