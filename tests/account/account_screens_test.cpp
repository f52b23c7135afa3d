// The screens of a user who is not logged in, driven through the UI against the development service:
// the start screen, registration, login, the field rules, the first pull under the login screen, the
// password reset, and nothing sent twice.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "account/first_pull.h"
#include "account/forget_vc.h"
#include "account/login_vc.h"
#include "account/register_vc.h"
#include "account/start_vc.h"
#include "account_fixture.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/review_plain.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "plan/string_sha1.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/reachability.h"
#include "platform/store/store.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/progress_overlay.h"
#include "support/ui_driver.h"

namespace accounttest {
namespace {

using devserver::Fault;
using services::NetworkStatus;

constexpr const char* kLoginPath = "/user/login";
constexpr const char* kRegisterPath = "/user/register";
constexpr const char* kResetPath = "/user/forget_passwd";

// Each test begins on the start screen as the root of a navigation controller in a visible window,
// with the network reported as WiFi.
class AccountScreensTest : public AccountTest {
 protected:
  AccountScreensTest() : window_(ui::Window::create()), ui_(window_) {
    // The shared login request points the request layer at the API endpoint setting when it is made.
    ::setenv("VARNELO_API_BASE_URL", server_.apiBaseUrl().c_str(), 1);
    // Set before the source is installed, so the app sees a reachable network from the first
    // moment; a test that needs no network changes it afterwards.
    network_->setConnection(NetworkStatus::WiFi);
    services::NetworkSource::install(network_);
    window_->makeKeyAndVisible();
    start_ = StartVC::create();
    navigation_ = ui::NavigationController::create(start_);
    window_->setRootViewController(navigation_);
    // Lets the start screen appear before a test body runs; the first test expects the guide flag
    // to be recorded already.
    runUntilIdle();
  }
  // Overlays, alerts and screens are removed, and the loop drained, before the network source is
  // uninstalled, so nothing of one test is still on screen or pending in the next.
  ~AccountScreensTest() override {
    ui::ProgressOverlay::dismiss();
    window_->setRootViewController(nullptr);
    for (const auto& layer : window_->subviews()) {
      // Iterates over a copy because removeFromSuperview changes the layer's own list of subviews.
      for (const auto& v : std::vector<ui::ViewPtr>(layer->subviews())) v->removeFromSuperview();
    }
    runUntilIdle();
    services::NetworkSource::install(nullptr);
    ::unsetenv("VARNELO_API_BASE_URL");
  }

  template <typename Screen>
  std::shared_ptr<Screen> top() {
    // Null when the top screen is of another type, so an ASSERT on the result catches a navigation
    // that did not happen.
    return std::dynamic_pointer_cast<Screen>(navigation_->topViewController());
  }
  std::shared_ptr<LoginVC> openLogin() {
    EXPECT_TRUE(ui_.tapText("已有账号？点此登录"));
    // Advancing the clock lets the push finish before the new top screen is read.
    ui_.advance(1);
    return top<LoginVC>();
  }
  std::shared_ptr<RegisterVC> openRegister() {
    EXPECT_TRUE(ui_.tapText("注册"));
    ui_.advance(1);
    return top<RegisterVC>();
  }
  void fill(const std::string& emailPlaceholder, const std::string& email, const std::string& password,
            const std::string& passwordPlaceholder = "密码") {
    // An empty value leaves its field untouched, so a case can test a field left blank.
    if (!email.empty()) {
      ASSERT_TRUE(ui_.tapTextField(emailPlaceholder));
      ui_.typeText(email);
    }
    if (!password.empty()) {
      ASSERT_TRUE(ui_.tapTextField(passwordPlaceholder));
      ui_.typeText(password);
    }
  }
  // A tap whose consequences are left to the caller (the request it starts may be held).
  void press(const ui::View& view) {
    const auto at = ui_.centerOf(view);
    // Touches go to the window directly; whatever the tap starts is left for the caller to wait
    // on.
    window_->touchDown(at);
    window_->touchUp(at);
  }
  bool waitHeld(const char* path, int count = 1) {
    // Answers what runUntil answers: whether the service came to hold exactly `count` requests of
    // `path`.
    return foundation::RunLoop::main().runUntil([&] { return server_.heldCount(path) == count; });
  }
  std::string overlayText() {
    auto overlay = ui::ProgressOverlay::current();
    return overlay ? overlay->status() : "";
  }
  std::shared_ptr<ui::Alert> alert() { return ui_.findOfType<ui::Alert>(); }

