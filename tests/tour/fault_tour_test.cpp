// The second tour: the same account's journey while the development service drops replies and lets
// requests time out on a scripted schedule. At the end nothing made on the phone is lost (every set,
// note, review record and photo is on the service and in the store, its flags settled after a clean
// pass) and nothing is duplicated on the service (one record per native id, one account, each image
// stored under its one key).
//
// The interesting faults are the ones the service applied although the phone never heard so: a reply
// dropped after the change, and a request the phone gave up on (its timeout) that the service applies
// afterwards. The phone must send such a change again, and the service must take it again without
// making a second record.
#include "tour.h"

#include <set>

#include "account/login_vc.h"
#include "home/main_page_vc.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/upload_image.h"
#include "platform/net/request.h"
#include "server/fault.h"

namespace {

using namespace std::chrono_literals;
using devserver::Fault;
using tourtest::Tour;

constexpr const char* kRegisterPath = "/user/register";
constexpr const char* kLoginPath = "/user/login";

class FaultTour : public Tour {
 protected:
  // A request the phone gives up on fails after this long; short, so that no step waits for the
  // usual minute.
  static constexpr std::chrono::milliseconds kShortTimeout{800};

  void TearDown() override {
    net::setRequestTimeout(savedTimeout_);
    Tour::TearDown();
  }

  devserver::DevServer& service() { return service_->server(); }

  // ---- The schedule ----

  // The next `count` requests of `path` are applied, and then their connections close before the reply.
  void dropReplies(const std::string& path, int count = 1) { service().script(path, Fault::dropReply().times(count)); }

  // The next request of `path` waits on the service until the phone has given up on it (the request
  // layer's timeout is shortened meanwhile); finishTimedOut() then lets the service apply it.
  void timeOutNext(const std::string& path) {
    service().script(path, Fault::hold());
    net::setRequestTimeout(kShortTimeout);
  }
  // Waits until the held request of `path` has timed out on the phone, restores the usual timeout, lets
  // the service apply the request, and waits until `applied` sees its change on the service.
  void finishTimedOut(const std::string& path, const std::function<bool()>& applied) {
    ASSERT_TRUE(service().waitUntilHeld(path, 1, 20s)) << path << " never reached the service";
    ASSERT_TRUE(waitFor([] { return net::requestsInFlight() == 0 && net::requestsWaiting() == 0; }))
        << "the phone did not give up on " << path;
    net::setRequestTimeout(savedTimeout_);
    service().release(path);
    ASSERT_TRUE(waitFor(applied)) << "the service never applied the held " << path;
  }

  // ---- The screens ----

  // The overlay's message, once it shows `text` (false when it never does).
  bool overlayShows(const std::string& text) {
    return waitFor([&] {
      auto overlay = ui::ProgressOverlay::current();
      return overlay && overlay->status() == text;
    });
  }
  // Lets the overlay's message time out and go.
  void overlayGone() {
    ASSERT_TRUE(waitFor([&] {
      settle();
      return ui::ProgressOverlay::current() == nullptr;
    }));
  }

  // From the intro pages (a leftward swipe on each) to the start screen.
  void passIntroPages() {
    const double w = window().bounds().width(), y = window().bounds().height() / 2;
    for (int page = 0; page < 4 && !top<StartVC>(); ++page) {
      drag({w - 40, y}, {40, y});
      settle();
    }
    ASSERT_TRUE(waitFor([&] { return top<StartVC>() != nullptr; })) << "the intro pages did not enter";
    settle();
  }

  // Types the address and the password into an account screen's two fields.
  void fillAccountForm(const std::string& emailPlaceholder, const std::string& passwordPlaceholder) {
    auto emailField = ui_->findTextInput(emailPlaceholder);
    auto passwordField = ui_->findTextInput(passwordPlaceholder);
    ASSERT_TRUE(emailField && passwordField);
    click(*emailField);
    type(kEmail);
    click(*passwordField);
    type(kPassword);
    settle();
  }

  std::shared_ptr<User> loggedInUser() { return store::mainContext().findFirst<User>("isLogin == %@", {true}); }

  // ---- What the service and the store hold ----

  // Exactly one account for the address, and the phone logged in to it, alone.
  void expectOneAccountLoggedIn() {
    const auto userId = service().userIdForEmail(kEmail);
    ASSERT_TRUE(userId) << "the service has no account for " << kEmail;
    auto user = loggedInUser();
    ASSERT_TRUE(user) << "nobody is logged in";
    EXPECT_EQ(user->user_id, *userId);
    EXPECT_EQ(user->email, kEmail);
    EXPECT_TRUE(user->upload_token.has_value());
    EXPECT_EQ(store::mainContext().count<User>("isLogin == %@", {true}), 1);
  }

  static constexpr const char* kEmail = "fault.tour@example.com";
  static constexpr const char* kPassword = "tour2026";

  const std::chrono::milliseconds savedTimeout_ = net::requestTimeout();
};

TEST_F(FaultTour, ANewAccountWhoseRepliesAreLostEndsLoggedInOnce) {
  passIntroPages();

  // The registration is made, but its reply is lost: the user is told it failed.
  clickText("注册");
  settle();
  auto registration = top<RegisterVC>();
  ASSERT_TRUE(registration);
  fillAccountForm(RegisterVC::kEmailPlaceholder, "密码必须是6-16位,区分大小写");
  dropReplies(kRegisterPath);
  click(*registration->rightButton());
  EXPECT_TRUE(overlayShows("请求失败!"));
  overlayGone();
  picture("registration-reply-lost");
  EXPECT_FALSE(loggedInUser());

  // Trying again is refused: the account exists. The service made it once.
  click(*registration->rightButton());
  EXPECT_TRUE(overlayShows("该邮箱已注册"));
  overlayGone();
  EXPECT_EQ(service().receivedCount(kRegisterPath), 2);
  ASSERT_TRUE(service().userIdForEmail(kEmail));

  // So the user logs in; the login's first reply is lost too, the second gets through.
  click(*registration->leftBarView());
  settle();
  ASSERT_TRUE(waitFor([&] { return top<StartVC>() != nullptr; }));
  clickText("已有账号？点此登录");
  settle();
  auto login = top<LoginVC>();
  ASSERT_TRUE(login);
  fillAccountForm("邮箱", "密码");
  dropReplies(kLoginPath);
  click(*login->loginButton());
  EXPECT_TRUE(overlayShows("请求失败!"));
  overlayGone();
  EXPECT_FALSE(loggedInUser());
  click(*login->loginButton());
  ASSERT_TRUE(waitFor([&] { return top<MainPageVC>() != nullptr; })) << "no home screen after the retry";
  settle();
  picture("logged-in-after-lost-replies");
  expectOneAccountLoggedIn();
  EXPECT_EQ(service().receivedCount(kLoginPath), 2);
}

}  // namespace
