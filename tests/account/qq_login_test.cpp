// The QQ login end to end on this machine: the real QQ login client against the development service's
// QQ side, the authorisation page over HTTP, the callback URL handed to the application, the profile,
// "/user/oauth_login", the first pull and the home screen; and what refused, cancelled or forged steps do.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <map>

#include "account/login_vc.h"
#include "account/register_vc.h"
#include "account/start_vc.h"
#include "account_fixture.h"
#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"
#include "platform/services/push_client.h"
#include "platform/services/qq_login_client.h"
#include "platform/services/reachability.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "support/ui_driver.h"

namespace accounttest {
namespace {

using devserver::Fault;
using services::NetworkStatus;

// Empty screen that the fixture's home factory builds, so a test can tell it has reached home by
// casting the top view controller to it.
class HomeScreen final : public ui::ViewController {};

// The query of a URL as fields (no percent-decoding needed for the values these tests read back).
std::map<std::string, std::string> queryOf(const std::string& url) {
  std::map<std::string, std::string> fields;
  httplib::Params params;
  // Only the text after the first '?' is parsed. With no '?', find gives npos and npos + 1 wraps
  // to 0, so the whole string is read as a query.
  httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
  // The params are a multimap and emplace keeps the first value of a repeated name.
  for (auto& [name, value] : params) fields.emplace(name, value);
  return fields;
}

// Each test gets a freshly launched application pointed at the development service held by
// AccountTest, with the browser replaced by a recorder; decideInBrowser then plays the browser's
// part against the service's QQ pages.
class QQLoginTest : public AccountTest {
 protected:
  // Every environment variable and service is set before the delegate is built and launched, so
  // launch already sees the development endpoints, a Wi-Fi connection, the scripted push client
  // and the recording analytics.
  QQLoginTest() {
    ::setenv("VARNELO_API_BASE_URL", server_.apiBaseUrl().c_str(), 1);
    ::setenv("VARNELO_QQ_OPEN_URL", server_.qqOpenPlatformUrl().c_str(), 1);
    network_->setConnection(NetworkStatus::WiFi);
    services::NetworkSource::install(network_);
    services::PushClient::install(std::make_shared<services::ScriptedPushClient>());
    services::Analytics::install(std::make_shared<services::RecordingAnalytics>());
    // Nothing is opened: each URL the application asks to open is appended to opened_, where
    // decideInBrowser picks up the latest.
    services::installBrowserOpener([this](const std::string& url) { opened_.push_back(url); });
    foundation::UserDefaults::standard().setBool("donGuide", true);
    AppScreens screens = applicationScreens();
    // Only the home factory is replaced, so every other screen is the application's own.
    screens.home = [] { return std::make_shared<HomeScreen>(); };
    delegate_ = std::make_shared<AppDelegate>(screens);
    delegate_->application_didFinishLaunchingWithOptions(nlohmann::json::object());
    ui_ = std::make_unique<testsupport::UiDriver>(delegate_->window());
    // Draining the run loop lets launch finish before the first tap.
    runUntilIdle();
  }
  // The overlay, root screen and delegate go first, and the loop is drained while the services are
  // still installed, so work they leave queued runs against them. Only then are the services
  // cleared, along with the QQ client factory that the forged-token test installs.
  ~QQLoginTest() override {
    ui::ProgressOverlay::dismiss();
    delegate_->window()->setRootViewController(nullptr);
    delegate_.reset();
    runUntilIdle();
    services::installBrowserOpener(nullptr);
    services::installQQLoginClientFactory(nullptr);
    services::NetworkSource::install(nullptr);
    services::PushClient::install(nullptr);
    services::Analytics::install(nullptr);
    ::unsetenv("VARNELO_API_BASE_URL");
    ::unsetenv("VARNELO_QQ_OPEN_URL");
  }

