/*
 * Carries out the launch and the app's life-cycle events, and changes the window's root through
 * `showRoot`. Every callback handed to the notification center, the store, the push client, the
 * intro and animations captures a weak pointer, so an event that arrives after the delegate is
 * gone does nothing. `weak_from_this` is empty unless the delegate is owned by a
 * `std::shared_ptr`; in that case none of these callbacks ever reach it. The notification
 * observers stay registered through the tokens held in `observers_`. `storeDamaged` reuses the
 * log-out path by posting `kLoginOut`.
 */
#include "app/app_delegate.h"

#include <nlohmann/json.hpp>

#include "api/pull_requests.h"
#include "api/server_reply.h"
#include "common/bar_look.h"
#include "common/store_alerts.h"
#include "model/data_model.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/log.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/request.h"
#include "platform/services/analytics.h"
#include "platform/services/application_badge.h"
#include "platform/store/store.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/navigation_controller.h"
#include "sync/upload_manager.h"

namespace {

constexpr const char* kLoginSucceeded = "Notification_Login_Succ";
constexpr const char* kLoginOut = "Notification_Login_Out";
constexpr const char* kNeedUpload = "NeedUpload_Notification";

// The text of an "aps" "alert": a text as is, the "body" text of an alert dictionary; none otherwise.
std::optional<std::string> alertText(const nlohmann::json& userInfo) {
  // A payload that is not an object, or one without a usable alert, gives none. For example,
  // {"aps":{"alert":{"title":"x"}}} has no "body", so it gives none.
  if (!userInfo.is_object()) return std::nullopt;
  auto aps = userInfo.find("aps");
  if (aps == userInfo.end() || !aps->is_object()) return std::nullopt;
  auto alert = aps->find("alert");
  if (alert == aps->end()) return std::nullopt;
  if (alert->is_string()) return alert->get<std::string>();
  if (alert->is_object()) {
    auto body = alert->find("body");
    if (body != alert->end() && body->is_string()) return body->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

AppDelegate::AppDelegate(AppScreens screens) : screens_(std::move(screens)) {}

std::string AppDelegate::probeHost() {
  // "http://host:port/path" -> "host"
  std::string url = net::apiEndpoint();
  if (auto scheme = url.find("://"); scheme != std::string::npos) url.erase(0, scheme + 3);
  url = url.substr(0, url.find('/'));
  // Brackets mark an IPv6 host. "[::1]:80" gives "::1", where cutting at the first ':' would have
  // given the empty text.
  if (!url.empty() && url.front() == '[') return url.substr(1, url.find(']') - 1);
  return url.substr(0, url.find(':'));
}

bool AppDelegate::application_didFinishLaunchingWithOptions(const nlohmann::json& launchOptions) {
  auto& center = foundation::NotificationCenter::defaultCenter();
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // `observe` captures `center` by reference and is used only inside this function. Each handler
  // holds the weak pointer and a member-function pointer.
  auto observe = [&](const char* name, void (AppDelegate::*handler)()) {
    observers_.push_back(center.addObserver(name, [weak, handler](const foundation::Notification&) {
      if (auto self = weak.lock()) ((*self).*handler)();
    }));
  };
  observe(kLoginSucceeded, &AppDelegate::login_succ);
  observe(kNeedUpload, &AppDelegate::uploadAction);
  observe(kLoginOut, &AppDelegate::loginOut);

  probe_ = services::Reachability::forHost(probeHost());
  probe_->setCellularCountsAsReachable(false);
  observers_.push_back(center.addObserver(services::kReachabilityChangedNotification,
                                          [weak](const foundation::Notification& n) {
                                            if (auto self = weak.lock()) self->reachabilityChanged(n);
                                          }));
  // The change observer is already registered before the notifier starts.
  probe_->startNotifier();

  window_ = ui::Window::create();

  auto& analytics = services::Analytics::shared();
  analytics.start(kAnalyticsAppKey, 0);
  analytics.reportAppVersion(kShortVersion);

  applyNavigationBarLook();

  // The damage handler is installed before `setUpDataStore`, so damage found while opening the
  // store at launch also reaches `storeDamaged`.
  store::setDamageHandler([weak](const store::DamageReport& report) {
    if (auto self = weak.lock()) self->storeDamaged(report);
  });
  store::setSaveFailureHandler([](store::SaveFailure failure, const std::string&) { showSaveFailureAlert(failure); });
  setUpDataStore();
  net::setBaseUrl(net::apiEndpoint());

  auto& push = services::PushClient::shared();
  push.setEvents({
      [weak](const std::string& token) {
        if (auto self = weak.lock()) self->application_didRegisterForRemoteNotificationsWithDeviceToken(token);
      },
      [weak](const std::string& error) {
        if (auto self = weak.lock()) self->application_didFailToRegisterForRemoteNotificationsWithError(error);
      },
      [weak](const nlohmann::json& userInfo) {
        // Remote notifications take the fetch path with an empty completion; the `if (completion)`
        // check there skips it.
        if (auto self = weak.lock()) self->application_didReceiveRemoteNotification_fetchCompletionHandler(userInfo, {});
      },
      [weak](const services::LocalNotification& notification) {
        if (auto self = weak.lock()) self->application_didReceiveLocalNotification(notification);
      },
  });
  push.registerForRemoteNotifications(kRemoteNotificationTypes);
  // A non-object value is replaced by an empty object before it is handed on.
  push.handleLaunchOptions(launchOptions.is_object() ? launchOptions : nlohmann::json::object());

  if (UserManager::sharedInstance().isLogin()) {
    showRoot(screens_.home);
  } else if (foundation::UserDefaults::standard().boolForKey("donGuide")) {
    showRoot(screens_.start);
  } else if (screens_.intro) {
    introductionView_ = screens_.intro({"1", "2", "3", "4"}, {"1", "2", "3", "4"}, [weak] {
      if (auto self = weak.lock()) self->onLaunchIntroEnter();
    });
    // The intro is added as a subview sized to the window; it is not set as the root controller.
    introductionView_->view()->setFrame(window_->bounds());
    window_->addSubview(introductionView_->view());
  }
  window_->makeKeyAndVisible();
  if (screens_.prepare) screens_.prepare();
  return true;
}

void AppDelegate::showRoot(const AppScreens::Make& make) {
  // The observers are registered before `window_` is created, so a login or log-out posted in
  // between changes nothing.
  if (!make || !window_) return;
  window_->setRootViewController(ui::NavigationController::create(make()));
}

void AppDelegate::onLaunchIntroEnter() {
  if (!introductionView_) return;
  auto view = introductionView_->view();
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // The completion holds `view` strongly, so the intro is removed even when the delegate is gone;
  // only the screen change depends on the delegate.
  ui::animate(0.2, [view] { view->setAlpha(0.3); }, [weak, view](bool) {
    view->removeFromSuperview();
    auto self = weak.lock();
    if (!self) return;
    self->introductionView_ = nullptr;
    self->showRoot(self->screens_.start);
  });
}

// Changes this phone made for the account before an earlier log-out (or that a failed pass left) are
// kept by the first pull; a pass right after the login sends them.
void AppDelegate::login_succ() {
  showRoot(screens_.home);
  // The login state is checked again before the pass starts.
  if (UserManager::sharedInstance().isLogin()) uploadAction();
}
void AppDelegate::loginOut() { showRoot(screens_.start); }

// Found at launch, the file is already aside and a new empty one in use: the first screen is that of a
// new user. Found later, the store has closed: a new empty file is set up and the user, whose records
// went aside with the file, is taken to the start screen as by a log-out.
void AppDelegate::storeDamaged(const store::DamageReport& report) {
  // At launch the store is open on a new empty file, so only the alert is shown.
  if (!store::isOpen() && !report.keptAs.empty()) {
    setUpDataStore();
    foundation::NotificationCenter::defaultCenter().post(kLoginOut);
  }
  showStoreDamageAlert(report);
}
void AppDelegate::uploadAction() { UploadManager::sharedInstance().startupload(); }

void AppDelegate::reachabilityChanged(const foundation::Notification& notification) {
  // The pointer form of `any_cast` gives null when the object holds another type, instead of
  // throwing.
  const auto* monitor = std::any_cast<std::shared_ptr<services::Reachability>>(&notification.object);
  // The match is by identity, so other monitors, such as the internet monitor made in
  // `updateQiniu_token`, never start a pass.
  if (!monitor || !*monitor || *monitor != probe_) return;  // only the probe monitor starts passes
  if ((*monitor)->isReachable() && UserManager::sharedInstance().isLogin()) uploadAction();
}

void AppDelegate::applicationDidEnterBackground() {
  services::setApplicationIconBadgeNumber(0);
  foundation::NotificationCenter::defaultCenter().post(foundation::kApplicationDidEnterBackgroundNotification);
}

void AppDelegate::applicationWillEnterForeground() {
  updateQiniu_token();
  services::setApplicationIconBadgeNumber(0);
  services::PushClient::shared().cancelAllLocalNotifications();
  foundation::NotificationCenter::defaultCenter().post(foundation::kApplicationWillEnterForegroundNotification);
}

void AppDelegate::applicationWillTerminate() {
  foundation::NotificationCenter::defaultCenter().post(foundation::kApplicationWillTerminateNotification);
  // The store is cleaned up after the announcement, so observers can still use it while handling
  // it.
  store::cleanUp();
}

void AppDelegate::updateQiniu_token() {
  auto internet = services::Reachability::forInternetConnection();
  const auto userId = UserManager::sharedInstance().getUser_id();
  if (!userId || !internet->isReachable()) return;
  auto request = std::make_shared<GettokenRequest>();
  request->start(
      [user = *userId](net::Request& done) {
        auto token = ServerReply::of(done).dataText("upload_token");
        // On a failed reply or a missing token, nothing is written.
        if (!ServerReply::of(done).succeeded() || !token) return;
        store::saveInBackground([user, token = *token](store::Context& context) {
          // Only the user the request was for, and only while still logged in.
          auto record = context.findFirst<User>("user_id == %@ AND isLogin == %@", {user, true});
          if (record) record->upload_token = token;
        });
      },
      [](net::Request&) {});
}

bool AppDelegate::application_openURL(const std::string& url) {
  return services::QQLoginClient::handleOpenURL(url);
}

void AppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(const std::string& deviceToken) {
  foundation::debugLog("Device Token: (received)");  // the token itself is a secret
  services::PushClient::shared().registerDeviceToken(deviceToken);
}

void AppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
  foundation::debugLog("did Fail To Register For Remote Notifications With Error: " + error);
}

void AppDelegate::application_didReceiveRemoteNotification(const nlohmann::json& userInfo) {
  services::PushClient::shared().handleRemoteNotification(userInfo);
  foundation::debugLog(userInfo.dump());
}

void AppDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler(
    const nlohmann::json& userInfo, const std::function<void(int)>& completion) {
  services::PushClient::shared().handleRemoteNotification(userInfo);
  if (UserManager::sharedInstance().isLogin()) {
    // A payload is still handed to the push client when nobody is logged in; only the alert is
    // skipped.
    if (auto text = alertText(userInfo)) ui::Alert::create("通知", *text, std::string("好的"))->show();
  }
  // The completion runs whether or not an alert was shown.
  if (completion) completion(0);
}

void AppDelegate::application_didReceiveLocalNotification(const services::LocalNotification& notification) {
  services::PushClient::shared().showLocalNotificationAtFront(notification);
}
