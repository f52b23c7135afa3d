// The e-mail registration screen (see AccountFormVC): "完成" in the navigation bar submits.
#pragma once

#include <memory>

#include "account/account_form_vc.h"

class RegisterVC : public AccountFormVC {
 public:
  // The e-mail field's placeholder: a sample address.
  static constexpr const char* kEmailPlaceholder = "例如:xiaoming@example.com";

  RegisterVC();
  static std::shared_ptr<RegisterVC> create() { return std::make_shared<RegisterVC>(); }

  // The submit ("/user/register").
  void rightBarAction();

  const std::shared_ptr<ui::Button>& rightButton() const { return rightButton_; }

 protected:
  void initExtraUI() override;
  std::vector<std::shared_ptr<ui::Control>> submitControls() const override;

 private:
  void initRightBar();

  std::shared_ptr<ui::Button> rightButton_;
};
