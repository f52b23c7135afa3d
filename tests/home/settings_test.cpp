// The settings, feedback and about screens: what the settings show, the reminder flag, the about and
// intro pages, and against the in-process development service: sync reporting the pass's real outcome,
// log-out keeping unsent changes for the user's next login, and feedback sent once.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "account/first_pull.h"
#include "account/logged_in_user.h"
#include "account_fixture.h"
#include "account/start_vc.h"
#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "home/about_us.h"
#include "home/contractus_vc.h"
#include "home/setting_vc.h"
#include "home_fixture.h"
#include "model/memo.h"
#include "model/review_plain.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "plan/review_manager.h"
#include "plan/string_sha1.h"
#include "plan/time_uitls.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"
#include "platform/services/analytics.h"
#include "platform/services/push_client.h"
#include "platform/services/remote_image.h"
#include "platform/store/store.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/toast.h"
#include "support/note_fixture.h"

namespace hometest {
namespace {

using devserver::Fault;
using graphics::Point;
using graphics::Rect;

// Goes home, opens the menu and taps settings, then waits 0.5 s for the push; if something else
// ends up on top, the expectation fails and null is returned.
std::shared_ptr<SettingVC> openSettings(HomeScreenEnvironment& env) {
  auto home = env.showHome();
  env.ui().tap(*home->moreButton());
  env.ui().tap(*home->settingItem());
  env.ui().advance(0.5);
  auto settings = std::dynamic_pointer_cast<SettingVC>(env.topScreen());
  EXPECT_TRUE(settings);
  return settings;
}

// The feedback screen, opened from the "⋯" menu of `home`, the home screen shown.
std::shared_ptr<ContractusVC> openFeedback(HomeScreenEnvironment& env, MainPageVC& home) {
  env.ui().tap(*home.moreButton());
  env.ui().tap(*home.feedbackItem());
  env.ui().advance(0.5);
  auto feedback = std::dynamic_pointer_cast<ContractusVC>(env.topScreen());
  EXPECT_TRUE(feedback);
  return feedback;
}

// Gives an empty status when no overlay is up, so a comparison with a status constant simply
// fails.
std::string overlayStatus() {
  auto overlay = ui::ProgressOverlay::current();
  return overlay ? overlay->status() : "";
}

// ---- With the store only ---------------------------------------------------------------------------

class SettingsScreenTest : public testsupport::NoteTest {
 protected:
  SettingsScreenTest() {
    foundation::UserDefaults::resetStandard();
    // The scripted loader serves the profile photo and is removed in the destructor so later tests
    // get no images from it.
    services::RemoteImageLoader::install(images_);
  }
  ~SettingsScreenTest() override {
    services::RemoteImageLoader::install(nullptr);
    foundation::UserDefaults::resetStandard();
  }
  testsupport::UiDriver& ui() { return env_.ui(); }

