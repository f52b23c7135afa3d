// The application delegate: the first screen, the roots switched by the observers, the intro's exit,
// the token refresh, remote notifications and the reachability-started passes.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "account/logged_in_user.h"
#include "account_fixture.h"
#include "account/qp_introduction_view_controller.h"
#include "account/start_vc.h"
#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "editor/add_memo_vc.h"
#include "home/main_page_vc.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"
#include "platform/services/application_badge.h"
#include "platform/store/store.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/web/scriptable_web_view.h"
#include "support/ui_driver.h"

namespace accounttest {
namespace {

using devserver::Fault;
using services::NetworkStatus;

// A screen that only says what it stands for.
class NamedScreen : public ui::ViewController {
 public:
  explicit NamedScreen(std::string name) : name(std::move(name)) {}
  // Read by rootScreen; the names come from screens(): home, start and intro.
  std::string name;
};

// Uses AccountTest's service, server_. The constructor installs hand-driven network, push and
// analytics doubles before any delegate is made, and the destructor removes them again.
class AppDelegateTest : public AccountTest {
 protected:
  // By default the network is WiFi and the probe host resolves, so the delegate sees a reachable
  // network; tests that need to be offline change the connection later.
  AppDelegateTest() {
    // The launch points the request layer at the API endpoint setting: the service's.
    ::setenv("VARNELO_API_BASE_URL", server_.apiBaseUrl().c_str(), 1);
    network_->setConnection(NetworkStatus::WiFi);
    network_->setResolvable(AppDelegate::probeHost(), true);
    services::NetworkSource::install(network_);
    services::PushClient::install(push_);
    services::Analytics::install(analytics_);
    // The application's screens prepare the note editor's page at launch: a page without a process.
    web::setWebViewMaker([this](const graphics::Rect& frame) {
      // Every page that is asked for is kept in pages_, so a test can count the pages made and
      // drive the page it was given.
      pages_.push_back(web::ScriptableWebView::create(frame));
      return pages_.back();
    });
  }
  // The delegate is dropped and the run loop drained before the doubles are removed, so work the
  // delegate had already scheduled still runs against them.
  ~AppDelegateTest() override {
    delegate_.reset();
    runUntilIdle();
    web::setWebViewMaker({});
    services::NetworkSource::install(nullptr);
    services::PushClient::install(nullptr);
    services::Analytics::install(nullptr);
    ::unsetenv("VARNELO_API_BASE_URL");
  }

  // Screen makers that count each build in made_. The intro maker ignores its two string lists and
  // keeps its enter callback in enter_, so a test can leave the intro itself.
  AppScreens screens() {
    auto named = [this](const char* name) {
      return [this, name] {
        ++made_[name];
        return std::make_shared<NamedScreen>(name);
      };
    };
    return {named("home"), named("start"),
            [this](const std::vector<std::string>&, const std::vector<std::string>&, std::function<void()> enter) {
              enter_ = std::move(enter);
              return std::make_shared<NamedScreen>("intro");
            }};
  }

  // Each call makes a new delegate, so one test can launch again with different stored state;
  // draining the run loop lets posted work settle before the checks.
  void launch() {
    delegate_ = std::make_shared<AppDelegate>(screens());
    ASSERT_TRUE(delegate_->application_didFinishLaunchingWithOptions(nlohmann::json::object()));
    runUntilIdle();
  }

  // The name of the root's top screen; "" without a root.
  std::string rootScreen() {
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
    if (!nav) return "";
    auto top = std::dynamic_pointer_cast<NamedScreen>(nav->topViewController());
    // "?" means there is a top screen, but it is not a NamedScreen.
    return top ? top->name : "?";
  }

  // Registers the email on the service, saves the reply as the logged-in user and returns the
  // reply's user_id.
  std::string login(const std::string& email) {
    auto data = registerOnService(email);
    EXPECT_TRUE(saveLoggedInUser(data, AccountKind::Registration));
    return data["user_id"];
  }

