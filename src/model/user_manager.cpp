/*
 * Answers questions about the current user by querying the main context at each call for the first
 * User with isLogin true. The getters share one helper that takes a member pointer. logOut clears
 * the flag on every logged-in record, saves, then deletes all Subject and Tag rows and saves
 * again.
 */
#include "model/user_manager.h"

#include "model/subject.h"
#include "model/tag.h"
#include "model/user.h"
#include "platform/store/store.h"

namespace {

constexpr const char* kLoggedIn = "isLogin == %@";

std::optional<std::string> currentUser(store::Text User::*attribute) {
  auto user = store::mainContext().findFirst<User>(kLoggedIn, {true});
  // With nobody logged in, every getter answers nullopt.
  if (!user) return std::nullopt;
  return (*user).*attribute;
}

}  // namespace

UserManager& UserManager::sharedInstance() {
  static UserManager instance;
  return instance;
}

bool UserManager::isLogin() const { return store::mainContext().findFirst<User>(kLoggedIn, {true}) != nullptr; }

std::optional<std::string> UserManager::getUser_id() const { return currentUser(&User::user_id); }
std::optional<std::string> UserManager::getUser_sessionID() const { return currentUser(&User::session_id); }
std::optional<std::string> UserManager::getUser_phase() const { return currentUser(&User::education_phase); }
std::optional<std::string> UserManager::getqiniu_token() const { return currentUser(&User::upload_token); }
std::optional<std::string> UserManager::getUser_nickName() const { return currentUser(&User::nickname); }
std::optional<std::string> UserManager::getUser_photo() const { return currentUser(&User::photo); }

void UserManager::logOut() {
  auto& context = store::mainContext();
  // Every logged-in record, so that no getter answers afterwards even if an earlier fault left two.
  for (const auto& user : context.findAll<User>(kLoggedIn, {true})) user->isLogin = false;
  context.saveIntoParent();
  // The empty predicate matches every row, whatever user it came from.
  context.deleteAll<Subject>("", {});
  context.deleteAll<Tag>("", {});
  context.saveIntoParent();
}
