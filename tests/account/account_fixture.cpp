/*
 * Starts the in-process development service, points the request layer at it, resets the standard
 * user defaults, sets up the store and counts login-succeeded notifications for each test.
 * Teardown drains the main loop and every queue before the store and defaults are cleaned, so work
 * left over from a test cannot reach the next one's state. The helpers prepare accounts by posting
 * forms to the service over plain HTTP, outside the app's request layer.
 */
#include "account_fixture.h"

#include <httplib.h>

#include "account/first_pull.h"
#include "model/data_model.h"
#include "plan/string_sha1.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/request.h"
#include "platform/store/store.h"

namespace accounttest {
namespace {

devserver::Options fastService() {
  devserver::Options options;
  // Every fixture's service is built with this iteration count.
  options.passwordIterations = 1000;
  return options;
}

}  // namespace

AccountTest::AccountTest() : server_(fastService()) {
  server_.start();
  net::setBaseUrl(server_.apiBaseUrl());
  foundation::UserDefaults::resetStandard();
  EXPECT_TRUE(setUpDataStore());
  // The observer captures its own copy of the shared counter, so the count stays valid for as long
  // as the notification center keeps the handler.
  observer_ = foundation::NotificationCenter::defaultCenter().addObserver(
      FirstPull::kLoginSucceededNotification, [count = loginSucceeded_](const auto&) { ++*count; });
}

AccountTest::~AccountTest() {
  // Replies still queued for the main loop, and background steps, must finish first: cleaning the
  // store before them would let late work write into a store that is gone.
  runUntilIdle();
  foundation::dispatch::waitForAllQueues();
  store::cleanUp();
  foundation::UserDefaults::resetStandard();
}

json AccountTest::call(const std::string& path, const Form& form) {
  httplib::Client client(server_.baseUrl());
  httplib::Params params(form.begin(), form.end());
  // Form fields are sent form-encoded to "/api" followed by `path`.
  auto result = client.Post("/api" + path, params);
  EXPECT_TRUE(result) << path;
  if (!result) return json();
  // Parsing without exceptions answers a discarded value for a body that is not JSON, which then
  // fails the caller's EXPECT instead of throwing.
  return json::parse(result->body, nullptr, false);
}

json AccountTest::registerOnService(const std::string& email) {
  // The password goes out as its SHA-1, the same form the registration screen sends.
  auto reply = call("/user/register", {{"username", email}, {"password", sha1("secret")}});
  EXPECT_EQ(reply["response_code"], 10000) << reply.dump();
  return reply["response_data"];
}

void AccountTest::serviceSet(const std::string& session, const std::string& nativeSetId, const std::string& name,
                             const std::string& courseId) {
  // Fixed creation and edit times keep each test's service data the same from run to run.
  auto reply = call("/memo_set/create", {{"session_id", session},
                                         {"set_name", name},
                                         {"create_time", "1773100000"},
                                         {"course_id", courseId},
                                         {"native_set_id", nativeSetId},
                                         {"last_edit_time", "1773100000"}});
  EXPECT_EQ(reply["response_code"], 10000) << reply.dump();
}

void AccountTest::serviceNote(const std::string& session, const std::string& nativeMemoId,
                              const std::string& nativeSetId, const std::string& title, int reviewedTimes) {
  auto reply = call("/memo/add_memo", {{"session_id", session},
                                       {"title", title},
                                       {"content", "<p>answer of " + title + "</p>"},
                                       {"create_time", "1773108000"},
                                       {"native_memo_id", nativeMemoId},
                                       {"native_set_id", nativeSetId},
                                       {"reviewed_times", std::to_string(reviewedTimes)},
                                       {"plan_reviewed_times", "1"},
                                       {"forgotten_times", "2"},
                                       {"plan_update_time", "2026-03-09"},
                                       {"due_time", "2026-03-10"},
                                       {"allow_review", "1"},
                                       {"last_edit_time", "1773108000"}});
  EXPECT_EQ(reply["response_code"], 10000) << reply.dump();
}

}  // namespace accounttest
