// The tour: a new user's first steps through the whole application. Each step checks the store and the
// service, not only the screen.
#include "tour.h"

#include "account/register_vc.h"
#include "account/start_vc.h"
#include "model/review_plain.h"
#include "model/user.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/store.h"

namespace {

using namespace std::chrono_literals;
using tourtest::Tour;

TEST_F(Tour, FromTheIntroPagesToANewAccount) {
  const std::string email = "tour@example.com", password = "tour2026";
  devserver::DevServer& service = service_->server();

  // The intro pages: a leftward swipe on each, the last one enters the start screen.
  picture("intro");
  const double w = window().bounds().width(), y = window().bounds().height() / 2;
  for (int page = 0; page < 4 && !top<StartVC>(); ++page) {
    drag({w - 40, y}, {40, y});
    settle();
  }
  ASSERT_TRUE(waitFor([&] { return top<StartVC>() != nullptr; })) << "the intro pages did not enter";
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("donGuide"));
  settle();
  picture("start");

  // Registration: the address and the password typed, then the bar's button.
  clickText("注册");
  settle();
  auto registration = top<RegisterVC>();
  ASSERT_TRUE(registration);
  picture("register");
  auto emailField = ui_->findTextInput(RegisterVC::kEmailPlaceholder);
  auto passwordField = ui_->findTextInput("密码必须是6-16位,区分大小写");
  ASSERT_TRUE(emailField && passwordField);
  click(*emailField);
  type(email);
  click(*passwordField);
  type(password);
  settle();
  picture("register-filled");
  click(*registration->rightButton());
  ASSERT_TRUE(waitFor([&] { return store::mainContext().findFirst<User>("isLogin == %@", {true}) != nullptr; }))
      << "no logged-in user after registering";
  settle();
  picture("registered");

  // The store holds the account the service made, with its plan and upload token.
  auto user = store::mainContext().findFirst<User>("isLogin == %@", {true});
  const auto userId = service.userIdForEmail(email);
  ASSERT_TRUE(userId) << "the service has no account for " << email;
  EXPECT_EQ(user->email, email);
  EXPECT_EQ(user->user_id, *userId);
  EXPECT_TRUE(user->upload_token.has_value());
  EXPECT_GT(store::mainContext().count<ReviewPlain>(), 0);
  EXPECT_EQ(service.receivedCount("/user/register"), 1);
}

}  // namespace
