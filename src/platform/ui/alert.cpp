#include "platform/ui/alert.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace ui {

using graphics::Color;
using graphics::Rect;

namespace {

constexpr double kBoxWidth = 270;
constexpr double kPadding = 16;
constexpr double kButtonHeight = 44;
constexpr Color kButtonTitleColor{0, 0.48, 1, 1};
constexpr Color kBoxColor{0.97, 0.97, 0.97, 1};
constexpr Color kSeparatorColor{0.8, 0.8, 0.8, 1};

}  // namespace

std::shared_ptr<Alert> Alert::create(std::string title, std::string message,
                                     std::optional<std::string> cancelButtonTitle,
                                     std::vector<std::string> otherButtonTitles) {
  return std::make_shared<Alert>(std::move(title), std::move(message), std::move(cancelButtonTitle),
                                 std::move(otherButtonTitles));
}

Alert::Alert(std::string title, std::string message, std::optional<std::string> cancelButtonTitle,
             std::vector<std::string> otherButtonTitles)
    : box_(View::create()),
      buttonArea_(View::create()),
      titleLabel_(Label::create()),
      messageLabel_(Label::create()),
      hasCancel_(cancelButtonTitle.has_value()) {
  setBackgroundColor(Color::black().withAlpha(0.4));
  box_->setBackgroundColor(kBoxColor);
  box_->layer().cornerRadius = 12;
  box_->setClipsToBounds(true);
  addSubview(box_);
  buttonArea_->setBackgroundColor(kSeparatorColor);
  box_->addSubview(buttonArea_);
  titleLabel_->setText(std::move(title));
  titleLabel_->setFont(graphics::Font::boldSystemFont(17));
  messageLabel_->setText(std::move(message));
  messageLabel_->setFont(graphics::Font::systemFont(13));
  for (const auto& label : {titleLabel_, messageLabel_}) {
    label->setTextAlignment(graphics::TextAlignment::Center);
    label->setNumberOfLines(0);
    box_->addSubview(label);
  }
  std::vector<std::string> titles;
  if (cancelButtonTitle) titles.push_back(std::move(*cancelButtonTitle));
  for (std::string& other : otherButtonTitles) titles.push_back(std::move(other));
  for (size_t i = 0; i < titles.size(); ++i) {
    auto button = Button::create();
    button->setTitle(titles[i]);
    button->setTitleColor(kButtonTitleColor);
    button->setTitleColor(kButtonTitleColor.withAlpha(0.4), ControlStates::Highlighted);
    button->titleLabel()->setFont(i == 0 && hasCancel_ ? graphics::Font::boldSystemFont(17)
                                                       : graphics::Font::systemFont(17));
    button->setBackgroundColor(kBoxColor);
    const int index = int(i);
    button->addAction(ControlEvent::TouchUpInside, [this, index](Control&) { dismissWithClickedButtonIndex(index); });
    buttons_.push_back(button);
    buttonArea_->addSubview(button);
  }
}

void Alert::show() {
  const std::shared_ptr<Window> window = Window::keyWindow();
  if (!window) return;
  setFrame(window->bounds());
  window->overlayLayer()->addSubview(shared_from_this());
  setNeedsLayout();
  layoutIfNeeded();
}

void Alert::dismissWithClickedButtonIndex(int index) {
  const ViewPtr keep = shared_from_this();
  removeFromSuperview();
  if (auto delegate = delegate_.lock()) delegate->alertView_clickedButtonAtIndex(*this, index);
}

void Alert::layoutSubviews() {
  const double textWidth = kBoxWidth - 2 * kPadding;
  double y = kPadding + 4;
  for (const auto& label : {titleLabel_, messageLabel_}) {
    if (label->text().empty()) continue;
    const double height = label->sizeThatFits({textWidth, 0}).height;
    label->setFrame(Rect(kPadding, y, textWidth, height));
    y += height + 6;
  }
  y += kPadding - 6;
  // Two buttons share a row; otherwise each has a row of its own, the cancel button last. The lines
  // between them are the button area's grey showing through 0.5-point gaps.
  const bool sideBySide = buttons_.size() == 2;
  std::vector<std::shared_ptr<Button>> order = buttons_;
  if (!sideBySide && hasCancel_ && !order.empty()) std::rotate(order.begin(), order.begin() + 1, order.end());
  const double buttonWidth = sideBySide ? (kBoxWidth - 0.5) / 2 : kBoxWidth;
  for (size_t i = 0; i < order.size(); ++i) {
    const double x = sideBySide ? double(i) * (buttonWidth + 0.5) : 0;
    const double top = 0.5 + (sideBySide ? 0 : double(i) * (kButtonHeight + 0.5));
    order[i]->setFrame(Rect(x, top, buttonWidth, kButtonHeight));
  }
  const size_t rows = sideBySide ? 1 : order.size();
  const double buttonsHeight = double(rows) * (kButtonHeight + 0.5);
  buttonArea_->setFrame(Rect(0, y, kBoxWidth, buttonsHeight));
  const double height = y + buttonsHeight;
  box_->setFrame(Rect((bounds().width() - kBoxWidth) / 2, (bounds().height() - height) / 2, kBoxWidth, height));
}

}  // namespace ui
