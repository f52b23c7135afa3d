// Storing an account reply as the logged-in user.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/logged_in_user.h"
#include "model/data_model.h"
#include "model/review_plain.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/store/store.h"
#include "support/environment_fixture.h"

namespace {

using nlohmann::json;

class LoggedInUserTest : public testsupport::AppTest {
 protected:
  // Each test gets a fresh data store, and the destructor removes it again.
  LoggedInUserTest() { EXPECT_TRUE(setUpDataStore()); }
  ~LoggedInUserTest() override { store::cleanUp(); }

  // A complete account reply in the shape saveLoggedInUser reads; the session id is "s-" plus the
  // user id.
  static json account(const std::string& userId) {
    return {{"user_id", userId},  {"nickname", "nick"},     {"email", "a@example.com"}, {"phone_mask", ""},
            {"reminder_value", "1"}, {"education_phase", "3"}, {"session_id", "s-" + userId}};
  }
  int64_t users() { return store::mainContext().count<User>(); }
  int64_t loggedIn() { return store::mainContext().count<User>("isLogin == %@", {true}); }
};

TEST_F(LoggedInUserTest, AtMostOneUserIsLoggedInAfterAnyLogin) {
  // An earlier fault may have left two records logged in.
  for (const char* id : {"11", "12"}) {
    auto u = store::mainContext().create<User>();
    u->user_id = id;
    u->isLogin = true;
  }
  ASSERT_TRUE(store::mainContext().saveThrough());
  // All three kinds log in as "13", so each call must clear the two stray login flags and reuse
  // the same record.
  for (auto kind : {AccountKind::EmailLogin, AccountKind::Registration, AccountKind::QQLogin}) {
    ASSERT_TRUE(saveLoggedInUser(account("13"), kind));
    EXPECT_EQ(loggedIn(), 1);
    EXPECT_EQ(UserManager::sharedInstance().getUser_id(), "13");
    EXPECT_EQ(UserManager::sharedInstance().getUser_sessionID(), "s-13");
  }
  // The two stray records plus one record for "13" shared by all three logins.
  EXPECT_EQ(users(), 3);
}

TEST_F(LoggedInUserTest, RecordReuseFollowsTheKindAndTheIdLength) {
  struct Case {
    AccountKind kind;
    const char* userId;
    int64_t usersAfterTwoLogins;
  } cases[] = {
      {AccountKind::EmailLogin, "7", 2},  // a one-character id gets a new record each time
      {AccountKind::EmailLogin, "77", 1},
      {AccountKind::Registration, "7", 1},
      {AccountKind::QQLogin, "7", 1},
  };
  for (const auto& c : cases) {
    // Starts each case from an empty User table.
    store::mainContext().deleteAll<User>("", {});
    ASSERT_TRUE(store::mainContext().saveThrough());
    saveLoggedInUser(account(c.userId), c.kind);
    saveLoggedInUser(account(c.userId), c.kind);
    // With EmailLogin a one-character id adds a second record; a two-character id, Registration or
    // QQLogin reuse the first.
    EXPECT_EQ(users(), c.usersAfterTwoLogins) << c.userId;
    EXPECT_EQ(loggedIn(), 1);
  }
}

TEST_F(LoggedInUserTest, OnlyAQQLoginWritesThePhotoAndAReplyWithoutIdStoresNothing) {
  ASSERT_TRUE(saveLoggedInUser(account("21"), AccountKind::QQLogin, std::string("http://q/p.png")));
  EXPECT_EQ(UserManager::sharedInstance().getUser_photo(), "http://q/p.png");
  // A non-QQ login leaves the stored photo as it was, even when a photo is passed.
  ASSERT_TRUE(saveLoggedInUser(account("21"), AccountKind::EmailLogin, std::string("ignored")));
  EXPECT_EQ(UserManager::sharedInstance().getUser_photo(), "http://q/p.png");
  // Null, an array, an empty user_id and a missing user_id are each refused, and none adds a
  // record.
  for (const json& bad : {json(), json::array(), json{{"user_id", ""}}, json{{"nickname", "x"}}}) {
    EXPECT_FALSE(saveLoggedInUser(bad, AccountKind::Registration)) << bad.dump();
  }
  EXPECT_EQ(users(), 1);
}

TEST_F(LoggedInUserTest, AbandonedLoginEndsOnlyThatUsersSession) {
  ASSERT_TRUE(saveLoggedInUser(account("31"), AccountKind::Registration));
  // Another user's id does not end the current login.
  abandonLogin("32");
  EXPECT_TRUE(UserManager::sharedInstance().isLogin());
  // The plan is not saved, yet abandoning user 31's login still removes it along with the session.
  auto plan = store::mainContext().create<ReviewPlain>();
  plan->user_id = "31";
  abandonLogin("31");
  EXPECT_FALSE(UserManager::sharedInstance().isLogin());
  EXPECT_EQ(store::mainContext().count<ReviewPlain>(), 0);
}

}  // namespace
