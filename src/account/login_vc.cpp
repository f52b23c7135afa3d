/*
 * The e-mail login screen: its constructor gives AccountFormVC the login settings, and initExtraUI
 * adds the login and password-reset buttons. submitControls hands the login button to the base
 * form, which adds it to its own submit controls. loginAction goes to the base submit;
 * forgetAction pushes ForgetVC.
 */
#include "account/login_vc.h"

#include "account/forget_vc.h"
#include "common/screen_layout.h"
#include "plan/palette.h"
#include "platform/ui/navigation_controller.h"

// kind EmailLogin makes saveLoggedInUser reuse only a record whose id has at least 2 characters;
// no success message is given.
LoginVC::LoginVC()
    : AccountFormVC(Variant{.title = "登录",
                            .emailPlaceholder = "邮箱",
                            .passwordPlaceholder = "密码",
                            .noNetworkMessage = "无网络",
                            .progressMessage = "登录ing...",
                            .action = 1,
                            .kind = AccountKind::EmailLogin,
                            .successMessage = std::nullopt,
                            .showsQQProgress = true,
                            .separatorY = 335}) {}

void LoginVC::initExtraUI() {
  const double w = screenWidth();
  // One weak pointer serves both buttons, so neither button's action keeps the screen alive.
  std::weak_ptr<LoginVC> weak = std::static_pointer_cast<LoginVC>(shared_from_this());

  loginButton_ = ui::Button::create(graphics::Rect(0, 202, w, 50));
  loginButton_->setTitle("登录");
  loginButton_->setTitleColor(graphics::Color{1, 1, 1, 0.5}, ui::ControlStates::Disabled);
  loginButton_->setBackgroundColor(palette::kGreen);
  loginButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->loginAction();
  });
  view()->addSubview(loginButton_);

  // The button is pinned to the right edge: with w = 375 it spans x 275 to 355, leaving 20 points
  // to the edge.
  forgetButton_ = ui::Button::create(graphics::Rect(w - 100, 265, 80, 20));
  forgetButton_->setTitle("忘记密码");
  forgetButton_->setTitleColor(palette::kGreen);
  forgetButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->forgetAction();
  });
  view()->addSubview(forgetButton_);
}

std::vector<std::shared_ptr<ui::Control>> LoginVC::submitControls() const {
  // The base form's controls come first; the login button is added at the end.
  auto controls = AccountFormVC::submitControls();
  controls.push_back(loginButton_);
  return controls;
}

void LoginVC::loginAction() { submit(); }

void LoginVC::forgetAction() {
  // Without a navigation controller the touch does nothing.
  if (auto navigation = navigationController()) navigation->pushViewController(ForgetVC::create(), true);
}
