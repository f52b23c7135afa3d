/*
 * The first screen: a full-screen picture chosen by exact screen size, carrying a register button
 * and a login button that push RegisterVC and LoginVC. viewDidLoad stores the "donGuide" flag in
 * the user defaults, and viewWillAppear hides the navigation bar.
 */
#include "account/start_vc.h"

#include "account/login_vc.h"
#include "account/register_vc.h"
#include "common/screen_layout.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/navigation_controller.h"

namespace {

using graphics::Rect;

}  // namespace

// Only an exact size matches: {375, 667} gives "guide6", while any unlisted size gives an empty
// name. With no name, no image is set and the background colour shows.
std::string StartVC::pictureNameForSize(graphics::Size size) {
  struct Picture {
    graphics::Size size;
    const char* name;
  };
  static constexpr Picture kPictures[] = {
      {{320, 480}, "guide4"}, {{320, 568}, "guide5"}, {{375, 667}, "guide6"}, {{414, 736}, "guide6p"}};
  for (const auto& picture : kPictures) {
    if (picture.size == size) return picture.name;
  }
  return {};
}

void StartVC::viewDidLoad() {
  initUI();
  auto& defaults = foundation::UserDefaults::standard();
  // Set when the screen loads, not on a button, so showing this screen once is enough to set it.
  defaults.setBool("donGuide", true);
  defaults.synchronize();
}

void StartVC::viewWillAppear(bool) {
  // This runs on every appearance, so the bar is hidden again when a pushed screen is popped back
  // to this one.
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void StartVC::initUI() {
  const double ws = screenWidth(), hs = screenHeight();
  const ui::ViewPtr& root = view();
  root->setBackgroundColor(UIColorUtil::colorWithHexString("FEF4D7"));

  pictureView_ = ui::ImageView::create(root->frame());
  pictureView_->setContentMode(graphics::ContentMode::AspectFill);
  // The buttons are subviews of the picture, so the picture must take touches for them to get any.
  pictureView_->setUserInteractionEnabled(true);
  if (auto name = pictureNameForSize(root->frame().size); !name.empty()) pictureView_->setImageNamed(name);
  root->addSubview(pictureView_);

  std::weak_ptr<StartVC> weak = std::static_pointer_cast<StartVC>(shared_from_this());
  // Centred across the width: with ws = 375, x = 112.5; its top sits 130 points above the bottom.
  auto registerButton = ui::Button::create(Rect((ws - 150) / 2, hs - 130, 150, 50));
  registerButton->setBackgroundColor(graphics::Color::white());
  registerButton->setTitle("注册");
  registerButton->setTitleColor(palette::kLightGrey);
  registerButton->layer().shadowColor = graphics::Color::black();
  registerButton->layer().shadowOffset = {2, 2};
  registerButton->layer().shadowOpacity = 0.2;
  registerButton->layer().shadowRadius = 2;
  registerButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->registetAction();
  });
  pictureView_->addSubview(registerButton);

  // Centred the same way, with its top 88 points above the bottom, below the register button.
  auto loginButton = ui::Button::create(Rect((ws - 130) / 2, hs - 88, 130, 50));
  loginButton->setBackgroundColor(graphics::Color::clear());
  loginButton->setTitle("已有账号？点此登录");
  loginButton->setTitleColor(palette::kLightGrey);
  loginButton->titleLabel()->setFont(graphics::Font::named("Helvetica", 13));
  loginButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->loginAction();
  });
  pictureView_->addSubview(loginButton);
}

void StartVC::registetAction() {
  // Without a navigation controller neither button does anything.
  if (auto navigation = navigationController()) navigation->pushViewController(RegisterVC::create(), true);
}

void StartVC::loginAction() {
  if (auto navigation = navigationController()) navigation->pushViewController(LoginVC::create(), true);
}