  std::shared_ptr<services::ManualNetworkSource> network_ = std::make_shared<services::ManualNetworkSource>();
  std::shared_ptr<ui::Window> window_;
  testsupport::UiDriver ui_;
  std::shared_ptr<StartVC> start_;
  std::shared_ptr<ui::NavigationController> navigation_;
};

TEST_F(AccountScreensTest, TheStartScreenRecordsTheGuideAndOpensRegistrationAndLogin) {
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("donGuide"));
  EXPECT_TRUE(navigation_->isNavigationBarHidden());
  // The guide picture fills the whole window.
  EXPECT_EQ(start_->pictureView()->frame(), window_->bounds());
  ASSERT_TRUE(openRegister());
  EXPECT_FALSE(navigation_->isNavigationBarHidden());
  EXPECT_TRUE(ui_.isShowing("注册"));
  top<RegisterVC>()->leftBarAction();
  ui_.advance(1);
  EXPECT_EQ(top<StartVC>(), start_);
  EXPECT_TRUE(navigation_->isNavigationBarHidden());
  ASSERT_TRUE(openLogin());
  EXPECT_TRUE(ui_.isShowing("忘记密码"));

  struct Case {
    graphics::Size size;
    const char* picture;
  } cases[] = {{{320, 480}, "guide4"}, {{320, 568}, "guide5"}, {{375, 667}, "guide6"},
               {{414, 736}, "guide6p"}, {{390, 844}, ""}};
  for (const auto& c : cases) EXPECT_EQ(StartVC::pictureNameForSize(c.size), c.picture);
}

TEST_F(AccountScreensTest, EmptyFieldsShakeThenAlertAndSendNothing) {
  struct Case {
    const char* email;
    const char* password;
    const char* message;
  } cases[] = {{"", "", "邮箱和密码不能为空"}, {"", "secret", "邮箱不能为空"}, {"a@example.com", "", "密码不能为空"}};
  // Each case opens a fresh login screen and leaves it at the end, so the fields start empty every
  // time.
  for (const auto& c : cases) {
    auto login = openLogin();
    ASSERT_TRUE(login);
    fill("邮箱", c.email, c.password);
    ui_.tap(*login->loginButton());
    EXPECT_FALSE(alert()) << "the alert waits for the shake";
    // The alert appears only once the shake is over, so the clock is advanced past it first.
    ui_.advance(0.65);
    auto shown = alert();
    ASSERT_TRUE(shown) << c.message;
    EXPECT_EQ(shown->title(), "提示");
    EXPECT_EQ(shown->message(), c.message);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "OK");
    shown->dismissWithClickedButtonIndex(0);
    login->leftBarAction();
    ui_.advance(1);
  }
  // No case reached the service.
  EXPECT_EQ(server_.receivedCount(kLoginPath), 0);
}

TEST_F(AccountScreensTest, WithoutANetworkNothingIsSent) {
  network_->setConnection(NetworkStatus::NotReachable);
  runUntilIdle();
  auto login = openLogin();
  fill("邮箱", "a@example.com", "secret");
  ui_.tap(*login->loginButton());
  EXPECT_EQ(overlayText(), "无网络");
  login->leftBarAction();
  ui_.advance(ui::ProgressOverlay::kResultDuration);  // the result overlay takes every touch until it goes
  auto registration = openRegister();
  fill(RegisterVC::kEmailPlaceholder, "a@example.com", "secret", "密码必须是6-16位,区分大小写");
  ui_.tap(*registration->rightButton());
  // The registration screen's message ends in "!", the login screen's does not.
  EXPECT_EQ(overlayText(), "无网络!");
  EXPECT_EQ(server_.receivedCount(kLoginPath) + server_.receivedCount(kRegisterPath), 0);
}