  HomeScreenEnvironment env_;
  std::shared_ptr<services::ScriptedImageLoader> images_ = std::make_shared<services::ScriptedImageLoader>();
};

TEST_F(SettingsScreenTest, HeaderShowsPhotoNicknameAndCountsOfLiveNotes) {
  // A solid 70 by 70 image, compared by pointer against the header's image.
  auto photo = graphics::Image::filled(70, 70, graphics::Color{0.9, 0.2, 0.2, 1});
  images_->set("http://photos.example/u1.jpg", photo);
  struct Case {
    const char* name;
    std::optional<std::string> nickname, photoUrl;
    int live, finished, deleted;
    bool showsPhoto;
  } cases[] = {
      {"a user without notes, nickname or photo", std::nullopt, std::nullopt, 0, 0, 0, false},
      {"notes, nickname and photo", "小岚", "http://photos.example/u1.jpg", 4, 2, 3, true},
      {"a photo that cannot be loaded", "小岚", "http://photos.example/missing.jpg", 1, 0, 0, false},
  };
  for (const auto& c : cases) {
    // Fresh store per case; the logged-in user row is found and edited in place.
    resetStore();
    auto user = store::mainContext().findFirst<User>("isLogin == %@", {true});
    user->nickname = c.nickname;
    user->photo = c.photoUrl;
    store::mainContext().saveIntoParent();
    // live includes finished notes, so live - finished notes are added unfinished: 4 live and 2
    // finished give 2 at step 1 and 2 at step 3. Deleted notes must appear in neither count.
    addMemos(c.live - c.finished, {.step = 1});
    addMemos(c.finished, {.step = 3});
    addMemos(c.deleted, {.step = 3, .isdelete = true});

    auto settings = openSettings(env_);
    ui().runUntilIdle();
    EXPECT_EQ(settings->noteCountLabel()->text(), std::to_string(c.live)) << c.name;
    EXPECT_EQ(settings->finishedCountLabel()->text(), std::to_string(c.finished)) << c.name;
    EXPECT_EQ(settings->nickNameLabel()->isHidden(), !c.nickname) << c.name;
    if (c.nickname) {
      EXPECT_EQ(settings->nickNameLabel()->text(), *c.nickname) << c.name;
    }
    // A photo that cannot be loaded leaves the default head picture.
    EXPECT_EQ(settings->headImageView()->image() == photo, c.showsPhoto) << c.name;
    EXPECT_EQ(settings->headImageView()->image() == graphics::bundleImage("default_head"), !c.showsPhoto) << c.name;
    EXPECT_TRUE(ui().isShowing("便签数") && ui().isShowing("已记牢")) << c.name;
  }
}

TEST_F(SettingsScreenTest, ReminderCheckBoxTogglesTheFlagAndItsImage) {
  // Starts checked so the first tap turns the flag off.
  foundation::UserDefaults::standard().setBool(SettingVC::kReviewNotice, true);
  auto settings = openSettings(env_);
  auto box = settings->reminderButton();
  EXPECT_EQ(box->currentImage(), graphics::bundleImage("checked"));
  ui().tap(*box);
  EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey(SettingVC::kReviewNotice));
  EXPECT_EQ(box->currentImage(), graphics::bundleImage("unchecked"));
  ui().tap(*box);
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(SettingVC::kReviewNotice));
  EXPECT_EQ(box->currentImage(), graphics::bundleImage("checked"));
}

// The message box runs below the window's bottom edge; while the keyboard is up, the line being typed must
// stay above the keyboard, and the text must still start at the top while it is short.
TEST_F(SettingsScreenTest, FeedbackMessageKeepsTheTypedLineAboveTheKeyboard) {
  auto home = env_.showHome();
  auto feedback = openFeedback(env_, *home);
  ASSERT_TRUE(feedback);
  const auto& message = feedback->contentTV();
  ui().tap(*message);
  ui().advance(0.3);
  ASSERT_TRUE(ui().keyboard().isShown());

  ui().typeText("你好");
  // A short text keeps the box scrolled to the top.
  EXPECT_EQ(message->contentOffset().y, 0);

  std::string text;
  // Fourteen lines plus a last one run well past the keyboard's top edge, so the box must scroll.
  for (int line = 0; line < 14; ++line) text += "第" + std::to_string(line) + "行意见\n";
  ui().typeText(text + "最后一行");
  ui().advance(0.3);
  // The caret is converted to window coordinates so it can be compared with the keyboard frame.
  const Rect caret = message->convertRectTo(message->caretRect(), nullptr);
  EXPECT_LE(caret.maxY(), ui().keyboard().frame().minY());
  // The caret must also stay inside the box's visible area and not be scrolled above it.
  EXPECT_GE(caret.minY(), message->convertRectTo(message->bounds(), nullptr).minY());
}