  std::shared_ptr<ui::NavigationController> root() {
    // Null when the root is not a navigation controller.
    return std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
  }
  template <typename Screen>
  std::shared_ptr<Screen> open(const char* link) {
    // A missing link fails the expectation but the test goes on; the one-step advance lets the
    // push settle, and a top screen of another type gives null.
    EXPECT_TRUE(ui_->tapText(link));
    ui_->advance(1);
    return std::dynamic_pointer_cast<Screen>(root()->topViewController());
  }
  // What the user does in the browser: the page for the last opened URL, then the decision; answers
  // the callback URL the QQ side redirects to.
  std::string decideInBrowser(const std::string& decision, const std::string& qq = "12345678",
                              const std::string& nickname = "小明") {
    // Guards opened_.back(), which must not be called on an empty vector.
    EXPECT_FALSE(opened_.empty());
    if (opened_.empty()) return {};
    const std::string url = opened_.back();
    EXPECT_TRUE(url.starts_with(server_.qqOpenPlatformUrl() + "/authorize?")) << url;
    // The request path is the URL with baseUrl().size() characters cut from its front, so the
    // opened URL must begin with the service's base URL.
    httplib::Client browser(server_.baseUrl());
    auto page = browser.Get(url.substr(server_.baseUrl().size()));
    EXPECT_TRUE(page && page->status == 200 && page->body.find("授权并登录") != std::string::npos);
    // The decision form resends every query field of the authorisation URL, such as client_id and
    // state, with qq, nickname and decision added or overwritten.
    auto form = queryOf(url);
    form["qq"] = qq;
    form["nickname"] = nickname;
    form["decision"] = decision;
    auto decided = browser.Post("/qq/authorize", httplib::Params(form.begin(), form.end()));
    // The callback URL comes from the Location header of the 302; with no reply at all the result
    // is empty.
    EXPECT_TRUE(decided && decided->status == 302);
    return decided ? decided->get_header_value("Location") : std::string();
  }
  std::string overlayText() {
    auto overlay = ui::ProgressOverlay::current();
    // Empty when no overlay is showing.
    return overlay ? overlay->status() : "";
  }

  std::shared_ptr<services::ManualNetworkSource> network_ = std::make_shared<services::ManualNetworkSource>();
  std::shared_ptr<AppDelegate> delegate_;
  std::unique_ptr<testsupport::UiDriver> ui_;
  // Every URL the application asked to open, oldest first; its size counts the authorisations
  // started.
  std::vector<std::string> opened_;
};

TEST_F(QQLoginTest, FromTheAuthorisationPageThroughTheCallbackToTheHomeScreen) {
  auto login = open<LoginVC>("已有账号？点此登录");
  ASSERT_TRUE(login);
  ui_->tap(*login->qqButton());
  // One tap opens exactly one authorisation URL, whose query must name the app id, the app's
  // callback scheme, the scopes and an S256 code challenge.
  ASSERT_EQ(opened_.size(), 1u);
  const auto asked = queryOf(opened_.back());
  EXPECT_EQ(asked.at("client_id"), AccountFormVC::kQQAppId);
  EXPECT_EQ(asked.at("redirect_uri"), "tencent101474621://qzapp/oauth");
  EXPECT_TRUE(asked.at("scope").starts_with("get_user_info,get_simple_userinfo,add_album"));
  EXPECT_EQ(asked.at("code_challenge_method"), "S256");

  const std::string callback = decideInBrowser("allow");
  // Callbacks with a foreign state, or with the right query under another scheme and host, are
  // refused before the real one is handed over.
  EXPECT_FALSE(delegate_->application_openURL("tencent101474621://qzapp/oauth?code=x&state=forged"))
      << "a callback with another state is not this authorisation's";
  EXPECT_FALSE(delegate_->application_openURL("https://example.com/?" + callback.substr(callback.find('?') + 1)));
  // Held, the login request stays unanswered until release, so the overlay, the disabled button
  // and the refusal of a repeated callback can be seen mid-request.
  server_.script("/user/oauth_login", Fault::hold());
  ASSERT_TRUE(delegate_->application_openURL(callback));
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([this] { return server_.heldCount("/user/oauth_login") == 1; }));
  EXPECT_EQ(overlayText(), "登录ing...");
  EXPECT_FALSE(login->qqButton()->isEnabled());
  EXPECT_FALSE(delegate_->application_openURL(callback)) << "a callback is taken once";
  server_.release("/user/oauth_login");
  runUntilIdle();

