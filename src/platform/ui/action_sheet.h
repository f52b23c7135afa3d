// A sheet of buttons that slides up from the bottom of the window over a dimmed screen.
//
// Button indexes: the destructive button (when given) is 0, the other buttons follow in order, the cancel
// button (when given) is last. A tap on a button, or on the dimmed area (as the cancel button, when there
// is one), removes the sheet and then tells the delegate the index. Shown on the window of the view it is
// shown in (else the key window), above every screen; it takes every touch while shown.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace ui {

class ActionSheet;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheet_clickedButtonAtIndex(ActionSheet& sheet, int index) = 0;
};

class ActionSheet : public View {
 public:
  static constexpr double kSlideDuration = 0.3;

  ActionSheet(std::optional<std::string> title, std::optional<std::string> cancelButtonTitle,
              std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles);
  static std::shared_ptr<ActionSheet> create(std::optional<std::string> title,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::optional<std::string> destructiveButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

  void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
  std::string title() const { return titleLabel_->text(); }
  int numberOfButtons() const { return int(buttons_.size()); }
  // REQUIRES: 0 <= index < numberOfButtons().
  std::string buttonTitleAtIndex(int index) const { return buttons_.at(size_t(index))->currentTitle(); }
  int cancelButtonIndex() const { return hasCancel_ ? numberOfButtons() - 1 : -1; }
  int destructiveButtonIndex() const { return hasDestructive_ ? 0 : -1; }
  int firstOtherButtonIndex() const { return numberOfButtons() > (hasDestructive_ ? 1 : 0) + (hasCancel_ ? 1 : 0) ? (hasDestructive_ ? 1 : 0) : -1; }

  // Slides the sheet up on `view`'s window (or the key window); nothing without a window.
  void showInView(View& view);
  bool isVisible() const { return superview() != nullptr; }
  // What a tap on the button does: removes the sheet, then tells the delegate.
  void dismissWithClickedButtonIndex(int index);
  // The box of buttons (for inspection).
  const ViewPtr& panel() const { return panel_; }

  void touchEnded(const Touch& touch) override;

 protected:
  void layoutSubviews() override;

 private:
  double panelHeight() const;

  ViewPtr panel_;
  ViewPtr group_;  // the title and the buttons other than cancel
  std::shared_ptr<Label> titleLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  bool hasCancel_;
  bool hasDestructive_;
  std::weak_ptr<ActionSheetDelegate> delegate_;
};

}  // namespace ui
