// A modal alert: a title, a message and buttons over a dimmed window.
//
// Button indexes: the cancel button (when given) is 0, the other buttons follow in order. A tap on a
// button removes the alert and then tells the delegate the button's index. Shown on the key window,
// above every screen; it takes every touch while shown.
//
// With a text-input style the alert holds one or two text fields under its message; showing it focuses
// the first field (the keyboard comes up and the box moves above it), dismissing it ends the editing.
// A delegate that answers alertViewShouldEnableFirstOtherButton decides, on show and after every edit
// of a field, whether the first other button can be tapped.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace ui {

class Alert;

class AlertDelegate {
 public:
  virtual ~AlertDelegate() = default;
  virtual void alertView_clickedButtonAtIndex(Alert& alert, int index) = 0;
  // None: not answered (the button stays enabled).
  virtual std::optional<bool> alertViewShouldEnableFirstOtherButton(Alert&) { return std::nullopt; }
};

enum class AlertStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class Alert : public View {
 public:
  Alert(std::string title, std::string message, std::optional<std::string> cancelButtonTitle,
        std::vector<std::string> otherButtonTitles);
  static std::shared_ptr<Alert> create(std::string title, std::string message,
                                       std::optional<std::string> cancelButtonTitle,
                                       std::vector<std::string> otherButtonTitles = {});

  const std::string& title() const { return titleLabel_->text(); }
  const std::string& message() const { return messageLabel_->text(); }
  int numberOfButtons() const { return int(buttons_.size()); }
  // REQUIRES: 0 <= index < numberOfButtons().
  std::string buttonTitleAtIndex(int index) const { return buttons_.at(size_t(index))->currentTitle(); }
  // 0 with a cancel button, -1 without.
  int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
  int firstOtherButtonIndex() const { return numberOfButtons() > (hasCancel_ ? 1 : 0) ? (hasCancel_ ? 1 : 0) : -1; }
  bool isButtonEnabledAtIndex(int index) const { return buttons_.at(size_t(index))->isEnabled(); }

  // Creates the style's text fields (none, one, or two with the second secure for login and password).
  void setAlertViewStyle(AlertStyle style);
  AlertStyle alertViewStyle() const { return style_; }
  // The style's text field of that index, or none.
  std::shared_ptr<TextField> textFieldAtIndex(int index) const;

  void setDelegate(std::weak_ptr<AlertDelegate> delegate) { delegate_ = std::move(delegate); }
  // Adds the alert over the key window's screens; nothing without a key window.
  void show();
  bool isVisible() const { return superview() != nullptr; }
  // What a tap on the button does: removes the alert, then tells the delegate.
  void dismissWithClickedButtonIndex(int index);

 protected:
  void layoutSubviews() override;

 private:
  void refreshFirstOtherButton();

  ViewPtr box_;
  ViewPtr buttonArea_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Label> messageLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  bool hasCancel_;
  AlertStyle style_ = AlertStyle::Default;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::weak_ptr<AlertDelegate> delegate_;
};

}  // namespace ui
