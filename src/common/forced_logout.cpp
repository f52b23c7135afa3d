#include "common/forced_logout.h"

#include "common/alert_blcok.h"
#include "model/review_plain.h"
#include "model/user_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/store/store.h"

void showForcedLogoutAlert() {
  AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
      "提示", "帐号在别的手机登录,您被强制退出!", "确定", std::nullopt, onForcedLogoutConfirm)
      ->show();
}

void onForcedLogoutConfirm(int buttonIndex) {
  if (buttonIndex != 0) return;
  auto& users = UserManager::sharedInstance();
  // Without a current user there are no rows of "the user" to delete; an absent id must not be used as
  // a value, or the predicate would match rows that have no owner.
  if (auto userId = users.getUser_id()) {
    store::mainContext().deleteAll<ReviewPlain>("user_id == %@", {*userId});
  }
  users.logOut();
  foundation::NotificationCenter::defaultCenter().post("Notification_Login_Out");
}