TEST_F(SettingsScreenTest, AboutPageIsPushedAndIntroPagesArePresentedUntilEntered) {
  auto settings = openSettings(env_);
  ASSERT_TRUE(ui().tapText("关于我们"));
  ui().advance(0.5);
  auto about = std::dynamic_pointer_cast<AboutUs>(env_.topScreen());
  ASSERT_TRUE(about);
  EXPECT_EQ(about->title(), "关于我们");
  EXPECT_EQ(about->aboutusTV()->text(), AboutUs::kAboutText);
  EXPECT_NE(about->aboutusTV()->text().find("墨岚"), std::string::npos);
  ui().tap(*about->leftButton());
  ui().advance(0.5);
  EXPECT_EQ(env_.topScreen(), settings);

  ASSERT_TRUE(ui().tapText("使用引导"));
  ui().advance(0.5);
  ASSERT_EQ(env_.handOffs().intros.size(), 1u);
  // The covers handed to the intro factory.
  EXPECT_EQ(env_.handOffs().intros[0], (std::vector<std::string>{"1", "2", "3", "4"}));
  auto intro = settings->introductionView();
  ASSERT_TRUE(intro);
  EXPECT_EQ(settings->presentedViewController(), intro);
  // Calls the enter callback kept by the recording factory, as the intro page would.
  env_.handOffs().enterIntro();
  ui().advance(0.1);
  EXPECT_EQ(settings->presentedViewController(), intro);  // fading to 0.3 over 0.2 s
  ui().advance(0.15);
  EXPECT_FALSE(settings->presentedViewController());
  EXPECT_FALSE(settings->introductionView());
}

TEST_F(SettingsScreenTest, SyncAndLogOutRefuseWithoutAConnection) {
  env_.network().setConnection(services::NetworkStatus::NotReachable);
  auto settings = openSettings(env_);
  // Both rows that need the network are refused the same way; 1.5 s lets each toast go before the
  // next row.
  for (const char* row : {"从云端拉取数据", "退出登录"}) {
    ASSERT_TRUE(ui().tapText(row));
    ASSERT_TRUE(ui::Toast::current()) << row;
    EXPECT_EQ(ui::Toast::current()->text(), SettingVC::kNoNetwork) << row;
    EXPECT_FALSE(ui::ProgressOverlay::current()) << row;
    // Without a connection the log-out row does nothing: the user stays logged in.
    EXPECT_TRUE(UserManager::sharedInstance().isLogin()) << row;
    ui().advance(1.5);
  }
}

// ---- Against the development service ----------------------------------------------------------------

class SettingsServiceTest : public accounttest::AccountTest {
 protected:
  SettingsServiceTest() {
    foundation::UserDefaults::resetStandard();
    // Each test starts with a user registered on the development service and saved as logged in.
    userId_ = login("home@example.com");
  }
  ~SettingsServiceTest() override { foundation::UserDefaults::resetStandard(); }

  std::string login(const std::string& email) {
    auto data = registerOnService(email);
    EXPECT_TRUE(saveLoggedInUser(data, AccountKind::Registration));
    return data["user_id"];
  }

  // A set and a note made on this phone and not sent yet.
  void unsentWork(const std::string& noteId) {
    auto& context = store::mainContext();
    auto set = context.create<MemoSet>();
    // The set id is fixed and only the note id is passed in, so the sync test removes notes and
    // sets between cases to avoid making the set twice.
    set->native_set_id = "1773100000";
    set->set_name = "函数";
    set->course_id = "16";
    set->courese_name = "数学";
    set->create_time = "1773100000";
    set->last_edit_time = 1773100000;
    set->user_id = userId_;
    auto note = context.create<Memo>();
    note->native_memo_id = noteId;
    note->native_set_id = "1773100000";
    note->title = "<p>问题</p>";
    note->content = "<p>答案</p>";
    note->course_id = "16";
    note->course_name = "数学";
    note->allow_review = "1";
    // Due tomorrow, with today as the plan's update date.
    note->due_time = TimeUitls::currentDay_add(1);
    note->plan_update_time = TimeUitls::getCurrentTime_yyyy_MM_dd();
    note->create_time = "1773108000";
    note->last_edit_time = 1773108000;
    note->user_id = userId_;
    context.saveIntoParent();
  }

