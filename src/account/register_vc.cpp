/*
 * The e-mail registration screen: its constructor gives AccountFormVC the registration settings,
 * and initExtraUI adds the "完成" navigation-bar button. submitControls hands that button to the
 * base form along with its own controls; rightBarAction runs the base submit.
 */
#include "account/register_vc.h"

// kind Registration lets saveLoggedInUser reuse any record with the same id. A success message is
// shown, and no QQ progress.
RegisterVC::RegisterVC()
    : AccountFormVC(Variant{.title = "注册",
                            .emailPlaceholder = kEmailPlaceholder,
                            .passwordPlaceholder = "密码必须是6-16位,区分大小写",
                            .noNetworkMessage = "无网络!",
                            .progressMessage = "正在加载...",
                            .action = 0,
                            .kind = AccountKind::Registration,
                            .successMessage = std::string("注册成功"),
                            .showsQQProgress = false,
                            .separatorY = 285}) {}

void RegisterVC::initExtraUI() { initRightBar(); }

void RegisterVC::initRightBar() {
  rightButton_ = ui::Button::create(graphics::Rect(0, 0, 40, 20));
  rightButton_->setTitle("完成");
  // The same black title in the normal, highlighted and selected states means a touch doesn't
  // change its look; only the disabled state is dimmed.
  for (auto state : {ui::ControlStates::Normal, ui::ControlStates::Highlighted, ui::ControlStates::Selected}) {
    rightButton_->setTitleColor(graphics::Color::black(), state);
  }
  rightButton_->setTitleColor(graphics::Color{0, 0, 0, 0.3}, ui::ControlStates::Disabled);
  // Held weakly, because the screen owns the button and a strong capture would keep both alive.
  std::weak_ptr<RegisterVC> weak = std::static_pointer_cast<RegisterVC>(shared_from_this());
  rightButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->rightBarAction();
  });
  setRightBarView(rightButton_);
}

std::vector<std::shared_ptr<ui::Control>> RegisterVC::submitControls() const {
  // The base form's controls come first, then the bar button.
  auto controls = AccountFormVC::submitControls();
  controls.push_back(rightButton_);
  return controls;
}

void RegisterVC::rightBarAction() { submit(); }
