// The forced log-out: its alert, and what a tap of "确定" does to the store and the session.
#include "common/forced_logout.h"

#include <gtest/gtest.h>

#include "model/data_model.h"
#include "model/review_plain.h"
#include "model/subject.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/store/store.h"
#include "platform/ui/alert.h"
#include "support/ui_driver.h"

namespace {

// Each test starts on a fresh data store, counts every post of Notification_Login_Out, and cleans
// the store up again in the destructor.
class ForcedLogoutTest : public testsupport::UiTest {
 protected:
  ForcedLogoutTest() {
    EXPECT_TRUE(setUpDataStore());
    // The counter lets a test tell one announcement of the log-out from two.
    token_ = foundation::NotificationCenter::defaultCenter().addObserver(
        "Notification_Login_Out", [this](const foundation::Notification&) { ++logoutPosts_; });
  }
  ~ForcedLogoutTest() override { store::cleanUp(); }

  store::Context& main() { return store::mainContext(); }

  void addUser(const char* id, bool loggedIn) {
    auto user = main().create<User>();
    user->user_id = id;
    user->session_id = std::string("s-") + id;
    user->isLogin = loggedIn;
    main().saveIntoParent();
  }
  void addPlanRow(const char* userId, const char* subject) {
    auto row = main().create<ReviewPlain>();
    row->user_id = userId;
    row->name = subject;
    row->maxCount = 30;
    main().saveIntoParent();
  }
  // Matches user_id exactly, so an empty id counts the rows that have no owner.
  int64_t planRowsOf(const char* userId) { return main().count<ReviewPlain>("user_id == %@", {userId}); }

  int logoutPosts_ = 0;
  foundation::ObserverToken token_;
};

TEST_F(ForcedLogoutTest, AlertShowsTheTextsWithOnlyTheConfirmButton) {
  showForcedLogoutAlert();
  auto alert = ui().findOfType<ui::Alert>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "帐号在别的手机登录,您被强制退出!");
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
}

TEST_F(ForcedLogoutTest, ConfirmDeletesOnlyTheCurrentUsersPlanRowsLogsOutAndPostsOnce) {
  addUser("other", false);
  addUser("me", true);
  addPlanRow("me", "语文");
  addPlanRow("me", "数学");
  addPlanRow("other", "语文");
  addPlanRow("", "语文");  // a row without an owner is nobody's plan
  // Subjects carry no owner here; the confirm is expected to delete every subject row along with
  // the plan rows.
  main().create<Subject>()->name = "语文";
  main().saveIntoParent();

  showForcedLogoutAlert();
  ASSERT_TRUE(ui().tapText("确定"));

  // Only "me" was logged in, so both of its rows go, while the row of "other" and the ownerless
  // row stay.
  EXPECT_EQ(planRowsOf("me"), 0);
  EXPECT_EQ(planRowsOf("other"), 1);
  EXPECT_EQ(planRowsOf(""), 1);
  EXPECT_FALSE(UserManager::sharedInstance().isLogin());
  EXPECT_EQ(main().count<Subject>(), 0);
  EXPECT_EQ(logoutPosts_, 1);
  EXPECT_EQ(ui().findOfType<ui::Alert>(), nullptr);
}

TEST_F(ForcedLogoutTest, EachAlertOfOnePassRunsTheRoutineOncePerTap) {
  addUser("me", true);
  addPlanRow("me", "语文");
  addUser("next", false);
  addPlanRow("next", "语文");
  showForcedLogoutAlert();
  // Two alerts are stacked; each tap on "确定" dismisses one of them and runs the confirm routine
  // once.
  showForcedLogoutAlert();

  ASSERT_TRUE(ui().tapText("确定"));
  EXPECT_EQ(logoutPosts_, 1);
  EXPECT_EQ(planRowsOf("me"), 0);

  // The second tap finds nobody logged in: it deletes nothing more and announces the log-out again.
  ASSERT_TRUE(ui().tapText("确定"));
  EXPECT_EQ(logoutPosts_, 2);
  EXPECT_EQ(planRowsOf("next"), 1);
}

TEST_F(ForcedLogoutTest, AnyOtherIndexDoesNothing) {
  addUser("me", true);
  addPlanRow("me", "语文");
  // Index 1 is not the confirm button's index; the login state, the rows and the post count stay
  // as they were.
  onForcedLogoutConfirm(1);
  EXPECT_TRUE(UserManager::sharedInstance().isLogin());
  EXPECT_EQ(planRowsOf("me"), 1);
  EXPECT_EQ(logoutPosts_, 0);
}

}  // namespace
