// Storing the account of a successful login, registration or QQ login as the logged-in User record.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

enum class AccountKind { EmailLogin, Registration, QQLogin };

// REQUIRES: main thread. From the "response_data" object of an account reply: finds the User record
// of its "user_id" (an e-mail login reuses only a record whose id has at least 2 characters; the other
// kinds reuse any), or creates one; clears isLogin on every other record, so that at most one User is
// logged in; sets isLogin and the account attributes ("photo" too for a QQ login, from `photo`) and
// saves through to the store. Returns false when `data` is not an object with a non-empty "user_id"
// (nothing is changed then) or when the store could not be written.
bool saveLoggedInUser(const nlohmann::json& data, AccountKind kind, const std::optional<std::string>& photo = {});

// REQUIRES: main thread. Ends the session of `userId` when it is the current user, as a log-out does
// (isLogin cleared, subjects and tags deleted, the user's plan rows deleted). Used when the login of
// that user cannot be completed.
void abandonLogin(const std::string& userId);
