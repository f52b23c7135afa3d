// A plain HTTP client of the development service for its own tests, and the usual fixture: a
// service in-process with fast password hashing.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

#include "server/dev_server.h"

namespace servertest {

using nlohmann::json;

// A request's SHA-1 style password digest (any 40 hex characters will do for the service).
inline const std::string kDigest = "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8";

class ServiceClient {
 public:
  explicit ServiceClient(const devserver::DevServer& server);

  // POSTs the form to an API path; the raw result.
  httplib::Result post(const std::string& path, const devserver::Form& form);
  // POSTs and parses the envelope; fails the test when the reply is not a 200 JSON envelope.
  json call(const std::string& path, const devserver::Form& form);

  httplib::Client& http() { return client_; }

 private:
  httplib::Client client_;
};

// The QQ side's authorisation request of the application, with the RFC 7636 example verifier's challenge.
inline const std::string kQQVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
devserver::Form qqAuthorizationRequest(const std::string& state = "s1");

// A user's way through the QQ side: the decision on the authorisation page, then the code's exchange.
struct QQGrant {
  std::string accessToken, openId;
};
// The Location of the decision's redirect; empty (and a test failure) when it did not redirect.
std::string qqDecide(ServiceClient& client, const std::string& qq, const std::string& nickname,
                     const std::string& decision = "allow", const devserver::Form& request = qqAuthorizationRequest());
QQGrant qqGrant(ServiceClient& client, const std::string& qq, const std::string& nickname = "");

class ServiceTest : public ::testing::Test {
 public:
  // Options with cheap password hashing, for tests.
  static devserver::Options fastOptions();

 protected:
  ServiceTest();

  // Registers the address and answers the account's response_data.
  json registerUser(const std::string& email);
  // The session id of a freshly registered account.
  std::string sessionOf(const std::string& email) { return registerUser(email)["session_id"]; }

  devserver::DevServer server_;
  ServiceClient client_;
};

// The fields of a complete "/memo/add_memo" request.
devserver::Form noteForm(const std::string& session, const std::string& nativeMemoId, const std::string& title);
// The fields of a complete "/memo_set/create" request.
devserver::Form setForm(const std::string& session, const std::string& nativeSetId, const std::string& name);

}  // namespace servertest
