/*
 * The password reset screen: viewDidLoad builds the e-mail field and, through initRightBar, a
 * navigation-bar button whose touch calls rightBarAction. That action checks the field, disables
 * the button and sends a ForgetRequest. Each completion path ends in finish, which enables the
 * button again and shows the outcome in an alert. The callbacks hold the screen weakly, so a
 * screen closed before the reply drops the outcome silently.
 */
#include "account/forget_vc.h"

#include "api/account_requests.h"
#include "api/server_reply.h"
#include "common/screen_layout.h"
#include "plan/palette.h"
#include "platform/ui/alert.h"

void ForgetVC::viewDidLoad() {
  view()->setBackgroundColor(palette::kFormGrey);
  initRightBar();
  emailTextField_ = ui::TextField::create(graphics::Rect(0, 100, screenWidth(), 50));
  emailTextField_->setBackgroundColor(graphics::Color::white());
  emailTextField_->setPlaceholder("请输入注册邮箱");
  emailTextField_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
  // The text keeps off the screen's edge.
  emailTextField_->setLeftView(ui::View::create(graphics::Rect(0, 0, 15, 50)));
  emailTextField_->setLeftViewMode(ui::TextFieldViewMode::Always);
  view()->addSubview(emailTextField_);
}

void ForgetVC::initRightBar() {
  // Makes a second call a no-op, so the bar never gets a second button with a second action.
  if (rightButton_) return;
  rightButton_ = ui::Button::create(graphics::Rect(0, 0, 80, 40));
  rightButton_->setTitle("重置密码");
  rightButton_->setTitleColor(palette::kGreen);
  rightButton_->setTitleColor(graphics::Color{0.1, 0.74, 0.53, 0.35}, ui::ControlStates::Disabled);
  // The button's action holds the screen only weakly; the screen owns the button, so a strong
  // capture would keep both alive.
  std::weak_ptr<ForgetVC> weak = std::static_pointer_cast<ForgetVC>(shared_from_this());
  rightButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->rightBarAction();
  });
  setRightBarView(rightButton_);
}

void ForgetVC::rightBarAction() {
  // rightBarAction is public, so this check keeps a direct call from starting a second request
  // while one is running.
  if (!rightButton_->isEnabled()) return;
  const std::string email = emailTextField_->text();
  // Only an empty field is refused here; any other text, spaces included, goes to the service as
  // typed.
  if (email.empty()) {
    ui::Alert::create("提示", "邮箱不能为空", std::string("确定"))->show();
    return;
  }
  // From here on, every outcome must pass through finish, the only place that enables the button
  // again.
  rightButton_->setEnabled(false);
  auto request = std::make_shared<ForgetRequest>(email);
  std::weak_ptr<ForgetVC> weak = std::static_pointer_cast<ForgetVC>(shared_from_this());
  request->start(
      [weak](net::Request& done) {
        auto screen = weak.lock();
        if (!screen) return;
        const ServerReply reply = ServerReply::of(done);
        if (reply.succeeded()) return screen->finish("重置密码电子邮件已发送", "请在与此账户相关的电子邮箱中查看");
        const std::string message = reply.response_error_message();
        // A refusal without a message of its own falls back to the generic failure text.
        screen->finish("提示", message.empty() ? "请求失败,重新再试" : message);
      },
      [weak](net::Request&) {
        // A request that never got a reply ends like an unexplained refusal.
        if (auto screen = weak.lock()) screen->finish("提示", "请求失败,重新再试");
      });
}

void ForgetVC::finish(const std::string& title, const std::string& message) {
  rightButton_->setEnabled(true);
  ui::Alert::create(title, message, std::string("确定"))->show();
}