// Email fields keep 64 UTF-16 units and password fields 16; an emoji takes two. With 62 'a' the
// emoji fits at exactly 64 units; with 63 it would make 65 and is dropped whole instead of being
// split. Eighteen Chinese characters are cut to sixteen.
TEST_F(AccountScreensTest, FieldsKeepAtMost64And16UnitsCutAtACharacterBoundary) {
  struct Case {
    bool email;
    std::string typed;
    std::string kept;
  } cases[] = {
      {true, std::string(70, 'a'), std::string(64, 'a')},
      {true, std::string(62, 'a') + "😀", std::string(62, 'a') + "😀"},
      {true, std::string(63, 'a') + "😀", std::string(63, 'a')},
      {false, std::string(20, 'p'), std::string(16, 'p')},
      {false, std::string(14, 'p') + "😀", std::string(14, 'p') + "😀"},
      {false, std::string(15, 'p') + "😀", std::string(15, 'p')},
      {false, "密码密码密码密码密码密码密码密码密码", "密码密码密码密码密码密码密码密码"},
  };
  auto login = openLogin();
  for (const auto& c : cases) {
    auto& field = c.email ? *login->emailTextField() : *login->passworldTextField();
    field.setText("");
    ui_.tap(field);
    ui_.typeText(c.typed);
    EXPECT_EQ(field.text(), c.kept) << c.typed;
  }
  // A paste is cut the same way.
  login->emailTextField()->setText("");
  ui_.tap(*login->emailTextField());
  ui::Pasteboard::general().setString(std::string(100, 'x'));
  ui_.keyboard().paste();
  runUntilIdle();
  // A pasted 100 characters are cut to 64, the same as typing.
  EXPECT_EQ(login->emailTextField()->text(), std::string(64, 'x'));
}

TEST_F(AccountScreensTest, RegistrationStoresTheAccountPullsAndAnnouncesTheLogin) {
  auto registration = openRegister();
  fill(RegisterVC::kEmailPlaceholder, "new@example.com", "secret6", "密码必须是6-16位,区分大小写");
  ui_.tap(*registration->rightButton());
  ASSERT_EQ(server_.receivedCount(kRegisterPath), 1);
  const auto form = server_.received(kRegisterPath).back();
  EXPECT_EQ(form.at("username"), "new@example.com");
  // The service receives the SHA-1 of the typed password, not the password itself.
  EXPECT_EQ(form.at("password"), sha1("secret6"));
  EXPECT_EQ(loginSucceeded(), 1);
  auto user = store::mainContext().findFirst<User>("isLogin == %@", {true});
  ASSERT_TRUE(user);
  EXPECT_EQ(user->email, "new@example.com");
  EXPECT_EQ(user->user_id, server_.userIdForEmail("new@example.com"));
  EXPECT_TRUE(user->upload_token.has_value());
  // The first pull after registration has stored review plans.
  EXPECT_GT(store::mainContext().count<ReviewPlain>(), 0);
  EXPECT_EQ(overlayText(), "登录成功");
}

TEST_F(AccountScreensTest, LoginPullsTheWholeAccountAndAnnouncesTheLogin) {
  auto data = registerOnService("old@example.com");
  // The set and note are put on the service directly, so only the login's pull can bring them into
  // the store.
  serviceSet(data["session_id"], "1773100000", "数学公式");
  serviceNote(data["session_id"], "1773108000001", "1773100000", "q1", 2);
  auto login = openLogin();
  fill("邮箱", "old@example.com", "secret");
  ui_.tap(*login->loginButton());
  EXPECT_EQ(loginSucceeded(), 1);
  EXPECT_TRUE(UserManager::sharedInstance().isLogin());
  auto note = store::mainContext().findFirst<Memo>("native_memo_id == %@", {"1773108000001"});
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "q1");
  // The note's course name comes from the set's course, 16 by default.
  EXPECT_EQ(note->course_name, "数学");
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 1);
}

