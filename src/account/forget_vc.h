// The password reset: asks the service to mail a reset link to a registered address. Changes nothing
// on the phone.
//
// "重置密码" sends the address as typed; it is disabled while the request runs, so one reset is asked
// for at a time. Every outcome is told in an alert: sent, refused (the service's message) or failed.
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

class ForgetVC : public ui::ViewController {
 public:
  static std::shared_ptr<ForgetVC> create() { return std::make_shared<ForgetVC>(); }

  const std::shared_ptr<ui::TextField>& emailTextField() const { return emailTextField_; }
  const std::shared_ptr<ui::Button>& rightButton() const { return rightButton_; }

  void rightBarAction();

 protected:
  void viewDidLoad() override;

 private:
  void initRightBar();
  void finish(const std::string& title, const std::string& message);

  std::shared_ptr<ui::TextField> emailTextField_;
  std::shared_ptr<ui::Button> rightButton_;
};
