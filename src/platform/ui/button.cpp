/*
 * Button keeps per-state maps of title, title colour, image and background image. refreshContent
 * pushes the values for the current state into three subviews (background, image and title label)
 * after any setter or state change, then asks for layout. layoutSubviews places the image and the
 * title as one row inside the content insets, using alignment factors of 0, 0.5 or 1, and
 * sizeThatFits measures the same row without bounds. keepActionBlock stores a single block and
 * registers a Control action only for events that were not registered before.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <cmath>

namespace ui {

using graphics::Rect;
using graphics::Size;

Button::Button(const Rect& frame)
    : Control(frame),
      backgroundView_(std::make_shared<ImageView>()),
      imageView_(std::make_shared<ImageView>()),
      titleLabel_(std::make_shared<Label>()) {
  titleLabel_->setFont(graphics::Font::systemFont(15));
  titleLabel_->setTextAlignment(graphics::TextAlignment::Center);
  imageView_->setContentMode(graphics::ContentMode::AspectFit);
  // The background is added first, so it sits under the image and the title.
  addSubview(backgroundView_);
  addSubview(imageView_);
  addSubview(titleLabel_);
  // This applies the fallbacks (no title, white, no images) before any value is set.
  refreshContent();
}

template <typename T>
T Button::lookup(const std::map<ControlState, T>& values, ControlState state, T fallback) {
  // Lookup order is the exact state, then its Selected bit alone, then Normal. For
  // Highlighted|Selected (5) it tries 5, then 4, then 0. Without Selected, the second candidate is
  // already Normal.
  for (ControlState candidate : {state, ControlState(state & ControlStates::Selected), ControlStates::Normal}) {
    if (auto it = values.find(candidate); it != values.end()) return it->second;
  }
  // Fallbacks apply when not even Normal has a value: an empty title, white, or no image.
  return fallback;
}

// The state is rebuilt from Control's flags on every call, never stored.
ControlState Button::state() const {
  ControlState s = ControlStates::Normal;
  if (isHighlighted()) s |= ControlStates::Highlighted;
  if (!isEnabled()) s |= ControlStates::Disabled;
  if (isSelected()) s |= ControlStates::Selected;
  return s;
}

void Button::setTitle(std::string title, ControlState state) {
  titles_[state] = std::move(title);
  refreshContent();
}
std::string Button::title(ControlState state) const { return lookup(titles_, state, std::string()); }

void Button::setTitleColor(graphics::Color color, ControlState state) {
  titleColors_[state] = color;
  refreshContent();
}
graphics::Color Button::titleColor(ControlState state) const {
  return lookup(titleColors_, state, graphics::Color::white());
}

void Button::setImage(graphics::ImagePtr image, ControlState state) {
  images_[state] = std::move(image);
  refreshContent();
}
graphics::ImagePtr Button::image(ControlState state) const { return lookup(images_, state, graphics::ImagePtr()); }

void Button::setBackgroundImage(graphics::ImagePtr image, ControlState state) {
  backgroundImages_[state] = std::move(image);
  refreshContent();
}
graphics::ImagePtr Button::backgroundImage(ControlState state) const {
  return lookup(backgroundImages_, state, graphics::ImagePtr());
}

void Button::setContentHorizontalAlignment(HorizontalAlignment alignment) {
  horizontal_ = alignment;
  setNeedsLayout();
}
void Button::setContentVerticalAlignment(VerticalAlignment alignment) {
  vertical_ = alignment;
  setNeedsLayout();
}
void Button::setContentEdgeInsets(graphics::EdgeInsets insets) {
  contentInsets_ = insets;
  setNeedsLayout();
}
void Button::setTitleEdgeInsets(graphics::EdgeInsets insets) {
  titleInsets_ = insets;
  setNeedsLayout();
}
void Button::setImageEdgeInsets(graphics::EdgeInsets insets) {
  imageInsets_ = insets;
  setNeedsLayout();
}

void Button::keepActionBlock(ControlEvents events, std::function<void()> block) {
  actionBlock_ = std::move(block);
  // Only events not kept before get an action. For example, keeping for A, then for A|B, adds an
  // action for B alone, so each event has exactly one action.
  const ControlEvents added = events & ~actionBlockEvents_;
  actionBlockEvents_ |= events;
  // The action runs whatever block is stored when it fires, not the block passed in here.
  if (added) addAction(added, [this](Control&) { runActionBlock(); });
}

void Button::runActionBlock() {
  if (!actionBlock_) return;
  // A copy runs, so the block can call keepActionBlock and replace actionBlock_ without destroying
  // the function that is running.
  const std::function<void()> block = actionBlock_;  // the block may keep another one
  block();
}

void Button::stateDidChange() { refreshContent(); }

void Button::refreshContent() {
  const ControlState s = state();
  titleLabel_->setText(title(s));
  titleLabel_->setTextColor(titleColor(s));
  imageView_->setImage(image(s));
  backgroundView_->setImage(backgroundImage(s));
  setNeedsLayout();
}

// Images are only shrunk, never enlarged; a room of 0 on an axis means no limit there. A 100x50
// image in a 40x100 room scales by min(1, 0.4, 2) = 0.4 to 40x20.
Size Button::imageSize(Size room) const {
  const graphics::ImagePtr shown = imageView_->image();
  if (!shown) return {};
  Size size = shown->size();
  const double scale = std::min({1.0, room.width > 0 ? room.width / size.width : 1.0,
                                 room.height > 0 ? room.height / size.height : 1.0});
  return {size.width * scale, size.height * scale};
}

Size Button::sizeThatFits(Size) const {
  // An empty title takes no room. The size argument is ignored and both parts are measured
  // unconstrained.
  const Size title = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({});
  const Size image = imageSize({});
  return {contentInsets_.left + image.width + title.width + contentInsets_.right,
          contentInsets_.top + std::max(image.height, title.height) + contentInsets_.bottom};
}

namespace {

// The offset of a box of `length` in a room [start, start + room) for an alignment step: 0 start,
// 0.5 centre, 1 end.
double place(double start, double room, double length, double where) { return start + (room - length) * where; }

double horizontalWhere(HorizontalAlignment a) {
  return a == HorizontalAlignment::Center ? 0.5 : a == HorizontalAlignment::Right ? 1 : 0;
}
double verticalWhere(VerticalAlignment a) {
  return a == VerticalAlignment::Center ? 0.5 : a == VerticalAlignment::Bottom ? 1 : 0;
}

// How an element's own insets move it: centred content moves by half the difference.
double shift(double lead, double trail, double where) {
  // Start-aligned content moves by its leading inset, and end-aligned content moves back by its
  // trailing inset. Centred content moves by half the difference: left 10 and right 4 give 3.
  return where == 0.5 ? (lead - trail) / 2 : where == 1 ? -trail : lead;
}

}  // namespace

void Button::layoutSubviews() {
  backgroundView_->setFrame(bounds());
  const Rect content = graphics::insetRect(bounds(), contentInsets_);
  const Size image = imageSize(content.size);
  // The title is measured in the width left beside the image, then clipped to the content box.
  Size title = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({content.width() - image.width, 0});
  title.width = std::min(title.width, std::max(0.0, content.width() - image.width));
  title.height = std::min(title.height, content.height());
  // Fill stretches the title over the rest of the row; horizontalWhere gives 0 for Fill, so the
  // row starts at the content's left edge.
  if (horizontal_ == HorizontalAlignment::Fill) title.width = std::max(0.0, content.width() - image.width);
  if (vertical_ == VerticalAlignment::Fill) title.height = content.height();

  const double h = horizontalWhere(horizontal_);
  const double v = verticalWhere(vertical_);
  // Image and title are placed as one block, with the title starting where the image ends. In a
  // content box at x = 0 and 100 wide, a 20-point image and a 40-point title centred give left =
  // 20, image at 20 and title at 40.
  const double left = place(content.x(), content.width(), image.width + title.width, h);
  // Vertically, the image and the title are aligned separately, each by its own height.
  imageView_->setFrame(Rect(left + shift(imageInsets_.left, imageInsets_.right, h),
                            place(content.y(), content.height(), image.height, v) +
                                shift(imageInsets_.top, imageInsets_.bottom, v),
                            image.width, image.height));
  titleLabel_->setFrame(Rect(left + image.width + shift(titleInsets_.left, titleInsets_.right, h),
                             place(content.y(), content.height(), title.height, v) +
                                 shift(titleInsets_.top, titleInsets_.bottom, v),
                             title.width, title.height));
}

}  // namespace ui
