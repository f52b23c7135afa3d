/*
 * Builds and lays out a centred alert box over a dimmed full-window view. The box holds title and
 * message labels, optional text fields, and a grey button area. Its buttons sit 0.5 points apart
 * so the grey draws the separators. Button indexes follow construction order with cancel first;
 * only layoutSubviews reorders them on screen. setAlertViewStyle replaces the fields. Each edit of
 * a field, like show, asks the delegate again whether the first other button is enabled. A
 * dismissal ends editing and removes the alert before the delegate hears the index.
 */
#include "platform/ui/alert.h"

#include <algorithm>

#include "platform/foundation/main_thread.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"

namespace ui {

using graphics::Color;
using graphics::Rect;

namespace {

constexpr double kBoxWidth = 270;
constexpr double kPadding = 16;
constexpr double kButtonHeight = 44;
constexpr double kFieldHeight = 30;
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
  // Cancel, when given, takes index 0 and the bold font; the other titles follow in the order
  // given.
  if (cancelButtonTitle) titles.push_back(std::move(*cancelButtonTitle));
  for (std::string& other : otherButtonTitles) titles.push_back(std::move(other));
  for (size_t i = 0; i < titles.size(); ++i) {
    auto button = Button::create();
    button->setTitle(titles[i]);
    button->setTitleColor(kButtonTitleColor);
    button->setTitleColor(kButtonTitleColor.withAlpha(0.4), ControlStates::Highlighted);
    button->setTitleColor(kButtonTitleColor.withAlpha(0.3), ControlStates::Disabled);
    button->titleLabel()->setFont(i == 0 && hasCancel_ ? graphics::Font::boldSystemFont(17)
                                                       : graphics::Font::systemFont(17));
    button->setBackgroundColor(kBoxColor);
    const int index = int(i);
    button->addAction(ControlEvent::TouchUpInside, [this, index](Control&) { dismissWithClickedButtonIndex(index); });
    buttons_.push_back(button);
    buttonArea_->addSubview(button);
  }
}

void Alert::setAlertViewStyle(AlertStyle style) {
  // Fields of an earlier style are removed first, so a second call replaces the fields rather than
  // adding to them.
  for (const auto& field : fields_) field->removeFromSuperview();
  fields_.clear();
  style_ = style;
  // Default has no field. Login-and-password has two, of which only the second is secure. Any
  // other style has one field, secure only for SecureTextInput.
  const int count = style == AlertStyle::Default ? 0 : style == AlertStyle::LoginAndPasswordInput ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    auto field = TextField::create();
    field->setBorderStyle(TextBorderStyle::Line);
    field->setFont(graphics::Font::systemFont(13));
    field->setSecureTextEntry(style == AlertStyle::SecureTextInput || (style == AlertStyle::LoginAndPasswordInput && i == 1));
    field->setBackgroundColor(graphics::Color::white());
    field->addAction(ControlEvent::EditingChanged, [this](Control&) { refreshFirstOtherButton(); });
    box_->addSubview(field);
    fields_.push_back(field);
  }
  setNeedsLayout();
}

std::shared_ptr<TextField> Alert::textFieldAtIndex(int index) const {
  // An index out of range gives null, and so does every index under the Default style.
  return index >= 0 && index < int(fields_.size()) ? fields_[size_t(index)] : nullptr;
}

void Alert::refreshFirstOtherButton() {
  const int index = firstOtherButtonIndex();
  if (index < 0) return;
  const auto delegate = delegate_.lock();
  // The button is enabled unless a delegate answers no. With no delegate, or a delegate that
  // returns no value, it stays enabled.
  buttons_[size_t(index)]->setEnabled(!delegate || delegate->alertViewShouldEnableFirstOtherButton(*this).value_or(true));
}

void Alert::show() {
  foundation::requireMainThread();
  const std::shared_ptr<Window> window = Window::keyWindow();
  if (!window) return;
  setFrame(window->bounds());
  window->overlayLayer()->addSubview(shared_from_this());
  // The delegate is asked before the first layout, so the button shows its right state from the
  // start. The first field then takes the keyboard.
  refreshFirstOtherButton();
  if (!fields_.empty()) fields_.front()->becomeFirstResponder();
  setNeedsLayout();
  layoutIfNeeded();
}

void Alert::dismissWithClickedButtonIndex(int index) {
  foundation::requireMainThread();
  const ViewPtr keep = shared_from_this();
  // Editing ends first so that no field keeps the keyboard once the alert is gone. The held
  // reference keeps the alert alive until the delegate returns.
  endEditing(*this);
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
  for (const auto& field : fields_) {
    field->setFrame(Rect(kPadding, y, textWidth, kFieldHeight));
    y += kFieldHeight + 6;
  }
  // Replaces the 6-point gap after the last label or field with the padding above the buttons.
  y += kPadding - 6;
  // Two buttons share a row; otherwise each has a row of its own, the cancel button last. The lines
  // between them are the button area's grey showing through 0.5-point gaps.
  const bool sideBySide = buttons_.size() == 2;
  std::vector<std::shared_ptr<Button>> order = buttons_;
  // With a cancel button and other than two buttons, cancel moves from first to last on screen
  // while its index stays 0. With exactly two buttons, cancel keeps the left place.
  if (!sideBySide && hasCancel_ && !order.empty()) std::rotate(order.begin(), order.begin() + 1, order.end());
  const double buttonWidth = sideBySide ? (kBoxWidth - 0.5) / 2 : kBoxWidth;
  for (size_t i = 0; i < order.size(); ++i) {
    // Example with two buttons: each is (270 − 0.5) / 2 = 134.75 wide, and the second starts at x
    // = 135.25. With three buttons the tops are 0.5, 45 and 89.5, and the area is 3 × 44.5 = 133.5
    // high.
    const double x = sideBySide ? double(i) * (buttonWidth + 0.5) : 0;
    // Each row starts 0.5 down, which leaves a grey line between the text and the buttons.
    const double top = 0.5 + (sideBySide ? 0 : double(i) * (kButtonHeight + 0.5));
    order[i]->setFrame(Rect(x, top, buttonWidth, kButtonHeight));
  }
  const size_t rows = sideBySide ? 1 : order.size();
  const double buttonsHeight = double(rows) * (kButtonHeight + 0.5);
  buttonArea_->setFrame(Rect(0, y, kBoxWidth, buttonsHeight));
  const double height = y + buttonsHeight;
  // Centred in the room the keyboard leaves.
  double room = bounds().height();
  if (const auto window = this->window(); window && window->keyboard().isShown()) {
    // While the keyboard is shown, the room ends at its top. The box is centred in what is left
    // and never rises above the top edge.
    room = std::min(room, window->keyboard().frame().minY());
  }
  box_->setFrame(Rect((bounds().width() - kBoxWidth) / 2, std::max(0.0, (room - height) / 2), kBoxWidth, height));
}

}  // namespace ui