TEST_F(AccountScreensTest, ARefusedOrFailedLoginShowsWhyAndLetsTheUserTryAgain) {
  registerOnService("old@example.com");
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    const char* password;
    const char* shown;
  } cases[] = {
      {"wrong password", std::nullopt, "wrong", "邮箱或密码错误"},
      {"no reply text", Fault::httpStatus(502), "secret", "请求失败!"},
      {"an envelope with a message", Fault::httpStatus(500, R"({"response_code":10009,"response_error_message":"服务器忙"})"),
       "secret", "服务器忙"},
      {"not the envelope", Fault::body("<html>busy</html>", "text/html"), "secret", "请求失败!"},
      {"dropped", Fault::dropReply(), "secret", "请求失败!"},
  };
  // One login screen serves every case: only the password and the scripted fault change between
  // tries.
  auto login = openLogin();
  fill("邮箱", "old@example.com", "x");
  for (const auto& c : cases) {
    login->passworldTextField()->setText(c.password);
    // The wrong-password case uses no fault: the service itself refuses the password.
    if (c.fault) server_.script(kLoginPath, *c.fault);
    ui_.tap(*login->loginButton());
    EXPECT_EQ(overlayText(), c.shown) << c.name;
    EXPECT_EQ(login->emailTextField()->text(), "old@example.com") << c.name;
    EXPECT_TRUE(login->loginButton()->isEnabled()) << c.name;
    EXPECT_FALSE(UserManager::sharedInstance().isLogin()) << c.name;
    ui_.advance(ui::ProgressOverlay::kResultDuration);  // the next try waits for the result to go
  }
  EXPECT_EQ(loginSucceeded(), 0);
}

TEST_F(AccountScreensTest, AFailedFirstPullClosesTheOverlayShowsTheErrorAndLeavesNobodyLoggedIn) {
  registerOnService("old@example.com");
  struct Case {
    Fault fault;
    const char* shown;
  } cases[] = {{Fault::httpStatus(502), FirstPull::kFailureMessage},
               {Fault::replyCode(10003, "帐号在别的手机登录,您被强制退出!"), "帐号在别的手机登录,您被强制退出!"}};
  auto login = openLogin();
  fill("邮箱", "old@example.com", "secret");
  for (const auto& c : cases) {
    // The login itself succeeds; only the pull that follows it fails.
    server_.script("/memo/all_my_memos", c.fault);
    ui_.tap(*login->loginButton());
    EXPECT_EQ(overlayText(), c.shown);
    EXPECT_EQ(ui::ProgressOverlay::current()->kind(), ui::ProgressOverlay::Kind::Error);
    ui_.advance(2);
    EXPECT_FALSE(ui::ProgressOverlay::current()) << "the overlay closes";
    EXPECT_FALSE(UserManager::sharedInstance().isLogin());
    EXPECT_TRUE(login->loginButton()->isEnabled());
    // A failed pull leaves no review plans behind.
    EXPECT_EQ(store::mainContext().count<ReviewPlain>(), 0);
  }
  EXPECT_EQ(loginSucceeded(), 0);
  // The next try, with the service well again, succeeds.
  ui_.tap(*login->loginButton());
  EXPECT_EQ(loginSucceeded(), 1);
}

