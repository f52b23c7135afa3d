/*
 * Writes an account reply into the User records and undoes a login. saveLoggedInUser picks or
 * creates the record and copies every attribute listed in kAccountAttributes onto it. abandonLogin
 * works only for the current user. Both work on the main store context.
 */
#include "account/logged_in_user.h"

#include <nlohmann/json.hpp>

#include "account/reply_values.h"
#include "model/review_plain.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/store/store.h"

namespace {

// The attributes every account reply fills, each from the key of the same name.
constexpr std::pair<const char*, store::Text User::*> kAccountAttributes[] = {
    {"user_id", &User::user_id},
    {"nickname", &User::nickname},
    {"email", &User::email},
    {"phone_mask", &User::phone_mask},
    {"reminder_value", &User::reminder_value},
    {"education_phase", &User::education_phase},
    {"session_id", &User::session_id},
};

}  // namespace

bool saveLoggedInUser(const nlohmann::json& data, AccountKind kind, const std::optional<std::string>& photo) {
  const auto userId = account::itemText(data, "user_id");
  if (!userId || userId->empty()) return false;
  auto& context = store::mainContext();
  auto user = context.findFirstByAttribute<User>("user_id", *userId);
  // An e-mail login keeps a new record for a one-character id, as it always has.
  if (user && kind == AccountKind::EmailLogin && userId->size() < 2) user = nullptr;
  if (!user) user = context.create<User>();
  // This runs after the record is chosen, so the chosen one is skipped and stays the only
  // logged-in User.
  for (const auto& other : context.findAll<User>("isLogin == %@", {true})) {
    if (other != user) other->isLogin = false;
  }
  user->isLogin = true;
  // Every listed attribute is assigned, so a key missing from the reply sets that attribute to
  // none rather than keeping its old value.
  for (const auto& [key, attribute] : kAccountAttributes) (*user).*attribute = account::itemText(data, key);
  if (kind == AccountKind::QQLogin) user->photo = photo;
  return context.saveThrough();
}

void abandonLogin(const std::string& userId) {
  auto& users = UserManager::sharedInstance();
  // A pull that ends after its user logged out or another user logged in leaves the current
  // session alone.
  if (users.getUser_id() != userId) return;
  // The user's ReviewPlain rows are deleted before logOut, while the id still names the current
  // user.
  store::mainContext().deleteAll<ReviewPlain>("user_id == %@", {userId});
  users.logOut();
}
