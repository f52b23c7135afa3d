// A login on another phone ends this phone's session: the next pass's reply carries 10003, the forced
// log-out alert appears, and "确定" ends the session here.
#include <gtest/gtest.h>

#include <httplib.h>

#include "model/review_plain.h"
#include "plan/string_sha1.h"
#include "model/user_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/store/store.h"
#include "platform/ui/alert.h"
#include "support/ui_driver.h"
#include "sync_fixture.h"

namespace synctest {
namespace {

class ForcedLogoutPassTest : public SyncTest {
 protected:
  ForcedLogoutPassTest() : window_(ui::Window::create()), ui_(window_) {
    window_->makeKeyAndVisible();
    manager_->setForcedLogoutHandler(nullptr);  // the application's own alert
    token_ = foundation::NotificationCenter::defaultCenter().addObserver(
        "Notification_Login_Out", [this](const foundation::Notification&) { ++logoutPosts_; });
  }
  ~ForcedLogoutPassTest() override {
    for (const auto& layer : window_->subviews()) {
      for (const auto& v : std::vector<ui::ViewPtr>(layer->subviews())) v->removeFromSuperview();
    }
  }

  // The same account signs in on another phone: the service ends this phone's session.
  void signInElsewhere() {
    httplib::Client client(server_.baseUrl());
    auto reply = client.Post("/api/user/login", httplib::Params{{"username", "first@example.com"}, {"password", sha1("secret")}});
    ASSERT_TRUE(reply);
    ASSERT_NE(reply->body.find("\"response_code\":10000"), std::string::npos) << reply->body;
  }

  std::shared_ptr<ui::Window> window_;
  testsupport::UiDriver ui_;
  foundation::ObserverToken token_;
  int logoutPosts_ = 0;
};

TEST_F(ForcedLogoutPassTest, SetCreatedAfterALoginElsewhereShowsTheAlertAndConfirmLogsOut) {
  auto plan = store::mainContext().create<ReviewPlain>();
  plan->user_id = account_.user_id;
  plan->name = "语文";
  save();
  newSet("1700000000", "唐诗");
  signInElsewhere();

  pass();

  auto alert = ui_.findOfType<ui::Alert>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "帐号在别的手机登录,您被强制退出!");
  EXPECT_TRUE(UserManager::sharedInstance().isLogin());  // nothing happens before the tap
  EXPECT_FALSE(set("1700000000")->isupload);

  ASSERT_TRUE(ui_.tapText("确定"));
  EXPECT_FALSE(UserManager::sharedInstance().isLogin());
  EXPECT_EQ(store::mainContext().count<ReviewPlain>("user_id == %@", {account_.user_id}), 0);
  EXPECT_EQ(logoutPosts_, 1);
  EXPECT_FALSE(set("1700000000")->isupload);  // still pending for the next login
}

}  // namespace
}  // namespace synctest
