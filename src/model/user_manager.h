// The current user: the first User record whose isLogin is YES.
//
// UserManager keeps nothing in memory: every answer is read from the main context at the moment of the
// call, so a login or log-out written into the store is seen at once. Main thread only.
#pragma once

#include <optional>
#include <string>

class UserManager {
 public:
  // The one instance, created on first use.
  static UserManager& sharedInstance();

  UserManager(const UserManager&) = delete;
  UserManager& operator=(const UserManager&) = delete;

  bool isLogin() const;
  // The current user's attributes; none when nobody is logged in or the attribute is absent.
  std::optional<std::string> getUser_id() const;
  std::optional<std::string> getUser_sessionID() const;
  std::optional<std::string> getUser_phase() const;
  std::optional<std::string> getqiniu_token() const;
  std::optional<std::string> getUser_nickName() const;
  std::optional<std::string> getUser_photo() const;

  // Ends the session: clears isLogin on the current user (when there is one), deletes every Subject and
  // Tag record, and saves. The user's sets, notes and User record stay. Deleting the user's plan rows
  // and announcing the log-out are the caller's part.
  void logOut();

 private:
  UserManager() = default;
};
