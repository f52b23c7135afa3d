/*
 * Wraps an HTTP client bound to an in-process development server so tests can post forms and check
 * the JSON envelope, and walks the QQ authorisation-code flow with PKCE. It builds canned request
 * forms for set and note creation. ServiceTest's constructor starts the server before the client
 * is built from it, so every test begins with a running service. call() rejects any reply that is
 * not an envelope with all three response fields. qqGrant() first posts a decision and then
 * exchanges the code from the redirect for a token.
 */
#include "service_client.h"

namespace servertest {

ServiceClient::ServiceClient(const devserver::DevServer& server) : client_(server.baseUrl()) {
  // Both timeouts are in seconds: 5 to connect and 30 for a reply.
  client_.set_connection_timeout(5);
  client_.set_read_timeout(30);
}

httplib::Result ServiceClient::post(const std::string& path, const devserver::Form& form) {
  httplib::Params params(form.begin(), form.end());
  // Only API calls get the "/api" prefix; the QQ helpers post to "/qq/..." paths through http()
  // directly.
  return client_.Post("/api" + path, params);
}

json ServiceClient::call(const std::string& path, const devserver::Form& form) {
  auto result = post(path, form);
  if (!result) {
    ADD_FAILURE() << path << ": no reply (" << httplib::to_string(result.error()) << ")";
    // An empty object lets the caller carry on; its own checks on response_code or response_data
    // then fail too.
    return json::object();
  }
  EXPECT_EQ(result->status, 200) << path;
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << path;
  // With exceptions turned off, a malformed body becomes a discarded value instead of throwing, so
  // it is reported below as "not an envelope".
  json reply = json::parse(result->body, nullptr, false);
  if (reply.is_discarded() || !reply.contains("response_code") || !reply.contains("response_data") ||
      !reply.contains("response_error_message")) {
    ADD_FAILURE() << path << ": not an envelope: " << result->body;
    return json::object();
  }
  return reply;
}

devserver::Form qqAuthorizationRequest(const std::string& state) {
  return {{"response_type", "code"},
          {"client_id", "101474621"},
          {"redirect_uri", "tencent101474621://qzapp/oauth"},
          {"scope", "get_user_info"},
          {"state", state},
          {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
          {"code_challenge_method", "S256"}};
}

std::string qqDecide(ServiceClient& client, const std::string& qq, const std::string& nickname,
                     const std::string& decision, const devserver::Form& request) {
  // Copies the request so the default request form stays unchanged across calls.
  devserver::Form form = request;
  form["qq"] = qq;
  form["nickname"] = nickname;
  form["decision"] = decision;
  httplib::Params params(form.begin(), form.end());
  auto result = client.http().Post("/qq/authorize", params);
  // Anything but a 302, including no reply at all, counts as a failure.
  if (!result || result->status != 302) {
    ADD_FAILURE() << "the decision did not redirect: " << (result ? result->body : "no reply");
    return {};
  }
  return result->get_header_value("Location");
}

QQGrant qqGrant(ServiceClient& client, const std::string& qq, const std::string& nickname) {
  const std::string location = qqDecide(client, qq, nickname);
  const auto at = location.find("code=");
  if (at == std::string::npos) return {};
  // Takes the text between "code=" and the next '&', or the end when there is none, since npos
  // minus the offset is huge. For "x?code=ab&state=s1": at = 2, the code starts at 7, '&' is at 9,
  // and the length is 9 - 2 - 5 = 2, giving "ab".
  const std::string code = location.substr(at + 5, location.find('&', at) - at - 5);
  httplib::Params params{{"grant_type", "authorization_code"},
                         {"client_id", "101474621"},
                         {"code", code},
                         {"redirect_uri", "tencent101474621://qzapp/oauth"},
                         {"code_verifier", kQQVerifier}};
  auto result = client.http().Post("/qq/token", params);
  if (!result || result->status != 200) {
    ADD_FAILURE() << "no token: " << (result ? result->body : "no reply");
    return {};
  }
  const json reply = json::parse(result->body);
  // value() falls back to "" when a field is missing.
  return {reply.value("access_token", ""), reply.value("openid", "")};
}

// The comma operator starts server_ before client_ reads its base URL; server_ is declared first,
// so it is already constructed.
ServiceTest::ServiceTest() : server_(fastOptions()), client_((server_.start(), server_)) {}

// Static, so the mem-initializer can call it before server_ exists.
devserver::Options ServiceTest::fastOptions() {
  devserver::Options options;
  options.passwordIterations = 1000;
  return options;
}

json ServiceTest::registerUser(const std::string& email) {
  json reply = client_.call("/user/register", {{"username", email}, {"password", kDigest}});
  EXPECT_EQ(reply["response_code"], devserver::kOk) << reply.dump();
  // After a failed call() this indexes an empty object and yields null.
  return reply["response_data"];
}

devserver::Form noteForm(const std::string& session, const std::string& nativeMemoId, const std::string& title) {
  return {{"session_id", session},       {"title", title},
          {"content", "<p>answer</p>"}, {"create_time", "1773108000"},
          {"native_memo_id", nativeMemoId}, {"native_set_id", "1773100000"},
          {"reviewed_times", "0"},       {"plan_reviewed_times", "0"},
          {"forgotten_times", "0"},      {"plan_update_time", "2026-03-10"},
          {"due_time", "2026-03-11"},    {"allow_review", "1"},
          {"last_edit_time", "1773108000"}};
}

devserver::Form setForm(const std::string& session, const std::string& nativeSetId, const std::string& name) {
  return {{"session_id", session},       {"set_name", name},          {"create_time", "1773100000"},
          {"course_id", "16"},           {"native_set_id", nativeSetId}, {"last_edit_time", "1773100000"}};
}

}  // namespace servertest