TEST_F(AccountScreensTest, ALoginOrRegistrationIsNeverSentTwice) {
  registerOnService("old@example.com");
  auto login = openLogin();
  fill("邮箱", "old@example.com", "secret");

  // While the login request runs...
  server_.script(kLoginPath, Fault::hold());
  press(*login->loginButton());
  ASSERT_TRUE(waitHeld(kLoginPath));
  EXPECT_FALSE(login->loginButton()->isEnabled());
  EXPECT_FALSE(login->qqButton()->isEnabled());
  // Presses of the disabled login and QQ buttons must start nothing.
  press(*login->loginButton());
  press(*login->qqButton());
  // ...and while its first pull runs.
  server_.script("/memo_set/all_sets", Fault::hold());
  server_.release(kLoginPath);
  ASSERT_TRUE(waitHeld("/memo_set/all_sets"));
  EXPECT_FALSE(login->loginButton()->isEnabled());
  // The login button stays disabled for as long as the first pull runs, not only during the login
  // request.
  press(*login->loginButton());
  server_.release("/memo_set/all_sets");
  runUntilIdle();
  // Exactly one login and one pull reached the service despite the extra presses.
  EXPECT_EQ(server_.receivedCount(kLoginPath), 1);
  EXPECT_EQ(server_.receivedCount("/memo_set/all_sets"), 1);
  EXPECT_EQ(loginSucceeded(), 1);

  UserManager::sharedInstance().logOut();
  login->leftBarAction();
  ui_.advance(ui::ProgressOverlay::kResultDuration);
  auto registration = openRegister();
  fill(RegisterVC::kEmailPlaceholder, "twice@example.com", "secret", "密码必须是6-16位,区分大小写");
  server_.script(kRegisterPath, Fault::hold());
  press(*registration->rightButton());
  ASSERT_TRUE(waitHeld(kRegisterPath));
  EXPECT_FALSE(registration->rightButton()->isEnabled());
  // The bar action is a second way to submit; while the registration is held it must send nothing.
  registration->rightBarAction();
  server_.release(kRegisterPath);
  runUntilIdle();
  EXPECT_EQ(server_.receivedCount(kRegisterPath), 2) << "the fixture's registration and this one";
  EXPECT_EQ(loginSucceeded(), 2);
}

TEST_F(AccountScreensTest, ThePasswordResetTellsEveryOutcomeAndSendsOneRequestAtATime) {
  auto login = openLogin();
  ASSERT_TRUE(ui_.tapText("忘记密码"));
  ui_.advance(1);
  auto reset = top<ForgetVC>();
  ASSERT_TRUE(reset);
  auto expectAlert = [&](const char* title, const char* message) {
    auto shown = alert();
    ASSERT_TRUE(shown) << message;
    EXPECT_EQ(shown->title(), title);
    EXPECT_EQ(shown->message(), message);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "确定");
    shown->dismissWithClickedButtonIndex(0);
  };
  // An empty field shows an alert and sends nothing.
  ui_.tap(*reset->rightButton());
  expectAlert("提示", "邮箱不能为空");
  EXPECT_EQ(server_.receivedCount(kResetPath), 0);

  ASSERT_TRUE(ui_.tapTextField("请输入注册邮箱"));
  ui_.typeText("  ");
  ui_.tap(*reset->rightButton());
  EXPECT_EQ(server_.received(kResetPath).back().at("email"), "  ") << "sent as typed";
  expectAlert("重置密码电子邮件已发送", "请在与此账户相关的电子邮箱中查看");

  // An envelope with a code other than 10000 shows its own message.
  server_.script(kResetPath, Fault::replyCode(10001, "邮箱格式不正确"));
  ui_.tap(*reset->rightButton());
  expectAlert("提示", "邮箱格式不正确");

  reset->emailTextField()->setText("old@example.com");
  server_.script(kResetPath, Fault::hold());
  press(*reset->rightButton());
  ASSERT_TRUE(waitHeld(kResetPath));
  EXPECT_FALSE(reset->rightButton()->isEnabled());
  // Pressed while the held request runs; the count of three that follows is the blank email, the
  // refused one and the held one, so this press sent nothing.
  reset->rightBarAction();
  server_.release(kResetPath);
  runUntilIdle();
  EXPECT_EQ(server_.receivedCount(kResetPath), 3);
  expectAlert("重置密码电子邮件已发送", "请在与此账户相关的电子邮箱中查看");
  EXPECT_EQ(reset->emailTextField()->text(), "old@example.com");

  server_.script(kResetPath, Fault::httpStatus(503));
  ui_.tap(*reset->rightButton());
  // An HTTP failure shows a generic message and enables the button again for another try.
  expectAlert("提示", "请求失败,重新再试");
  EXPECT_TRUE(reset->rightButton()->isEnabled());
  EXPECT_FALSE(UserManager::sharedInstance().isLogin());
}

}  // namespace
}  // namespace accounttest
