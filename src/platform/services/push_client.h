// The push-notification client and the phone's notification hand-offs it stands for.
//
// The application registers for remote notifications and gets a device token back, hands the client
// the launch options, the token and every remote notification, and gives it local notifications to show
// while in the foreground. Arriving notifications reach the application through PushEvents, always on
// the main run loop, never from inside the call that caused them. Main thread only.
//
// A remote notification is the JSON object the push service sends; it always holds an "aps" object
// (with "alert", "badge", "sound" as the service fills them) beside keys of the application's own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"

namespace foundation {
class UserDefaults;
}

namespace services {

// Remote notification types, a bit mask (badge | sound | alert | newsstand is 15).
enum RemoteNotificationType : unsigned {
  kRemoteNotificationBadge = 1,
  kRemoteNotificationSound = 2,
  kRemoteNotificationAlert = 4,
  kRemoteNotificationNewsstand = 8,
};

struct LocalNotification {
  foundation::TimePoint fireDate;
  std::string alertBody;
  std::map<std::string, std::string> userInfo;
};

// What the application answers; an empty member is not answered.
struct PushEvents {
  std::function<void(const std::string& deviceToken)> didRegisterForRemoteNotifications;
  std::function<void(const std::string& error)> didFailToRegisterForRemoteNotifications;
  std::function<void(const nlohmann::json& userInfo)> didReceiveRemoteNotification;
  std::function<void(const LocalNotification& notification)> didReceiveLocalNotification;
};

// The key of the launch options that holds the remote notification the application was launched with.
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "remoteNotification";

class PushClient {
 public:
  virtual ~PushClient() = default;

  // The client of the process: the installed one, else a DevicePushClient on the standard user defaults.
  static PushClient& shared();
  static void install(std::shared_ptr<PushClient> client);

  void setEvents(PushEvents events) { events_ = std::move(events); }

  // Calls of the application to the client.
  // Asks for a device token; it arrives through didRegisterForRemoteNotifications.
  virtual void registerForRemoteNotifications(unsigned types) = 0;
  // The launch options: a JSON object, possibly with kLaunchOptionsRemoteNotificationKey.
  virtual void handleLaunchOptions(const nlohmann::json& launchOptions) = 0;
  virtual void registerDeviceToken(const std::string& deviceToken) = 0;
  virtual void handleRemoteNotification(const nlohmann::json& userInfo) = 0;
  virtual void showLocalNotificationAtFront(const LocalNotification& notification) = 0;

  // The phone's local notifications: each is delivered through didReceiveLocalNotification when its
  // fire date has come (at once for a date in the past), unless cancelled first.
  virtual void scheduleLocalNotification(LocalNotification notification) = 0;
  virtual void cancelAllLocalNotifications() = 0;
  virtual std::vector<LocalNotification> scheduledLocalNotifications() const = 0;

  // The "--notify JSON" hand-off of a launch: a JSON object with an "aps" object is delivered as a remote
  // notification (true); anything else (not JSON, not an object, no "aps" object) is refused with a debug
  // line and delivers nothing (false).
  bool handOverNotifyArgument(std::string_view json);

 protected:
  const PushEvents& events() const { return events_; }
  // Posts the delivery of a remote notification to the main run loop.
  void deliverRemoteNotification(const nlohmann::json& userInfo);

 private:
  PushEvents events_;
};

// The stand-in of the real client: the device token is 32 random bytes in hex, made once and kept in the
// user defaults ("PushDeviceToken"); local notifications are timers of the main run loop; a local
// notification shown at the front is an alert over the window. Tokens are never logged.
class DevicePushClient final : public PushClient {
 public:
  // Keeps the token in the standard user defaults of the moment of each use (the process-wide client:
  // a reset of the standard defaults never leaves it holding the ones that were replaced).
  DevicePushClient();
  // Keeps the token in `defaults`. REQUIRES: `defaults` outlives the client.
  explicit DevicePushClient(foundation::UserDefaults& defaults);
  ~DevicePushClient() override;

  void registerForRemoteNotifications(unsigned types) override;
  void handleLaunchOptions(const nlohmann::json& launchOptions) override;
  void registerDeviceToken(const std::string& deviceToken) override;
  void handleRemoteNotification(const nlohmann::json& userInfo) override;
  void showLocalNotificationAtFront(const LocalNotification& notification) override;
  void scheduleLocalNotification(LocalNotification notification) override;
  void cancelAllLocalNotifications() override;
  std::vector<LocalNotification> scheduledLocalNotifications() const override;

  // The token registered with the client's service, empty before.
  const std::string& registeredDeviceToken() const { return registeredToken_; }

 private:
  struct Scheduled {
    uint64_t id;
    LocalNotification notification;
    foundation::TimerHandle timer;
  };
  void fire(uint64_t id);

  foundation::UserDefaults& defaults() const;

  foundation::UserDefaults* defaults_ = nullptr;  // none: the standard ones
  std::string registeredToken_;
  std::vector<Scheduled> scheduled_;
  uint64_t nextId_ = 1;
};

// A client for tests: records every call of the application and lets the test deliver what the phone
// would (a token, a failed registration, a local notification). Local notifications are only listed.
class ScriptedPushClient final : public PushClient {
 public:
  void registerForRemoteNotifications(unsigned types) override { registeredTypes.push_back(types); }
  void handleLaunchOptions(const nlohmann::json& launchOptions) override;
  void registerDeviceToken(const std::string& deviceToken) override { deviceTokens.push_back(deviceToken); }
  void handleRemoteNotification(const nlohmann::json& userInfo) override;
  void showLocalNotificationAtFront(const LocalNotification& notification) override {
    shownAtFront.push_back(notification);
  }
  void scheduleLocalNotification(LocalNotification notification) override {
    scheduled.push_back(std::move(notification));
  }
  void cancelAllLocalNotifications() override { scheduled.clear(); }
  std::vector<LocalNotification> scheduledLocalNotifications() const override { return scheduled; }

  // Deliveries, each posted to the main run loop.
  void deliverDeviceToken(std::string token);
  void failRegistration(std::string error);
  void deliverRemote(const nlohmann::json& userInfo) { deliverRemoteNotification(userInfo); }
  void deliverLocal(LocalNotification notification);

  std::vector<unsigned> registeredTypes;
  std::vector<std::string> launchOptions;        // compact JSON texts
  std::vector<std::string> deviceTokens;
  std::vector<std::string> remoteNotifications;  // compact JSON texts
  std::vector<LocalNotification> shownAtFront;
  std::vector<LocalNotification> scheduled;
};

}  // namespace services