  // The last form sent carries the nickname typed in the browser and platform 1.
  const auto sent = server_.received("/user/oauth_login").back();
  EXPECT_EQ(sent.at("name"), "小明");
  EXPECT_EQ(sent.at("platform"), "1");
  EXPECT_EQ(loginSucceeded(), 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<HomeScreen>(root()->topViewController()));
  // The stored logged-in user must have the id the service maps the sent open_id to, the QQ
  // nickname, an avatar URL on the QQ side and an upload token.
  auto user = store::mainContext().findFirst<User>("isLogin == %@", {true});
  ASSERT_TRUE(user);
  EXPECT_EQ(user->user_id, server_.userIdForOpenId(sent.at("open_id")));
  EXPECT_EQ(user->nickname, "小明");
  EXPECT_TRUE(user->photo.value_or("").starts_with(server_.qqOpenPlatformUrl() + "/avatar/"));
  EXPECT_TRUE(user->upload_token.has_value());
}

TEST_F(QQLoginTest, ACancelledOrFailedAuthorisationSendsNothingAndTheNextTapStartsAfresh) {
  auto registration = open<RegisterVC>("注册");
  ASSERT_TRUE(registration);
  ui_->tap(*registration->qqButton());
  // A denied callback is still taken by the application, but it starts nothing.
  ASSERT_TRUE(delegate_->application_openURL(decideInBrowser("deny")));
  runUntilIdle();
  // The second tap must start a new authorisation with its own state rather than reuse the first.
  ui_->tap(*registration->qqButton());
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_NE(queryOf(opened_[0]).at("state"), queryOf(opened_[1]).at("state"));
  // With the code exchange refused, the flow stops before the profile and login calls. The QQ step
  // is left unfinished and the button enabled.
  server_.script("/qq/token", Fault::httpStatus(400, R"({"error":"invalid_grant"})"));
  ASSERT_TRUE(delegate_->application_openURL(decideInBrowser("allow")));
  runUntilIdle();
  EXPECT_EQ(server_.receivedCount("/qq/user/get_user_info"), 0);
  EXPECT_EQ(server_.receivedCount("/user/oauth_login"), 0);
  EXPECT_FALSE(registration->qqLoginFinish());
  EXPECT_TRUE(registration->qqButton()->isEnabled());
  EXPECT_FALSE(UserManager::sharedInstance().isLogin());
}

TEST_F(QQLoginTest, ARefusedQQLoginIsSentAgainWithoutANewAuthorisation) {
  auto registration = open<RegisterVC>("注册");
  ui_->tap(*registration->qqButton());
  server_.script("/user/oauth_login", Fault::hold());
  ASSERT_TRUE(delegate_->application_openURL(decideInBrowser("allow")));
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([this] { return server_.heldCount("/user/oauth_login") == 1; }));
  // Unlike the login screen in the first test, the registration screen shows no overlay while the
  // QQ request is held.
  EXPECT_EQ(overlayText(), "") << "the registration screen shows no overlay for the QQ request";
  server_.release("/user/oauth_login");
  runUntilIdle();
  EXPECT_EQ(loginSucceeded(), 1);
  ui_->advance(ui::ProgressOverlay::kResultDuration);  // the success overlay takes every touch until it goes

  // A second account: its first QQ login is refused, the next tap resends the same request.
  UserManager::sharedInstance().logOut();
  delegate_->window()->setRootViewController(nullptr);
  foundation::NotificationCenter::defaultCenter().post("Notification_Login_Out");
  auto login = open<LoginVC>("已有账号？点此登录");
  ASSERT_TRUE(login);
  ui_->tap(*login->qqButton());
  // Scripted after the tap but before the callback, the refusal meets the next /user/oauth_login.
  // The service's message becomes the overlay text, while the QQ step counts as finished.
  server_.script("/user/oauth_login", Fault::replyCode(10009, "服务器忙"));
  ASSERT_TRUE(delegate_->application_openURL(decideInBrowser("allow", "87654321", "小红")));
  runUntilIdle();
  EXPECT_EQ(overlayText(), "服务器忙");
  EXPECT_TRUE(login->qqLoginFinish());
  // Counted before the retry, so any new authorisation would show as a larger size.
  const size_t authorisations = opened_.size();
  ui_->advance(ui::ProgressOverlay::kResultDuration);  // the result overlay takes every touch until it goes
  ui_->tap(*login->qqButton());
  EXPECT_EQ(opened_.size(), authorisations) << "no new authorisation";
  // Three forms are expected: the first account's, the refused one and the retry, which must equal
  // the refused form.
  const auto forms = server_.received("/user/oauth_login");
  ASSERT_EQ(forms.size(), 3u);
  EXPECT_EQ(forms[1], forms[2]);
  EXPECT_EQ(loginSucceeded(), 2);
}