  // Reads the note back from the store on each call, so flags changed by a sync are seen.
  std::shared_ptr<Memo> note(const std::string& noteId) {
    return store::mainContext().findFirst<Memo>("native_memo_id == %@", {noteId});
  }

  std::string userId_;
};

class SettingsSyncTest : public SettingsServiceTest {
 protected:
  testsupport::UiDriver& ui() { return env_.ui(); }
  HomeScreenEnvironment env_;
};

TEST_F(SettingsSyncTest, SyncSaysDoneOnlyWhenEveryRequestOfThePassSucceeded) {
  struct Case {
    const char* name;
    bool pending;
    const char* faultPath;
    std::optional<Fault> fault;
    const char* shown;
    bool notePending;
  } cases[] = {
      {"nothing pending", false, nullptr, std::nullopt, SettingVC::kSynced, false},
      {"all sent", true, nullptr, std::nullopt, SettingVC::kSynced, false},
      {"note refused", true, "/memo/add_memo", Fault::replyCode(10009, "busy"), SettingVC::kSyncFailed, true},
      {"set request fails", true, "/memo_set/create", Fault::httpStatus(500), SettingVC::kSyncFailed, false},
      {"note reply not JSON", true, "/memo/add_memo", Fault::body("<html>", "text/html"), SettingVC::kSyncFailed,
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A distinct note id per case: the third case uses "177310800003".
    const std::string noteId = "17731080000" + std::to_string(++n);
    // The previous case's fault is cleared before this case's fault is scripted.
    server_.clearFaults();
    if (c.fault) server_.script(c.faultPath, *c.fault);
    if (c.pending) unsentWork(noteId);
    auto settings = openSettings(env_);
    ASSERT_TRUE(ui().tapText("从云端拉取数据")) << c.name;
    ui().runUntilIdle();
    auto overlay = ui::ProgressOverlay::current();
    ASSERT_TRUE(overlay) << c.name;
    EXPECT_EQ(overlay->status(), c.shown) << c.name;
    // The overlay kind follows the text: success only with kSynced, error otherwise.
    EXPECT_EQ(overlay->kind(), std::string(c.shown) == SettingVC::kSynced ? ui::ProgressOverlay::Kind::Success
                                                                           : ui::ProgressOverlay::Kind::Error)
        << c.name;
    if (c.pending) {
      ASSERT_TRUE(note(noteId)) << c.name;
      EXPECT_EQ(!note(noteId)->is_upload, c.notePending) << c.name;  // a failed request keeps its flags
    }
    EXPECT_FALSE(settings->isSyncing()) << c.name;
    // Lets the result overlay go before the next case opens settings again.
    ui().advance(2);
    // Notes and sets are removed so the next case starts with only its own pending work.
    store::mainContext().deleteAll<Memo>("", {});
    store::mainContext().deleteAll<MemoSet>("", {});
    store::mainContext().saveIntoParent();
  }
}

TEST_F(SettingsSyncTest, SyncWaitsForTheRepliesWithoutHoldingTheScreen) {
  unsentWork("1773108000001");
  auto settings = openSettings(env_);
  // The add-note request is held on the service, so the pass stays in flight.
  server_.script("/memo/add_memo", Fault::hold());
  settings->tongbuAction();
  ASSERT_TRUE(server_.waitUntilHeld("/memo/add_memo", 1, std::chrono::seconds(10)));
  // Every request has started: the screen keeps working, and nothing says "done" before the reply.
  auto& loop = foundation::RunLoop::main();
  bool ran = false;
  // A task posted now must run while the reply is held, which shows the pass does not block the
  // main loop.
  loop.post([&] { ran = true; });
  EXPECT_TRUE(loop.runUntil([&] { return ran; }, std::chrono::seconds(5)));
  // A short wait gives any early "done" report a chance to show before the status is checked.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(overlayStatus(), SettingVC::kSyncing);
  EXPECT_TRUE(settings->isSyncing());
  settings->tongbuAction();  // a second tap while the pass runs is ignored
  // The reminder box still flips its flag while the pass runs.
  settings->reviewReminder(*settings->reminderButton());
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(SettingVC::kReviewNotice));

  server_.release("/memo/add_memo");
  ui().runUntilIdle();
  EXPECT_EQ(overlayStatus(), SettingVC::kSynced);
  // Only one add-note request arrives, though the sync was started twice.
  EXPECT_EQ(server_.receivedCount("/memo/add_memo"), 1);
  EXPECT_TRUE(note("1773108000001")->is_upload);
}

