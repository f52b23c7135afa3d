// The request classes and the upload client against the development service: the wire forms agree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/http_manager.h"
#include "api/pull_requests.h"
#include "api/server_reply.h"
#include "api/upload_requests.h"
#include "model/data_model.h"
#include "model/user.h"
#include "plan/string_sha1.h"
#include "platform/net/request_chain.h"
#include "platform/net/upload_client.h"
#include "platform/store/store.h"
#include "server/dev_server.h"
#include "support/environment_fixture.h"

namespace {

devserver::Options quickOptions() {
  devserver::Options options;
  options.passwordIterations = 1000;
  return options;
}

class DevServiceTest : public testsupport::AppTest {
 protected:
  // The data store comes before the service starts. Calling setBaseUrl only after HttpManager's
  // first creation keeps requests going to this service and not to the endpoint that creation
  // installs.
  DevServiceTest() : service(quickOptions()) {
    EXPECT_TRUE(setUpDataStore());
    service.start();
    HttpManager::sharedInstance();  // its first creation sets the base URL to the configured endpoint
    net::setBaseUrl(service.apiBaseUrl());
  }
  ~DevServiceTest() override { store::cleanUp(); }

  // Sends `request` and reads its reply; code 0 when the layer reported a failure.
  ServerReply call(const std::shared_ptr<net::Request>& request) {
    // Stays empty if neither callback ran, in which case value_or also gives the code-0 reply.
    std::optional<ServerReply> reply;
    request->start([&](net::Request& r) { reply = ServerReply::of(r); }, [&](net::Request&) { reply = ServerReply(); });
    runUntilIdle();
    return reply.value_or(ServerReply());
  }

  // Action 0 registers and any other action logs in. The same address and the SHA-1 of the same
  // password are sent each time, so a later signIn(1) logs into the account signIn(0) made.
  ServerReply signIn(int action) {
    auto& manager = HttpManager::sharedInstance();
    manager->doAction_withParams(action, {{"username", "li@school.cn"}, {"password", sha1("secret")}});
    return call(manager);
  }

  // Stores the account of a login reply as the logged-in user, as the login screen does.
  static void storeLogin(const ServerReply& reply) {
    // Clearing isLogin on every stored user first leaves only the new one logged in.
    for (const auto& user : store::mainContext().findAll<User>("isLogin == %@", {true})) user->isLogin = false;
    auto user = store::mainContext().create<User>();
    user->user_id = reply.dataText("user_id");
    user->session_id = reply.dataText("session_id");
    user->education_phase = reply.dataText("education_phase");
    user->isLogin = true;
    ASSERT_TRUE(store::mainContext().saveIntoParent());
  }

  devserver::DevServer service;
};

TEST_F(DevServiceTest, RegisteredUserPullsTheAccountAndStoresAnImage) {
  ServerReply registered = signIn(0);
  ASSERT_EQ(registered.response_code(), kResponseSuccess) << registered.response_error_message();
  storeLogin(registered);

  net::RequestChain chain;
  chain.add(std::make_shared<GetMemosetRequest>());
  chain.add(std::make_shared<GetallmemoRequest>());
  chain.add(std::make_shared<GetsubjectsetRequest>());
  chain.add(std::make_shared<GettokenRequest>());
  std::vector<int> codes;
  std::string token;
  chain.start(
      [&](const net::RequestChain::Requests& requests) {
        // The last request in the chain is GettokenRequest, whose reply holds upload_token.
        for (const auto& r : requests) codes.push_back(ServerReply::of(*r).response_code());
        token = ServerReply::of(*requests.back()).dataText("upload_token").value_or("");
      },
      [](net::Request& r) { ADD_FAILURE() << "chain failed at " << r.path(); });
  runUntilIdle();
  EXPECT_EQ(codes, std::vector<int>(4, kResponseSuccess));
  ASSERT_FALSE(token.empty());

  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9};
  int status = -1;
  net::UploadClient(service.uploadUrl()).put(jpeg, "u1/20260310/a.jpg", token, [&](int s) { status = s; });
  runUntilIdle();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(service.object("u1/20260310/a.jpg"), std::string(jpeg.begin(), jpeg.end()));

  // The same bytes under another key with a made-up token must not get a 200.
  int refused = -1;
  net::UploadClient(service.uploadUrl()).put(jpeg, "u1/20260310/b.jpg", "not-a-token", [&](int s) { refused = s; });
  runUntilIdle();
  EXPECT_NE(refused, 200);

  auto set = store::mainContext().create<MemoSet>();
  set->set_name = "生物";
  set->native_set_id = "1773108000";
  set->create_time = "1773108000";
  set->course_id = "7";
  set->last_edit_time = 1773108000;
  EXPECT_EQ(call(std::make_shared<AddMemoSetRequest>(set)).response_code(), kResponseSuccess);
  // The service counts the new set under the registered user's id.
  EXPECT_EQ(service.setCount(*registered.dataText("user_id")), 1);
}

TEST_F(DevServiceTest, LoginOnAnotherPhoneEndsTheOlderSession) {
  ServerReply registered = signIn(0);
  ASSERT_TRUE(registered.succeeded());
  storeLogin(registered);
  // Created before the second login, this request keeps the first session, as request classes take
  // the session when they are made.
  auto olderPhone = std::make_shared<GetMemosetRequest>();  // takes the first session now

  ServerReply secondLogin = signIn(1);
  ASSERT_TRUE(secondLogin.succeeded()) << secondLogin.response_error_message();
  EXPECT_NE(secondLogin.dataText("session_id"), registered.dataText("session_id"));

  // The service answers the older session with kResponseSignedInElsewhere.
  EXPECT_EQ(call(olderPhone).response_code(), kResponseSignedInElsewhere);
}

}  // namespace
