// A control with a title, an image and a background image per state.
//
// States combine: normal, highlighted, selected, disabled. A value set for the exact state wins; else a
// highlighted or disabled state of a selected button takes the selected value; else the normal value.
// The image (never scaled up) and the title sit side by side, laid out in the bounds less the content
// insets by the content alignments and shifted by their own insets; the background image fills the bounds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/graphics/image.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui {

using ControlState = uint32_t;
namespace ControlStates {
inline constexpr ControlState Normal = 0;
inline constexpr ControlState Highlighted = 1u << 0;
inline constexpr ControlState Disabled = 1u << 1;
inline constexpr ControlState Selected = 1u << 2;
}  // namespace ControlStates

enum class HorizontalAlignment { Center, Left, Right, Fill };
enum class VerticalAlignment { Center, Top, Bottom, Fill };

class Button : public Control {
 public:
  explicit Button(const graphics::Rect& frame = {});
  static std::shared_ptr<Button> create(const graphics::Rect& frame = {}) { return std::make_shared<Button>(frame); }

  void setTitle(std::string title, ControlState state = ControlStates::Normal);
  std::string title(ControlState state) const;
  void setTitleColor(graphics::Color color, ControlState state = ControlStates::Normal);
  graphics::Color titleColor(ControlState state) const;
  void setImage(graphics::ImagePtr image, ControlState state = ControlStates::Normal);
  graphics::ImagePtr image(ControlState state) const;
  void setBackgroundImage(graphics::ImagePtr image, ControlState state = ControlStates::Normal);
  graphics::ImagePtr backgroundImage(ControlState state) const;

  ControlState state() const;
  std::string currentTitle() const { return title(state()); }
  graphics::ImagePtr currentImage() const { return image(state()); }
  graphics::ImagePtr currentBackgroundImage() const { return backgroundImage(state()); }

  // The subviews that show the title and the image: set fonts, alignment and lines here; the text,
  // colour and image follow the state.
  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

  HorizontalAlignment contentHorizontalAlignment() const { return horizontal_; }
  void setContentHorizontalAlignment(HorizontalAlignment alignment);
  VerticalAlignment contentVerticalAlignment() const { return vertical_; }
  void setContentVerticalAlignment(VerticalAlignment alignment);
  const graphics::EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(graphics::EdgeInsets insets);
  void setTitleEdgeInsets(graphics::EdgeInsets insets);
  void setImageEdgeInsets(graphics::EdgeInsets insets);

  // The kept block: one per button. Keeping another replaces it; the block runs for every event it was
  // ever kept for, once per sent event.
  void keepActionBlock(ControlEvents events, std::function<void()> block);
  // Runs the kept block, when there is one.
  void runActionBlock();

  graphics::Size sizeThatFits(graphics::Size size) const override;
  std::string displayedText() const override { return currentTitle(); }

 protected:
  void stateDidChange() override;
  void layoutSubviews() override;

 private:
  template <typename T>
  static T lookup(const std::map<ControlState, T>& values, ControlState state, T fallback);
  void refreshContent();
  graphics::Size imageSize(graphics::Size room) const;

  std::map<ControlState, std::string> titles_;
  std::map<ControlState, graphics::Color> titleColors_;
  std::map<ControlState, graphics::ImagePtr> images_;
  std::map<ControlState, graphics::ImagePtr> backgroundImages_;
  std::shared_ptr<ImageView> backgroundView_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<Label> titleLabel_;
  HorizontalAlignment horizontal_ = HorizontalAlignment::Center;
  VerticalAlignment vertical_ = VerticalAlignment::Center;
  graphics::EdgeInsets contentInsets_;
  graphics::EdgeInsets titleInsets_;
  graphics::EdgeInsets imageInsets_;
  std::function<void()> actionBlock_;
  ControlEvents actionBlockEvents_ = 0;
};

}  // namespace ui
