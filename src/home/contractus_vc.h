// The feedback screen "联系开发者": a way to reach the user (phone or QQ number) and a message, sent to
// "/user/feedback". Both texts must be non-empty (taken as typed, spaces count). While a submission
// runs the submit button is disabled, so one message is sent once; a failure or a refusal enables it
// again with the texts kept. After a success a toast thanks the user and the screen pops itself 1.5 s
// later (nothing when it has left the navigation stack by then). A submission in flight keeps the
// screen alive until its reply.
//
// The message box reaches below the window's bottom edge; its bottom content inset is the part of it
// under the keyboard's top (or under the window's bottom while the keyboard is away), so that the line
// being typed scrolls into sight rather than under the keyboard.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "api/server_reply.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

class ContractusVC : public ui::ViewController {
 public:
  static constexpr const char* kEmpty = "联系方式或者内容不能为空";
  static constexpr const char* kThanks = "提交成功,我们会尽快通过手机或QQ联系您！";
  static constexpr double kToastDuration = 1.5;
  static constexpr double kPopDelay = 1.5;

  static std::shared_ptr<ContractusVC> create() { return std::make_shared<ContractusVC>(); }

  void rightBarAction();
  void popAction();

  const std::shared_ptr<ui::TextField>& emailTextField() const { return emailTextField_; }
  const std::shared_ptr<ui::TextView>& contentTV() const { return contentTV_; }
  const std::shared_ptr<ui::Button>& leftButton() const { return leftButton_; }
  const std::shared_ptr<ui::Button>& rightButton() const { return rightButton_; }
  bool isSending() const { return sending_; }

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  void onFeedbackReply(const ServerReply& reply);
  void onFeedbackFailure();
  // Fits the message box's bottom inset to a keyboard whose top is at keyboardTop (window coordinates).
  void fitMessageAboveKeyboard(double keyboardTop);

  std::shared_ptr<ui::TextField> emailTextField_;
  std::shared_ptr<ui::TextView> contentTV_;
  std::shared_ptr<ui::Button> leftButton_;
  std::shared_ptr<ui::Button> rightButton_;
  bool sending_ = false;
  std::vector<foundation::ObserverToken> keyboardObservers_;
};