TEST_F(SettingsSyncTest, FeedbackIsSentOnceAndRefusedWhenAFieldIsEmpty) {
  auto home = env_.showHome();
  auto feedback = openFeedback(env_, *home);
  ASSERT_TRUE(feedback);

  // Empty contact or message: refused with a toast, nothing sent.
  for (const auto& [contact, message] : std::vector<std::pair<std::string, std::string>>{{"", "你好"}, {"12345", ""}}) {
    feedback->emailTextField()->setText(contact);
    feedback->contentTV()->setText(message);
    ui().tap(*feedback->rightButton());
    ASSERT_TRUE(ui::Toast::current());
    EXPECT_EQ(ui::Toast::current()->text(), ContractusVC::kEmpty);
    ui().advance(2);
  }
  EXPECT_EQ(server_.receivedCount("/user/feedback"), 0);

  // A refusal shows nothing and lets the user send again.
  server_.script("/user/feedback", Fault::replyCode(10009, "busy"));
  feedback->emailTextField()->setText("");
  ASSERT_TRUE(ui().tapTextField("手机号&QQ号"));
  ui().typeText("  ");  // spaces only are accepted as typed
  feedback->contentTV()->setText("希望增加夜间模式");
  ui().tap(*feedback->rightButton());
  // The request goes out, but after the refusal the button stays enabled and the screen stays in
  // place.
  EXPECT_EQ(server_.receivedCount("/user/feedback"), 1);
  EXPECT_TRUE(feedback->rightButton()->isEnabled());
  EXPECT_EQ(env_.topScreen(), feedback);

  // While a submission runs, a second tap sends nothing.
  server_.script("/user/feedback", Fault::hold());
  // Called directly so the state during the held request can be checked.
  feedback->rightBarAction();
  ASSERT_TRUE(server_.waitUntilHeld("/user/feedback", 1, std::chrono::seconds(10)));
  // The button is disabled while the request waits; the second call adds no request, so the count
  // ends at 2 for the two real submissions.
  EXPECT_FALSE(feedback->rightButton()->isEnabled());
  feedback->rightBarAction();
  server_.release("/user/feedback");
  ui().runUntilIdle();
  EXPECT_EQ(server_.receivedCount("/user/feedback"), 2);
  // The service stores only the submission it accepted.
  ASSERT_EQ(server_.feedback().size(), 1u);
  EXPECT_EQ(server_.feedback()[0].contact, "  ");
  EXPECT_EQ(server_.feedback()[0].content, "希望增加夜间模式");
  ASSERT_TRUE(ui::Toast::current());
  EXPECT_EQ(ui::Toast::current()->text(), ContractusVC::kThanks);

  ui().advance(1.4);
  EXPECT_EQ(env_.topScreen(), feedback);
  ui().advance(0.6);
  EXPECT_EQ(env_.topScreen(), home);  // popped 1.5 s after the reply
}

