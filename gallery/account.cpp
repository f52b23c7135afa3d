// Pictures of the screens of a user who is not logged in: the intro pages, the start screen, login and
// registration (empty, filled, with the keyboard up, with an error overlay) and the password reset.
#include <memory>
#include <string>

#include "account/forget_vc.h"
#include "account/login_vc.h"
#include "account/qp_introduction_view_controller.h"
#include "account/register_vc.h"
#include "account/start_vc.h"
#include "gallery.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/window.h"
#include "seed.h"

namespace gallery {
namespace {

// Every picture starts from a reset clock and a new key window, so the advance calls below give
// each picture the same timing.
std::shared_ptr<ui::Window> window() {
  resetClock();
  advance(0);
  auto window = ui::Window::create();
  window->makeKeyAndVisible();
  return window;
}

// `page` counts from 1. The scroll offset is the width times (page - 1); for example, page 3 in a
// 375-point window scrolls to 750.
ui::ViewPtr introPage(int page) {
  auto shown = window();
  auto intro = QPIntroductionViewController::initWithCoverImageNames_backgroundImageNames({"1", "2", "3", "4"},
                                                                                          {"1", "2", "3", "4"});
  intro->view()->setFrame(shown->bounds());
  shown->addSubview(intro->view());
  intro->pagingScrollView()->setContentOffset({shown->bounds().width() * (page - 1), 0});
  advance(0.5);
  // The window keeps the view; the controller lives as long as the picture is drawn.
  static std::shared_ptr<QPIntroductionViewController> kept;
  kept = intro;
  return shown;
}

// The start screen at the root, with `screen` pushed on it (none: the start screen itself).
std::shared_ptr<ui::Window> stack(const std::shared_ptr<ui::ViewController>& screen) {
  auto shown = window();
  auto navigation = ui::NavigationController::create(StartVC::create());
  shown->setRootViewController(navigation);
  advance(0.1);
  // The push is not animated. The advance afterwards still lets the screen settle before the
  // picture is taken.
  if (screen) navigation->pushViewController(screen, false);
  advance(0.5);
  return shown;
}

enum class FormState { Empty, Filled, Keyboard, Error };

// The states build on each other. Empty returns the bare screen. Every other state fills both
// fields. Keyboard then taps the password field, and Error instead shows `error` in an overlay.
ui::ViewPtr accountForm(const std::shared_ptr<AccountFormVC>& screen, FormState state, const std::string& error) {
  auto shown = stack(screen);
  if (state == FormState::Empty) return shown;
  screen->emailTextField()->setText("xiaoming@example.com");
  screen->passworldTextField()->setText("secret6");
  if (state == FormState::Keyboard) {
    // Converts a point inside the password field to window coordinates (a nullptr target), then
    // taps there so the field takes focus.
    const auto at = screen->passworldTextField()->convertPointTo(graphics::Point{200, 30}, nullptr);
    shown->touchDown(at);
    shown->touchUp(at);
    advance(0.5);
  }
  if (state == FormState::Error) {
    ui::ProgressOverlay::showError(error);
    advance(0.3);
  }
  return shown;
}

// Login and registration differ only in their screen and the error text shown in the Error state.
ui::ViewPtr login(FormState state) { return accountForm(LoginVC::create(), state, "邮箱或密码错误"); }
ui::ViewPtr registration(FormState state) { return accountForm(RegisterVC::create(), state, "该邮箱已注册"); }

// Each Registration pairs a picture name with the function that builds it. These builders ignore
// the Context.
const Registration kIntro1("intro-page-1", [](const Context&) { return introPage(1); });
const Registration kIntro2("intro-page-2", [](const Context&) { return introPage(2); });
const Registration kIntro3("intro-page-3", [](const Context&) { return introPage(3); });
const Registration kIntro4("intro-page-4", [](const Context&) { return introPage(4); });
const Registration kStart("start-screen", [](const Context&) -> ui::ViewPtr { return stack(nullptr); });
const Registration kLoginEmpty("login-empty", [](const Context&) { return login(FormState::Empty); });
const Registration kLoginFilled("login-filled", [](const Context&) { return login(FormState::Filled); });
const Registration kLoginKeyboard("login-keyboard", [](const Context&) { return login(FormState::Keyboard); });
const Registration kLoginError("login-error", [](const Context&) { return login(FormState::Error); });
const Registration kRegisterEmpty("register-empty", [](const Context&) { return registration(FormState::Empty); });
const Registration kRegisterFilled("register-filled", [](const Context&) { return registration(FormState::Filled); });
const Registration kRegisterKeyboard("register-keyboard",
                                     [](const Context&) { return registration(FormState::Keyboard); });
const Registration kRegisterError("register-error", [](const Context&) { return registration(FormState::Error); });
// Pushes the reset screen from the login screen's navigation controller, so the stack is start,
// login, reset. The email field is filled after the push has settled.
const Registration kReset("reset-password", [](const Context&) -> ui::ViewPtr {
  auto login = LoginVC::create();
  auto shown = stack(login);
  auto screen = ForgetVC::create();
  login->navigationController()->pushViewController(screen, false);
  advance(0.5);
  screen->emailTextField()->setText("xiaoming@example.com");
  return shown;
});

}  // namespace
}  // namespace gallery
