// The e-mail login screen (see AccountFormVC): "登录" under the fields and the way to the password reset.
#pragma once

#include <memory>

#include "account/account_form_vc.h"

class LoginVC : public AccountFormVC {
 public:
  LoginVC();
  static std::shared_ptr<LoginVC> create() { return std::make_shared<LoginVC>(); }

  // The submit ("/user/login").
  void loginAction();
  // Pushes the password reset screen.
  void forgetAction();

  const std::shared_ptr<ui::Button>& loginButton() const { return loginButton_; }

 protected:
  void initExtraUI() override;
  std::vector<std::shared_ptr<ui::Control>> submitControls() const override;

 private:
  std::shared_ptr<ui::Button> loginButton_;
  std::shared_ptr<ui::Button> forgetButton_;
};