// A client that reports whatever token and profile the test gives it.
class ForgingClient final : public services::QQLoginClient {
 public:
  ForgingClient(services::QQLoginEvents events, std::string token, std::string openId)
      : events_(std::move(events)), token_(std::move(token)), openId_(std::move(openId)) {}
  // Ignores the scopes and the flag and reports a login on the next run-loop turn, so no browser
  // or callback is involved.
  void authorize(const std::vector<std::string>&, bool) override {
    foundation::RunLoop::main().post([this] { events_.didLogin(); });
  }
  std::string accessToken() const override { return token_; }
  std::string openId() const override { return openId_; }
  // Reports a fixed profile, also on the next turn, so the flow reaches /user/oauth_login with
  // whatever token and open id were given.
  void getUserInfo() override {
    foundation::RunLoop::main().post([this] { events_.didGetUserInfo({{"nickname", "冒名"}, {"figureurl_2", "x"}}); });
  }
  // Claims no URL, so callbacks never reach this client.
  bool handleOpenUrl(const std::string&) override { return false; }

 private:
  services::QQLoginEvents events_;
  std::string token_, openId_;
};

TEST_F(QQLoginTest, AForgedOrForeignTokenIsRefusedByTheServiceAndNobodyIsLoggedIn) {
  // A real grant of one account, to borrow its open id and token.
  auto login = open<LoginVC>("已有账号？点此登录");
  ui_->tap(*login->qqButton());
  const auto callback = decideInBrowser("allow", "11112222", "甲");
  // The refusal keeps this account logged out while its form, with the real open_id and
  // access_token, is recorded for the cases below.
  server_.script("/user/oauth_login", Fault::replyCode(10009, "稍后再试"));
  ASSERT_TRUE(delegate_->application_openURL(callback));
  runUntilIdle();
  const auto real = server_.received("/user/oauth_login").back();

  struct Case {
    const char* name;
    std::string token, openId;
  } cases[] = {{"forged token", "00112233445566778899aabbccddeeff0011223344556677", real.at("open_id")},
               {"a real token for another open id", real.at("access_token"), "0123456789ABCDEF0123456789ABCDEF"}};
  // Each case pairs one real half with one made-up half: a made-up token with the real open id,
  // then the real token with a made-up open id.
  for (const auto& c : cases) {
    // The factory captures c by reference, which holds because cases outlives the loop; each later
    // QQ login builds a ForgingClient with that case's pair.
    services::installQQLoginClientFactory([&c](const std::string&, services::QQLoginEvents events) {
      return std::make_shared<ForgingClient>(std::move(events), c.token, c.openId);
    });
    // The previous case's overlay and screens are cleared, so each case starts from a fresh login
    // screen.
    ui::ProgressOverlay::dismiss();
    root()->popToRootViewController(false);
    auto screen = open<LoginVC>("已有账号？点此登录");
    ui_->tap(*screen->qqButton());
    EXPECT_EQ(overlayText(), "QQ授权已失效,请重新登录") << c.name;
    EXPECT_FALSE(UserManager::sharedInstance().isLogin()) << c.name;
    EXPECT_TRUE(screen->qqButton()->isEnabled()) << c.name;
  }
  // No login succeeds anywhere in this test, the real account's refused one included.
  EXPECT_EQ(loginSucceeded(), 0);
}

}  // namespace
}  // namespace accounttest