// Log-out through the settings of the application (its delegate and screens), then a new login of the same user.
class LogOutTest : public SettingsServiceTest {
 protected:
  // Points the application at the in-process service through the environment and installs manual
  // network, push and analytics services; the destructor undoes each one.
  LogOutTest() {
    ::setenv("VARNELO_API_BASE_URL", server_.apiBaseUrl().c_str(), 1);
    network_->setConnection(services::NetworkStatus::WiFi);
    network_->setResolvable(AppDelegate::probeHost(), true);
    services::NetworkSource::install(network_);
    services::PushClient::install(std::make_shared<services::ScriptedPushClient>());
    services::Analytics::install(std::make_shared<services::RecordingAnalytics>());
  }
  ~LogOutTest() override {
    // The delegate is released and its queued work drained before the services it uses are
    // uninstalled.
    delegate_.reset();
    runUntilIdle();
    services::NetworkSource::install(nullptr);
    services::PushClient::install(nullptr);
    services::Analytics::install(nullptr);
    ::unsetenv("VARNELO_API_BASE_URL");
  }

  void launch() {
    // The application's real screens, unlike the named ones of HomeScreenEnvironment.
    delegate_ = std::make_shared<AppDelegate>(applicationScreens());
    ASSERT_TRUE(delegate_->application_didFinishLaunchingWithOptions(nlohmann::json::object()));
    // The driver is built only after launch, because it needs the delegate's window.
    driver_ = std::make_unique<testsupport::UiDriver>(delegate_->window());
    runUntilIdle();
  }

  std::shared_ptr<ui::ViewController> top() {
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(delegate_->window()->rootViewController());
    return nav ? nav->topViewController() : nullptr;
  }

  std::shared_ptr<services::ManualNetworkSource> network_ = std::make_shared<services::ManualNetworkSource>();
  std::shared_ptr<AppDelegate> delegate_;
  std::unique_ptr<testsupport::UiDriver> driver_;
};

TEST_F(LogOutTest, UnsentChangesStayWithTheUserAndGoOutAtTheirNextLogin) {
  ReviewManager::defaultValue();
  launch();  // (its reachability pass finds nothing to send)
  unsentWork("1773108000001");
  // Every add-note request fails with 503 until clearFaults is called.
  server_.script("/memo/add_memo", Fault::httpStatus(503).times(Fault::kAlways));
  auto home = std::dynamic_pointer_cast<MainPageVC>(top());
  ASSERT_TRUE(home);
  auto& ui = *driver_;
  ui.tap(*home->moreButton());
  ui.tap(*home->settingItem());
  ui.advance(0.5);
  ASSERT_TRUE(std::dynamic_pointer_cast<SettingVC>(top()));
  ASSERT_TRUE(ui.tapText("退出登录"));
  ui.runUntilIdle();
  EXPECT_TRUE(UserManager::sharedInstance().isLogin()) << "the log-out ends after its pause";
  // Advancing by the pause completes the log-out.
  ui.advance(SettingVC::kLogOutPause.count());

  // The set went out, the refused note stays pending for the user.
  EXPECT_TRUE(std::dynamic_pointer_cast<StartVC>(top()));
  EXPECT_FALSE(UserManager::sharedInstance().isLogin());
  EXPECT_FALSE(ui::ProgressOverlay::current());
  // The user's review plan rows are dropped at log-out.
  EXPECT_EQ(store::mainContext().count<ReviewPlain>("user_id == %@", {userId_}), 0);
  // The set was sent; the refused note stays in the store unsent and under the same user id.
  EXPECT_EQ(server_.setCount(userId_), 1);
  EXPECT_EQ(server_.noteCount(userId_), 0);
  ASSERT_TRUE(note("1773108000001"));
  EXPECT_FALSE(note("1773108000001")->is_upload);
  EXPECT_EQ(note("1773108000001")->user_id.value_or(""), userId_);

  // The same user logs in again: the first pull keeps the note, and the pass after the login sends it.
  server_.clearFaults();
  // Logs the same account in again directly on the service, without the login screen.
  auto reply = call("/user/login", {{"username", "home@example.com"}, {"password", sha1("secret")}});
  ASSERT_EQ(reply["response_code"], 10000);
  ASSERT_TRUE(saveLoggedInUser(reply["response_data"], AccountKind::EmailLogin));
  // The first pull after login must keep the local note; the pass that follows sends it, leaving
  // one note on the service.
  FirstPull::start({});
  ui.runUntilIdle();
  EXPECT_TRUE(std::dynamic_pointer_cast<MainPageVC>(top()));
  EXPECT_EQ(server_.noteCount(userId_), 1);
  EXPECT_TRUE(note("1773108000001")->is_upload);
  // A service id is set once the note is accepted.
  EXPECT_TRUE(note("1773108000001")->memo_id);
  // Exactly one note for the user, so the pull did not duplicate it.
  EXPECT_EQ(store::mainContext().count<Memo>("user_id == %@", {userId_}), 1);
}

