// The current user: read from the store at each call; log-out.
#include <gtest/gtest.h>

#include "model/memo.h"
#include "model/memo_set.h"
#include "model/review_plain.h"
#include "model/subject.h"
#include "model/tag.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "model_fixture.h"

namespace {

class UserManagerTest : public ModelTest {
 protected:
  UserManager& users() { return UserManager::sharedInstance(); }

  // A login stored the way the login reply does it, in a context of its own.
  void storeLogin(const char* id) {
    // The login is written through its own context and saved with saveThrough, so the main context
    // never creates the User. Tests use this to show that UserManager reads the store anew at each
    // call.
    auto context = store::newContext();
    auto user = context->create<User>();
    user->user_id = id;
    user->session_id = std::string("session-") + id;
    user->education_phase = "3";
    user->upload_token = "token";
    user->nickname = "nick";
    user->isLogin = true;
    ASSERT_TRUE(context->saveThrough());
  }
};

TEST_F(UserManagerTest, NobodyLoggedInAnswersNone) {
  // A User row whose isLogin was never set counts as nobody logged in, and every getter gives
  // nullopt.
  auto user = main().create<User>();
  user->user_id = "former";  // a local account that is not logged in
  main().saveIntoParent();
  EXPECT_FALSE(users().isLogin());
  EXPECT_EQ(users().getUser_id(), std::nullopt);
  EXPECT_EQ(users().getUser_sessionID(), std::nullopt);
  EXPECT_EQ(users().getqiniu_token(), std::nullopt);
}

TEST_F(UserManagerTest, LoginStoredElsewhereIsSeenByTheNextCall) {
  // Checked before and after storeLogin, so a cached answer from the first call would make the
  // second check fail.
  EXPECT_FALSE(users().isLogin());
  storeLogin("u1");
  EXPECT_TRUE(users().isLogin());
  EXPECT_EQ(users().getUser_id(), std::optional<std::string>("u1"));
  EXPECT_EQ(users().getUser_sessionID(), std::optional<std::string>("session-u1"));
  EXPECT_EQ(users().getUser_phase(), std::optional<std::string>("3"));
  EXPECT_EQ(users().getqiniu_token(), std::optional<std::string>("token"));
  EXPECT_EQ(users().getUser_nickName(), std::optional<std::string>("nick"));
  EXPECT_EQ(users().getUser_photo(), std::nullopt);  // never written
}

TEST_F(UserManagerTest, LogOutKeepsTheUsersDataAndDeletesSubjectsAndTags) {
  storeLogin("u1");
  auto set = main().create<MemoSet>();
  set->user_id = "u1";
  auto memo = main().create<Memo>();
  memo->user_id = "u1";
  main().create<ReviewPlain>()->user_id = "u1";
  for (int i = 0; i < 3; ++i) main().create<Subject>()->name = "subject";
  main().create<Tag>()->tagid = 5;
  ASSERT_TRUE(main().saveIntoParent());

  // logOut marks the user as not logged in, deletes every Subject and Tag, and keeps the user's
  // sets and notes.
  users().logOut();

  EXPECT_FALSE(users().isLogin());
  EXPECT_EQ(users().getUser_id(), std::nullopt);
  EXPECT_EQ(users().getUser_sessionID(), std::nullopt);
  auto fresh = store::newContext();
  EXPECT_EQ(fresh->count<Subject>(), 0);
  EXPECT_EQ(fresh->count<Tag>(), 0);
  EXPECT_EQ(fresh->count<MemoSet>("user_id == %@", {"u1"}), 1);
  EXPECT_EQ(fresh->count<Memo>("user_id == %@", {"u1"}), 1);
  EXPECT_EQ(fresh->count<ReviewPlain>("user_id == %@", {"u1"}), 1);  // the caller's part
  EXPECT_EQ(fresh->count<User>("user_id == %@ AND isLogin == %@", {"u1", false}), 1);

  // Logging out again, with nobody logged in, still clears subjects.
  main().create<Subject>();
  ASSERT_TRUE(main().saveIntoParent());
  users().logOut();
  EXPECT_EQ(store::newContext()->count<Subject>(), 0);
}

}  // namespace
