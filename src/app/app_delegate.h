// The application delegate: the launch steps, the life-cycle events, the first screen and the switches
// of the window's root as the user logs in and out, the upload-token refresh, and the hand-offs of
// opened URLs and notifications to their clients. Main thread only.
//
// The screens it shows come from AppScreens, so that the delegate does not depend on every screen's
// folder (and tests can give plain controllers). The root is always replaced, never pushed: each
// "Notification_Login_Succ" makes a new home screen, each "Notification_Login_Out" and the entering of
// the launch intro a new start screen, each inside a new navigation controller. A login also starts an
// upload pass, which sends what this phone still holds unsent for the account.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/services/push_client.h"
#include "platform/services/qq_login_client.h"
#include "platform/services/reachability.h"
#include "platform/store/store.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

struct AppScreens {
  using Make = std::function<std::shared_ptr<ui::ViewController>()>;
  // The intro pages with their cover and background image names; `enter` runs when the user enters.
  using MakeIntro = std::function<std::shared_ptr<ui::ViewController>(
      const std::vector<std::string>& covers, const std::vector<std::string>& backgrounds, std::function<void()> enter)>;

  Make home;
  Make start;
  MakeIntro intro;
  // Work done ahead at the end of the launch so that screens open at once later (none: nothing).
  std::function<void()> prepare;
};

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
 public:
  // The analytics key of the application, and its version as reported at launch.
  static constexpr const char* kAnalyticsAppKey = "5f3c2a9e8b7d6c1a0e4f3b2d";
  static constexpr const char* kShortVersion = "1.0.0";
  // Remote notification types asked for at launch: badge, sound, alert and newsstand.
  static constexpr unsigned kRemoteNotificationTypes = 15;

  explicit AppDelegate(AppScreens screens);

  // The launch, in order: observers; the probe host's monitor (cellular counts as not reachable);
  // the window; analytics; the bar look; the store; the base URL; push registration and the launch
  // options; the first screen (logged-in user: home; "donGuide": start; else the intro pages over a
  // window without root); the window made key; the screens' work ahead (AppScreens::prepare). Answers true.
  bool application_didFinishLaunchingWithOptions(const nlohmann::json& launchOptions);

  void applicationDidEnterBackground();      // badge 0
  // updateQiniu_token, badge 0, local notifications cancelled, then
  // foundation::kApplicationWillEnterForegroundNotification (the home screen reloads its list).
  void applicationWillEnterForeground();
  void applicationWillResignActive() {}
  void applicationDidBecomeActive() {}
  void applicationWillTerminate();           // announces termination, then closes the store

  // Opened URLs go to the QQ login client that is authorising; true when it took the URL.
  bool application_openURL(const std::string& url);

  // Push hand-offs. The device token is a secret: it is passed on, never logged.
  void application_didRegisterForRemoteNotificationsWithDeviceToken(const std::string& deviceToken);
  void application_didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
  void application_didReceiveRemoteNotification(const nlohmann::json& userInfo);
  // With a logged-in user, an alert "通知" with the payload's "aps" "alert" (a text, or the "body" text
  // of an alert dictionary; no alert without one) and the button "好的"; then `completion(0)`.
  void application_didReceiveRemoteNotification_fetchCompletionHandler(const nlohmann::json& userInfo,
                                                                        const std::function<void(int)>& completion);
  void application_didReceiveLocalNotification(const services::LocalNotification& notification);

  // Refreshes the upload token when a user is logged in and the internet is reachable. The token is
  // written to the user who was logged in when the request started, and dropped when that user has
  // logged out meanwhile.
  void updateQiniu_token();

  // The store's file was found unusable (store::setDamageHandler): the alert that says what happened
  // and what the next login does (showStoreDamageAlert). When the store has closed meanwhile (damage
  // met while running) a new empty store is set up first and "Notification_Login_Out" is posted.
  void storeDamaged(const store::DamageReport& report);

  // The probe monitor's change: starts an upload pass when reachable and a user is logged in.
  void reachabilityChanged(const foundation::Notification& notification);

  // The intro's enter action: fades the intro to 0.3 over 0.2 s, then shows the start screen.
  void onLaunchIntroEnter();

  const std::shared_ptr<ui::Window>& window() const { return window_; }
  const std::shared_ptr<ui::ViewController>& introductionView() const { return introductionView_; }
  const std::shared_ptr<services::Reachability>& probe() const { return probe_; }

  // The probe host: the API endpoint's host.
  static std::string probeHost();

 private:
  void login_succ();
  void uploadAction();
  void loginOut();
  void showRoot(const AppScreens::Make& make);

  AppScreens screens_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::ViewController> introductionView_;
  std::shared_ptr<services::Reachability> probe_;
  std::vector<foundation::ObserverToken> observers_;
};
