/*
 * Implements the push clients. The device client keeps one random 64-character hex token in the
 * user defaults and runs local notifications as main-run-loop timers. The scripted client records
 * each application call and posts the deliveries a test asks for. Every event except a local
 * notification firing goes through postCall, so it runs later on the main run loop, not inside the
 * call that caused it. Local notifications sit in scheduled_ under increasing ids; a firing timer
 * finds its entry by id, removes it and delivers it.
 */
#include "platform/services/push_client.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/installable.h"
#include "platform/ui/alert.h"

namespace services {
namespace {

// The user-defaults key under which the device token persists across launches.
constexpr const char* kDeviceTokenKey = "PushDeviceToken";

// Draws 32 values from std::random_device and keeps the low byte of each, written as two lowercase
// hex digits with the high nibble first, giving 64 characters; a byte of 0xa7 becomes "a7".
std::string randomToken() {
  std::random_device device;  // the kernel's random source
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) {
    const unsigned byte = device() & 0xffu;
    token += kHex[byte >> 4];
    token += kHex[byte & 0xfu];
  }
  return token;
}

// Does nothing for an empty callback; otherwise it copies the callback and every argument into the
// task, so a later setEvents cannot change a delivery already posted.
template <typename Callback, typename... Args>
void postCall(const Callback& callback, Args... args) {
  if (!callback) return;
  foundation::RunLoop::main().post([callback, args...] { callback(args...); });
}

}  // namespace

PushClient& PushClient::shared() {
  return Installable<PushClient>::get(
      [] { return std::make_shared<DevicePushClient>(); });
}

void PushClient::install(std::shared_ptr<PushClient> client) { Installable<PushClient>::install(std::move(client)); }

// Parsing without exceptions turns text that is not JSON into a discarded value instead of
// throwing; true only means a delivery was posted, and the event itself runs later.
bool PushClient::handOverNotifyArgument(std::string_view json) {
  nlohmann::json payload = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded() || !payload.is_object()) {
    foundation::debugLog("push: the --notify payload is not a JSON object; ignored");
    return false;
  }
  // An "aps" that is a string or an array is refused like a missing one.
  auto aps = payload.find("aps");
  if (aps == payload.end() || !aps->is_object()) {
    foundation::debugLog("push: the --notify payload has no \"aps\" object; ignored");
    return false;
  }
  deliverRemoteNotification(payload);
  return true;
}

void PushClient::deliverRemoteNotification(const nlohmann::json& userInfo) {
  postCall(events_.didReceiveRemoteNotification, userInfo);
}

DevicePushClient::DevicePushClient() = default;

DevicePushClient::DevicePushClient(foundation::UserDefaults& defaults) : defaults_(&defaults) {}

foundation::UserDefaults& DevicePushClient::defaults() const {
  return defaults_ ? *defaults_ : foundation::UserDefaults::standard();
}

DevicePushClient::~DevicePushClient() {
  for (Scheduled& s : scheduled_) s.timer->cancel();
}

void DevicePushClient::registerForRemoteNotifications(unsigned types) {
  // Only the low four bits are known types, so a mask of 0, or of 16 alone, fails; the failure is
  // posted like a success would be.
  if ((types & 15u) == 0) {
    postCall(events().didFailToRegisterForRemoteNotifications, std::string("no notification type asked for"));
    return;
  }
  foundation::UserDefaults& store = defaults();
  // A missing key reads as the empty string; any stored value that is not exactly 64 characters,
  // that one included, is replaced by a fresh token, while a 64-character one is reused.
  std::string token = store.stringForKey(kDeviceTokenKey).value_or("");
  if (token.size() != 64) {
    token = randomToken();
    store.setString(kDeviceTokenKey, token);
    store.synchronize();
  }
  postCall(events().didRegisterForRemoteNotifications, token);
}

void DevicePushClient::handleLaunchOptions(const nlohmann::json& launchOptions) {
  if (launchOptions.is_object() && launchOptions.contains(kLaunchOptionsRemoteNotificationKey)) {
    foundation::debugLog("push: launched by a remote notification");
  }
}

// Only kept for registeredDeviceToken(); the debug line leaves the token out.
void DevicePushClient::registerDeviceToken(const std::string& deviceToken) {
  registeredToken_ = deviceToken;
  foundation::debugLog("push: device registered");
}

void DevicePushClient::handleRemoteNotification(const nlohmann::json& userInfo) {
  (void)userInfo;
  // Logs only; the payload is neither stored nor passed to the application.
  foundation::debugLog("push: remote notification received");
}

void DevicePushClient::showLocalNotificationAtFront(const LocalNotification& notification) {
  // The title and the button text are fixed; only alertBody comes from the notification.
  ui::Alert::create("墨岚", notification.alertBody, std::string("好的"))->show();
}

void DevicePushClient::scheduleLocalNotification(LocalNotification notification) {
  // Ids start at 1 and only grow, so each timer finds its own entry even after others were
  // removed.
  const uint64_t id = nextId_++;
  // A fire date 5 s in the past gives -5 s, which is clamped to zero, so the timer is due at once.
  const auto delay = std::max(foundation::Duration::zero(),
                              notification.fireDate - foundation::Clock::current().now());
  // The timer is cancelled by the destructor, so `this` outlives every firing.
  auto timer = foundation::RunLoop::main().postAfter(delay, [this, id] { fire(id); });
  // The handle is kept so cancelAllLocalNotifications and the destructor can stop the timer.
  scheduled_.push_back(Scheduled{id, std::move(notification), std::move(timer)});
}

void DevicePushClient::fire(uint64_t id) {
  auto it = std::find_if(scheduled_.begin(), scheduled_.end(), [id](const Scheduled& s) { return s.id == id; });
  // An id with no entry is ignored.
  if (it == scheduled_.end()) return;
  // Moved out before erase destroys it; the entry leaves the list before the event runs, so
  // scheduledLocalNotifications() no longer lists it during the callback.
  LocalNotification notification = std::move(it->notification);
  scheduled_.erase(it);
  // Called directly rather than posted, because fire itself already runs from a main-run-loop
  // timer.
  if (events().didReceiveLocalNotification) events().didReceiveLocalNotification(notification);
}

void DevicePushClient::cancelAllLocalNotifications() {
  // Timers are stopped as well as forgotten; a late fire() would find no entry and do nothing.
  for (Scheduled& s : scheduled_) s.timer->cancel();
  scheduled_.clear();
}

std::vector<LocalNotification> DevicePushClient::scheduledLocalNotifications() const {
  std::vector<LocalNotification> list;
  // Copies, in scheduling order.
  for (const Scheduled& s : scheduled_) list.push_back(s.notification);
  return list;
}

void ScriptedPushClient::handleLaunchOptions(const nlohmann::json& launchOptions) {
  // Stored as compact JSON text, from dump() with no indent.
  this->launchOptions.push_back(launchOptions.dump());
}

void ScriptedPushClient::handleRemoteNotification(const nlohmann::json& userInfo) {
  remoteNotifications.push_back(userInfo.dump());
}

void ScriptedPushClient::deliverDeviceToken(std::string token) {
  postCall(events().didRegisterForRemoteNotifications, std::move(token));
}

void ScriptedPushClient::failRegistration(std::string error) {
  postCall(events().didFailToRegisterForRemoteNotifications, std::move(error));
}

void ScriptedPushClient::deliverLocal(LocalNotification notification) {
  postCall(events().didReceiveLocalNotification, std::move(notification));
}

}  // namespace services
