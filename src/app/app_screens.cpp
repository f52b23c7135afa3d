#include "app/app_screens.h"

#include "account/qp_introduction_view_controller.h"
#include "account/start_vc.h"
#include "common/screen_layout.h"
#include "platform/ui/label.h"

namespace {

// TEMPORARY: stands in for the home screen until it is on main; then home() below makes it instead.
class TemporaryHomeVC final : public ui::ViewController {
 protected:
  void viewDidLoad() override {
    setTitle("墨岚");
    auto label = ui::Label::create(graphics::Rect(0, screenHeight() / 2 - 20, screenWidth(), 40));
    label->setText("已登录");
    label->setTextAlignment(graphics::TextAlignment::Center);
    view()->addSubview(label);
  }
};

}  // namespace

AppScreens applicationScreens() {
  AppScreens screens;
  screens.home = [] { return std::make_shared<TemporaryHomeVC>(); };
  screens.start = [] { return StartVC::create(); };
  screens.intro = [](const std::vector<std::string>& covers, const std::vector<std::string>& backgrounds,
                     std::function<void()> enter) {
    auto intro = QPIntroductionViewController::initWithCoverImageNames_backgroundImageNames(covers, backgrounds);
    intro->setDidSelectedEnter(std::move(enter));
    return intro;
  };
  return screens;
}
