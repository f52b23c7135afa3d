/*
 * Builds and runs the action sheet, a full-window dimming view. Its panel holds a rounded group
 * with the title and every button but cancel, and the cancel button below that group. Between the
 * group's parts are 0.5-point gaps through which the group's grey draws the separator lines.
 * panelHeight and layoutSubviews repeat the same arithmetic, so a change to one must be matched in
 * the other. showInView lays the sheet out before it animates, and a dismissal removes the sheet
 * before it tells the delegate.
 */
#include "platform/ui/action_sheet.h"

#include "platform/foundation/main_thread.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/window.h"

namespace ui {

using graphics::Color;
using graphics::Rect;

namespace {

constexpr double kMargin = 8;
constexpr double kButtonHeight = 57;
constexpr double kTitleHeight = 44;
constexpr Color kButtonColor{0.98, 0.98, 0.98, 1};
constexpr Color kSeparatorColor{0.8, 0.8, 0.8, 1};
constexpr Color kTintColor = Color::fromRGBA8(0, 122, 255);
constexpr Color kDestructiveColor = Color::fromRGBA8(255, 59, 48);

}  // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(std::optional<std::string> title,
                                                 std::optional<std::string> cancelButtonTitle,
                                                 std::optional<std::string> destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
  return std::make_shared<ActionSheet>(std::move(title), std::move(cancelButtonTitle),
                                       std::move(destructiveButtonTitle), std::move(otherButtonTitles));
}

ActionSheet::ActionSheet(std::optional<std::string> title, std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : panel_(View::create()), group_(View::create()), titleLabel_(Label::create()),
      hasCancel_(cancelButtonTitle.has_value()), hasDestructive_(destructiveButtonTitle.has_value()) {
  setBackgroundColor(Color::black().withAlpha(0.4));
  addSubview(panel_);
  group_->setBackgroundColor(kSeparatorColor);
  group_->layer().cornerRadius = 13;
  group_->setClipsToBounds(true);
  panel_->addSubview(group_);
  titleLabel_->setText(title.value_or(""));
  titleLabel_->setFont(graphics::Font::systemFont(13));
  titleLabel_->setTextColor(Color{0.56, 0.56, 0.58, 1});
  titleLabel_->setTextAlignment(graphics::TextAlignment::Center);
  titleLabel_->setBackgroundColor(kButtonColor);
  if (title) group_->addSubview(titleLabel_);

  // Titles are gathered in index order: the destructive one at 0, the others, then cancel last.
  // That is why hasDestructive_ and hasCancel_ alone identify the first and the last button.
  std::vector<std::string> titles;
  if (destructiveButtonTitle) titles.push_back(std::move(*destructiveButtonTitle));
  for (std::string& other : otherButtonTitles) titles.push_back(std::move(other));
  if (cancelButtonTitle) titles.push_back(std::move(*cancelButtonTitle));
  for (size_t i = 0; i < titles.size(); ++i) {
    auto button = Button::create();
    const int index = int(i);
    const bool cancel = hasCancel_ && index == int(titles.size()) - 1;
    const bool destructive = hasDestructive_ && index == 0;
    button->setTitle(titles[i]);
    button->setTitleColor(destructive ? kDestructiveColor : kTintColor);
    button->titleLabel()->setFont(cancel ? graphics::Font::boldSystemFont(20) : graphics::Font::systemFont(20));
    button->setBackgroundColor(kButtonColor);
    // Each button captures its own index, so the delegate hears the same index that
    // buttonTitleAtIndex uses.
    button->addAction(ControlEvent::TouchUpInside, [this, index](Control&) { dismissWithClickedButtonIndex(index); });
    // The cancel button lives in the panel, outside the group, so it gets its own rounded corners
    // and layoutSubviews places it under the group.
    if (cancel) {
      button->layer().cornerRadius = 13;
      panel_->addSubview(button);
    } else {
      group_->addSubview(button);
    }
    buttons_.push_back(button);
  }
}

// Adds the group (title and grouped buttons, 0.5 gaps between them, none after the last) plus a
// margin, then the cancel button plus a margin. Example: a title, a destructive button, two others
// and cancel give 3 × 57.5 + 44.5 = 217, less 0.5 is 216.5, plus 8 is 224.5, plus 57 + 8 is 289.5.
// A title counts only when its text is non-empty.
double ActionSheet::panelHeight() const {
  const int grouped = numberOfButtons() - (hasCancel_ ? 1 : 0);
  const bool titled = !titleLabel_->text().empty();
  double group = grouped * (kButtonHeight + 0.5) + (titled ? kTitleHeight + 0.5 : 0);
  if (group > 0) group -= 0.5;
  return (group > 0 ? group + kMargin : 0) + (hasCancel_ ? kButtonHeight + kMargin : 0);
}

void ActionSheet::layoutSubviews() {
  const Rect b = bounds();
  const double width = b.width() - 2 * kMargin;
  const double height = panelHeight();
  // The panel's bottom sits on the sheet's bottom edge, so the last margin counted in panelHeight
  // becomes the gap below the panel.
  panel_->setFrame(Rect(kMargin, b.height() - height, width, height));
  double y = 0;
  if (!titleLabel_->text().empty()) {
    titleLabel_->setFrame(Rect(0, 0, width, kTitleHeight));
    y = kTitleHeight + 0.5;
  }
  const size_t grouped = buttons_.size() - (hasCancel_ ? 1 : 0);
  for (size_t i = 0; i < grouped; ++i) {
    buttons_[i]->setFrame(Rect(0, y, width, kButtonHeight));
    y += kButtonHeight + 0.5;
  }
  // Drops the trailing 0.5 gap. With neither a title nor grouped buttons the group is hidden and
  // the cancel button moves to the panel's top.
  const double groupHeight = y > 0 ? y - 0.5 : 0;
  group_->setFrame(Rect(0, 0, width, groupHeight));
  group_->setHidden(groupHeight <= 0);
  if (hasCancel_) {
    buttons_.back()->setFrame(Rect(0, groupHeight > 0 ? groupHeight + kMargin : 0, width, kButtonHeight));
  }
}

void ActionSheet::showInView(View& view) {
  foundation::requireMainThread();
  std::shared_ptr<Window> window = view.window();
  if (!window) window = Window::keyWindow();
  if (!window) return;
  setFrame(window->bounds());
  window->overlayLayer()->addSubview(shared_from_this());
  // Layout runs first so that the frame read next is the panel's resting place within the window's
  // bounds.
  layoutIfNeeded();
  // Slides up from below the bottom edge while the dimming fades in.
  const Rect resting = panel_->frame();
  panel_->setFrame(Rect(resting.x(), bounds().height(), resting.width(), resting.height()));
  setAlpha(0);
  animate(AnimationOptions{kSlideDuration, 0, Curve::EaseOut}, [&] {
    panel_->setFrame(resting);
    setAlpha(1);
  });
}

void ActionSheet::dismissWithClickedButtonIndex(int index) {
  foundation::requireMainThread();
  // The held reference keeps the sheet alive through its removal until the delegate returns. The
  // delegate already sees isVisible() false.
  const ViewPtr keep = shared_from_this();
  removeFromSuperview();
  if (auto delegate = delegate_.lock()) delegate->actionSheet_clickedButtonAtIndex(*this, index);
}

void ActionSheet::touchEnded(const Touch& touch) {
  // A tap on the dimmed area (the sheet's own view, not a button) acts as the cancel button.
  if (hasCancel_ && !panel_->frame().contains(touch.locationIn(this))) dismissWithClickedButtonIndex(cancelButtonIndex());
}

}  // namespace ui
