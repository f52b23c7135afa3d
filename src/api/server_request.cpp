#include "api/server_request.h"

#include <cstdint>

#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store.h"

namespace api {
namespace {

// UserManager answers on the main thread only (it reads the main context); elsewhere the current user
// (the first User with isLogin YES) is read through a context of the calling thread.
std::optional<std::string> currentUserText(std::optional<std::string> (UserManager::*getter)() const,
                                           store::Text User::*attribute) {
  std::optional<std::string> value;
  if (foundation::RunLoop::isMainThread()) {
    value = (UserManager::sharedInstance().*getter)();
  } else if (auto user = store::newContext()->findFirst<User>("isLogin == %@", {true})) {
    value = (*user).*attribute;
  }
  if (value && value->empty()) value.reset();
  return value;
}

}  // namespace

std::optional<std::string> currentSessionId() {
  return currentUserText(&UserManager::getUser_sessionID, &User::session_id);
}

std::optional<std::string> currentEducationPhase() {
  return currentUserText(&UserManager::getUser_phase, &User::education_phase);
}

std::string int32Text(int64_t value) { return std::to_string(static_cast<int32_t>(value)); }

}  // namespace api

ServerRequest::ServerRequest(SessionRule rule)
    : rule_(rule), sessionID_(rule == SessionRule::AtCreation ? api::currentSessionId() : std::nullopt) {}

net::FormFields ServerRequest::formFields() const {
  std::optional<std::string> session = rule_ == SessionRule::WhenBuilt ? api::currentSessionId() : sessionID_;
  net::FormFields all;
  if (session) all.emplace_back("session_id", *session);
  for (auto& field : fields()) all.push_back(std::move(field));
  return all;
}