  std::shared_ptr<services::ManualNetworkSource> network_ = std::make_shared<services::ManualNetworkSource>();
  std::shared_ptr<services::ScriptedPushClient> push_ = std::make_shared<services::ScriptedPushClient>();
  std::shared_ptr<services::RecordingAnalytics> analytics_ = std::make_shared<services::RecordingAnalytics>();
  std::shared_ptr<AppDelegate> delegate_;
  std::vector<std::shared_ptr<web::ScriptableWebView>> pages_;
  // How many times each named screen was built, which separates a rebuilt root from one that was
  // kept.
  std::map<std::string, int> made_;
  std::function<void()> enter_;
};

// A logged-in user gets home whatever donGuide says. A logged-out user gets start once donGuide is
// set, and otherwise no root at all with the intro shown instead. Each pass logs out first, and
// the two logged-in cases use different emails, u0 and u1.
TEST_F(AppDelegateTest, LaunchShowsHomeForALoggedInUserElseStartAfterTheGuideElseTheIntro) {
  struct Case {
    bool loggedIn, donGuide;
    const char* root;
  } cases[] = {{true, false, "home"}, {true, true, "home"}, {false, true, "start"}, {false, false, ""}};
  for (const auto& c : cases) {
    UserManager::sharedInstance().logOut();
    if (c.loggedIn) login(std::string("u") + (c.donGuide ? "1" : "0") + "@example.com");
    foundation::UserDefaults::standard().setBool("donGuide", c.donGuide);
    launch();
    EXPECT_EQ(rootScreen(), c.root) << c.loggedIn << c.donGuide;
    // An intro view exists exactly when the case expects no root.
    EXPECT_EQ(delegate_->introductionView() != nullptr, std::string(c.root).empty());
    EXPECT_EQ(ui::Window::keyWindow(), delegate_->window());
  }
  EXPECT_EQ(push_->registeredTypes.back(), 15u);
  EXPECT_TRUE(services::Analytics::shared().isStarted());
}

// Entering sets the intro's alpha to 0.3 at once. At 100 ms the intro is still on the window with
// no root. By 250 ms in total it is removed, the delegate no longer holds it, and start is the
// root.
TEST_F(AppDelegateTest, EnteringTheIntroFadesItThenShowsTheStartScreen) {
  launch();
  auto intro = delegate_->introductionView();
  ASSERT_TRUE(intro);
  ASSERT_EQ(intro->view()->superview(), delegate_->window());
  enter_();
  EXPECT_DOUBLE_EQ(intro->view()->alpha(), 0.3);
  advance(std::chrono::milliseconds(100));
  EXPECT_EQ(rootScreen(), "");
  EXPECT_TRUE(intro->view()->superview());
  advance(std::chrono::milliseconds(150));
  EXPECT_EQ(rootScreen(), "start");
  EXPECT_FALSE(intro->view()->superview());
  EXPECT_FALSE(delegate_->introductionView());
}

// With the application's own screens, the intro shows the cover pictures 1 to 4 and there is no
// root until it is entered. 250 ms after entering, a StartVC is the root's top screen and donGuide
// is set.
TEST_F(AppDelegateTest, TheApplicationsScreensAreTheIntroPagesThenTheStartScreen) {
  delegate_ = std::make_shared<AppDelegate>(applicationScreens());
  ASSERT_TRUE(delegate_->application_didFinishLaunchingWithOptions(nlohmann::json::object()));
  runUntilIdle();
  auto intro = std::dynamic_pointer_cast<QPIntroductionViewController>(delegate_->introductionView());
  ASSERT_TRUE(intro);
  EXPECT_EQ(intro->coverImageNames(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_FALSE(delegate_->window()->rootViewController());
  intro->enter();
  advance(std::chrono::milliseconds(250));
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
  ASSERT_TRUE(nav);
  EXPECT_TRUE(std::dynamic_pointer_cast<StartVC>(nav->topViewController()));
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("donGuide")) << "the start screen records the guide";
}

// Launch makes one page and loads editor.html into it, and the page then reports its fields and
// its DOM as loaded. Tapping home's ripple button must open an editor on that same page, make no
// second page and be ready at once.
TEST_F(AppDelegateTest, TheFirstNoteEditorAfterLaunchOpensOnThePagePreparedAtLaunch) {
  login("editor@example.com");
  delegate_ = std::make_shared<AppDelegate>(applicationScreens());
  ASSERT_TRUE(delegate_->application_didFinishLaunchingWithOptions(nlohmann::json::object()));
  runUntilIdle();
  ASSERT_EQ(pages_.size(), 1u) << "the launch prepares one page";
  const auto page = pages_[0];
  ASSERT_EQ(page->loadedFiles().size(), 1u);
  EXPECT_EQ(page->loadedFiles()[0].filename(), "editor.html");
  // The page reports as it loads, before anyone opens an editor.
  page->injectNavigation("callback-new-field:id=rtq_field_title");
  page->injectNavigation("callback-new-field:id=rtq_field_content");
  page->injectNavigation("callback-dom-loaded:");
  page->finishLoad();

  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
  ASSERT_TRUE(nav);
  auto home = std::dynamic_pointer_cast<MainPageVC>(nav->topViewController());
  ASSERT_TRUE(home);
  testsupport::UiDriver(delegate_->window()).tap(*home->rippleBtn());
  runUntilIdle();
  auto editorNav = std::dynamic_pointer_cast<ui::NavigationController>(home->presentedViewController());
  ASSERT_TRUE(editorNav) << "the add button opens the note editor";
  auto editor = std::dynamic_pointer_cast<AddMemoVC>(editorNav->topViewController());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->editorView()->webView(), page);
  EXPECT_EQ(pages_.size(), 1u) << "no page was made for the editor";
  EXPECT_TRUE(editor->didFinishLoadingEditor()) << "the editor is ready without waiting for a load";
}

// Each login notification builds a new home, even when home is already the root, so made_ reaches
// 2. The root's stack holds one screen, and logging out builds start for the second time since
// launch.
TEST_F(AppDelegateTest, LoginAndLogOutNotificationsReplaceTheRootWithNewScreens) {
  foundation::UserDefaults::standard().setBool("donGuide", true);
  launch();
  auto& center = foundation::NotificationCenter::defaultCenter();
  center.post("Notification_Login_Succ");
  EXPECT_EQ(rootScreen(), "home");
  center.post("Notification_Login_Succ");
  EXPECT_EQ(made_["home"], 2);
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "the root is replaced, never pushed";
  center.post("Notification_Login_Out");
  EXPECT_EQ(rootScreen(), "start");
  EXPECT_EQ(made_["start"], 2);
}

// The token reaches the push client once. The log mentions a device token but must not contain the
// token's first sixteen characters.
TEST_F(AppDelegateTest, TheDeviceTokenReachesThePushClientAndNeverTheLog) {
  foundation::LogCapture log;
  launch();
  push_->deliverDeviceToken("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  runUntilIdle();
  ASSERT_EQ(push_->deviceTokens.size(), 1u);
  EXPECT_TRUE(log.contains("Device Token"));
  EXPECT_FALSE(log.contains("9f86d081884c7d65"));
}

// The completion handler must get 0 for every payload. An alert is expected only for a logged-in
// user with an aps alert that is a string or an object with a body. A title alone, a number, a
// badge only, a non-object aps, a list payload, or no logged-in user shows none.
TEST_F(AppDelegateTest, RemoteNotificationsNeverCrashAndAlwaysComplete) {
  struct Case {
    nlohmann::json userInfo;
    bool loggedIn;
    const char* shown;  // nullptr: no alert
  } cases[] = {
      {{{"aps", {{"alert", "复习时间到"}}}}, true, "复习时间到"},
      {{{"aps", {{"alert", {{"body", "正文"}, {"title", "t"}}}}}}, true, "正文"},
      {{{"aps", {{"alert", {{"title", "t"}}}}}}, true, nullptr},
      {{{"aps", {{"alert", 5}}}}, true, nullptr},
      {{{"aps", {{"badge", 1}}}}, true, nullptr},
      {{{"aps", "text"}}, true, nullptr},
      {nlohmann::json::array(), true, nullptr},
      {{{"aps", {{"alert", "复习时间到"}}}}, false, nullptr},
  };
  foundation::UserDefaults::standard().setBool("donGuide", true);
  launch();
  testsupport::UiDriver ui(delegate_->window());
  int accounts = 0;
  for (const auto& c : cases) {
    UserManager::sharedInstance().logOut();
    // Each logged-in case uses a new account, so no case reuses an email that is already
    // registered.
    if (c.loggedIn) login("n" + std::to_string(++accounts) + "@example.com");
    int completed = -1;
    delegate_->application_didReceiveRemoteNotification_fetchCompletionHandler(c.userInfo,
                                                                                [&](int r) { completed = r; });
    EXPECT_EQ(completed, 0) << c.userInfo.dump();
    auto alert = ui.findOfType<ui::Alert>();
    EXPECT_EQ(alert != nullptr, c.shown != nullptr) << c.userInfo.dump();
    if (alert && c.shown) {
      EXPECT_EQ(alert->title(), "通知");
      EXPECT_EQ(alert->message(), c.shown);
      EXPECT_EQ(alert->buttonTitleAtIndex(0), "好的");
    }
    // Dismissed so that the next case's search cannot find this alert.
    if (alert) alert->dismissWithClickedButtonIndex(0);
  }
  // Every payload reaches the push client, whether or not it showed an alert or a user was logged
  // in.
  EXPECT_EQ(push_->remoteNotifications.size(), std::size(cases));
}

// Coming to the foreground first stores an upload token for the logged-in user. The token is then
// cleared, the request is held at the service, and the account changes while it is out. After
// release, neither the first user nor the second gets the token.
TEST_F(AppDelegateTest, TheRefreshedTokenGoesOnlyToTheUserItWasAskedFor) {
  foundation::UserDefaults::standard().setBool("donGuide", true);
  const auto first = login("t1@example.com");
  launch();
  delegate_->applicationWillEnterForeground();
  runUntilIdle();
  auto& c = store::mainContext();
  EXPECT_FALSE(c.findFirst<User>("user_id == %@", {first})->upload_token.value_or("").empty());

  // Logged out and another account logged in while the request was out.
  c.findFirst<User>("user_id == %@", {first})->upload_token = std::nullopt;
  c.saveThrough();
  server_.script("/memo/upload_token", Fault::hold());
  delegate_->updateQiniu_token();
  // Waits until the service holds exactly one token request, so that the logout happens while that
  // request is still out.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([this] { return server_.heldCount("/memo/upload_token") == 1; }));
  UserManager::sharedInstance().logOut();
  const auto second = login("t2@example.com");
  server_.release("/memo/upload_token");
  runUntilIdle();
  EXPECT_FALSE(c.findFirst<User>("user_id == %@", {first})->upload_token.has_value());
  EXPECT_FALSE(c.findFirst<User>("user_id == %@", {second})->upload_token.has_value());

  // Offline: nothing is asked.
  network_->setConnection(NetworkStatus::NotReachable);
  // Lets the change of connection reach the delegate before the requests are counted.
  runUntilIdle();
  const int asked = server_.receivedCount("/memo/upload_token");
  // A badge is set so the check can see that coming to the foreground resets it to 0 even with no
  // network.
  services::setApplicationIconBadgeNumber(3);
  delegate_->applicationWillEnterForeground();
  runUntilIdle();
  EXPECT_EQ(server_.receivedCount("/memo/upload_token"), asked);
  EXPECT_EQ(services::applicationIconBadgeNumber(), 0);
}

// A set saved while offline must not reach /memo_set/create while the connection is cellular, but
// must reach it once the connection becomes WiFi.
TEST_F(AppDelegateTest, TheProbeStartsAPassOverWiFiButNotOverCellular) {
  network_->setConnection(NetworkStatus::NotReachable);
  const auto user = login("r@example.com");
  auto set = store::mainContext().create<MemoSet>();
  set->native_set_id = "1773100000";
  set->user_id = user;
  set->set_name = "s";
  store::mainContext().saveThrough();
  launch();
  network_->setConnection(NetworkStatus::Cellular);
  runUntilIdle();
  EXPECT_EQ(server_.receivedCount("/memo_set/create"), 0);
  network_->setConnection(NetworkStatus::WiFi);
  // The pass runs asynchronously, so the run loop keeps going until the create request has
  // arrived.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([this] { return server_.receivedCount("/memo_set/create") > 0; }));
}

}  // namespace
}  // namespace accounttest
