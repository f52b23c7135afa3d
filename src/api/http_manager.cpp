/*
 * Keeps the action and fields of the next registration or login call for the shared request to
 * send: path picks the endpoint from the action, and fields returns the kept fields unchanged.
 */
#include "api/http_manager.h"

#include <algorithm>

const std::shared_ptr<HttpManager>& HttpManager::sharedInstance() {
  // Built with new because the constructor is private; the function-local static is initialised
  // once.
  static const std::shared_ptr<HttpManager> instance(new HttpManager());
  return instance;
}

HttpManager::HttpManager() : ServerRequest(SessionRule::Never) { net::setBaseUrl(net::apiEndpoint()); }

void HttpManager::doAction_withParams(int action, net::FormFields params) {
  action_ = action;
  params_ = std::move(params);
  std::optional<std::string> session = api::currentSessionId();
  if (!session) return;
  // Replaces the first "session_id" the caller passed instead of appending a second one.
  auto existing = std::find_if(params_.begin(), params_.end(), [](const auto& f) { return f.first == "session_id"; });
  if (existing != params_.end()) {
    existing->second = *session;
  } else {
    params_.emplace_back("session_id", *session);
  }
}

std::string HttpManager::path() const { return action_ == 0 ? "/user/register" : "/user/login"; }