// The log-out does not wait for the pass's replies: with the service silent, it ends one second (on the
// clock) after the pass has started its requests, and meanwhile its overlay takes every touch. What the
// pass had not sent when the user left is still pending under the user.
TEST_F(LogOutTest, LogOutEndsAfterItsPauseWithoutWaitingForRepliesAndTakesNoTouchMeanwhile) {
  ReviewManager::defaultValue();
  launch();
  unsentWork("1773108000002");
  auto home = std::dynamic_pointer_cast<MainPageVC>(top());
  ASSERT_TRUE(home);
  auto& ui = *driver_;
  ui.tap(*home->moreButton());
  ui.tap(*home->settingItem());
  ui.advance(0.5);
  auto settings = std::dynamic_pointer_cast<SettingVC>(top());
  ASSERT_TRUE(settings);
  // The about row's point is taken before the overlay appears, so a touch can be aimed at it
  // later.
  const ui::ViewPtr about = ui.findByText("关于我们");
  ASSERT_TRUE(about);
  const Point aboutRow = ui.centerOf(*about);

  server_.script("/memo/add_memo", Fault::hold());
  settings->logOut();
  ASSERT_TRUE(server_.waitUntilHeld("/memo/add_memo", 1, std::chrono::seconds(10)));
  auto& loop = foundation::RunLoop::main();
  auto& context = store::mainContext();
  // The pass has started its requests: the plan rows go, the overlay stays for the pause.
  ASSERT_TRUE(loop.runUntil([&] { return context.count<ReviewPlain>("user_id == %@", {userId_}) == 0; },
                            std::chrono::seconds(10)));
  EXPECT_EQ(overlayStatus(), SettingVC::kLoggingOut);
  EXPECT_TRUE(UserManager::sharedInstance().isLogin());
  // A raw touch on the about row; had it got through, the about page would have been pushed.
  delegate_->window()->touchDown(aboutRow);
  delegate_->window()->touchUp(aboutRow);
  loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(top(), settings) << "a touch reached the screen under the overlay";

  // The test clock is a manual one, so moving it by the pause ends the log-out without waiting in
  // real time.
  auto clock = std::dynamic_pointer_cast<foundation::ManualClock>(foundation::Clock::currentShared());
  ASSERT_TRUE(clock);
  clock->set(clock->now() + SettingVC::kLogOutPause);
  ASSERT_TRUE(loop.runUntil([&] { return std::dynamic_pointer_cast<StartVC>(top()) != nullptr; },
                            std::chrono::seconds(10)))
      << "the log-out waited for the silent service";
  EXPECT_FALSE(UserManager::sharedInstance().isLogin());
  EXPECT_FALSE(ui::ProgressOverlay::current());
  ASSERT_TRUE(note("1773108000002"));
  EXPECT_FALSE(note("1773108000002")->is_upload) << "unsent work stays pending under the user";
  EXPECT_EQ(note("1773108000002")->user_id.value_or(""), userId_);
  // Releasing the held request lets the service finish before teardown.
  server_.release("/memo/add_memo");
  runUntilIdle();
}

}  // namespace
}  // namespace hometest
