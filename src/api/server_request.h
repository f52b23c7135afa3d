// The base of every request class: one class per server call, each declaring its path and its own
// form fields; the session rule lives here.
//
// Session rule: a request of SessionRule::AtCreation asks, when it is created, whether a user is
// logged in and has a session id; if so that id is its sessionID() and goes out as "session_id".
// SessionRule::WhenBuilt asks the same each time its fields are built; SessionRule::Never never sends
// one. A request made while nobody is logged in carries no "session_id".
//
// Requests may be created and started on any thread; a request that reads a record must be started on
// the thread of that record's context (its fields are built inside start()).
#pragma once

#include <optional>
#include <string>

#include "platform/net/request.h"

namespace api {

// The current user's session id, when a user is logged in and has a non-empty one. On the main
// thread it is UserManager's answer; on other threads it is read through a private store context.
std::optional<std::string> currentSessionId();
// The current user's education phase, read the same way; none when nobody is logged in.
std::optional<std::string> currentEducationPhase();

// Signed decimal text of the 32-bit value of `value` (the server's integer fields are 32-bit).
std::string int32Text(int64_t value);

}  // namespace api

class ServerRequest : public net::Request {
 public:
  enum class SessionRule { AtCreation, WhenBuilt, Never };

  // The session id taken at creation (SessionRule::AtCreation only); none otherwise.
  const std::optional<std::string>& sessionID() const { return sessionID_; }

  // "session_id" (when the rule gives one) followed by the class's own fields.
  net::FormFields formFields() const final;

 protected:
  explicit ServerRequest(SessionRule rule = SessionRule::AtCreation);
  // The fields of the call besides "session_id", in the order the class declares them.
  virtual net::FormFields fields() const = 0;

 private:
  SessionRule rule_;
  std::optional<std::string> sessionID_;
};
