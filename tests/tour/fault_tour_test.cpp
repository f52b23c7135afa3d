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

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "account/first_pull.h"
#include "account/login_vc.h"
#include "editor/add_memo_vc.h"
#include "home/main_page_vc.h"
#include "home/setting_vc.h"
#include "library/detail_vc.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/upload_image.h"
#include "platform/graphics/image.h"
#include "platform/net/request.h"
#include "platform/web/web_view.h"
#include "review/review_vc.h"
#include "server/fault.h"

namespace {

using namespace std::chrono_literals;
using devserver::Fault;
using foundation::RunLoop;
using graphics::Point;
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
  // layer's timeout is shortened meanwhile); applyHeld() then lets the service apply it, at once
  // (finishTimedOut) or after later requests (a late arrival).
  void timeOutNext(const std::string& path) {
    service().script(path, Fault::hold());
    net::setRequestTimeout(kShortTimeout);
  }
  // Waits until the held request of `path` has timed out on the phone; restores the usual timeout.
  void phoneGaveUp(const std::string& path) {
    ASSERT_TRUE(service().waitUntilHeld(path, 1, 20s)) << path << " never reached the service";
    ASSERT_TRUE(waitFor([] { return net::requestsInFlight() == 0 && net::requestsWaiting() == 0; }))
        << "the phone did not give up on " << path;
    net::setRequestTimeout(savedTimeout_);
  }
  // Lets the held request of `path` go and waits until the service has applied it.
  void applyHeld(const std::string& path) {
    service().release(path);
    ASSERT_TRUE(waitFor([&] { return service().answeredCount(path) == service().receivedCount(path); }))
        << "the service never applied the held " << path;
  }
  void finishTimedOut(const std::string& path) {
    phoneGaveUp(path);
    applyHeld(path);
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

  // ---- The journey's steps (composed of the shared ones where they exist) ----

  // A new note from the home screen, in the set made on the way when the user has none yet.
  void newNote(const std::string& set, const std::string& question, const std::string& answer,
               std::optional<graphics::Color> photo = std::nullopt) {
    ASSERT_NO_FATAL_FAILURE(openNoteEditor());
    if (store::mainContext().count<MemoSet>("isdelete == %@", {false}) == 0) {
      ASSERT_NO_FATAL_FAILURE(createSet(set, 1));
    }
    NoteDraft draft{question, answer, std::nullopt};
    if (photo) {
      draft.photo = dataFolder() / ("photo-" + question + ".jpg");
      const auto bytes = graphics::encodeJpeg(*graphics::Image::filled(750, 500, *photo), 0.9);
      std::ofstream(*draft.photo, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_NO_FATAL_FAILURE(writeNote(draft));
    ASSERT_TRUE(top<MainPageVC>()) << "saving did not return to the home screen";
  }

  // Changes a note: its set on the home screen, a long press on the note, "编辑便签", `more` typed into
  // the answer, the save, and back to the home screen.
  void changeNote(const std::string& set, const std::string& title, const std::string& more) {
    ASSERT_NO_FATAL_FAILURE(openSet(set));
    auto detail = top<DetailVC>();
    ASSERT_TRUE(detail) << "the set did not open";
    const auto& notes = detail->dataArray();
    const auto note = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n->title == title; });
    ASSERT_NE(note, notes.end()) << "the set does not list " << title;
    // The note's row, scrolled into view by the finger when it is further down.
    const ui::IndexPath row{0, 2 * int(note - notes.begin()) + 1};
    const double w = window().bounds().width(), h = window().bounds().height();
    auto cell = detail->mainTable()->cellForRowAtIndexPath(row);
    for (int scroll = 0; scroll < 5 && (!cell || ui_->centerOf(*cell).y > h - 60); ++scroll) {
      drag({w / 2, h - 80}, {w / 2, h / 3}, 8, 0.5);
      settle();
      cell = detail->mainTable()->cellForRowAtIndexPath(row);
    }
    ASSERT_TRUE(cell);
    moveTo(ui_->centerOf(*cell));
    button(true);
    advance(1500ms);
    button(false);
    settle();
    clickText("编辑便签");
    std::shared_ptr<AddMemoVC> editor;
    ASSERT_TRUE(waitFor([&] {
      editor = top<AddMemoVC>();
      return editor && editor->didFinishLoadingEditor();
    })) << "the note editor did not open";
    settle();
    ASSERT_NO_FATAL_FAILURE(clickPageField(*editor->editorView()->webView(), "rtq_field_content"));
    type(more);
    picture("change-" + title);
    click(*editor->rightBarButton());
    ASSERT_TRUE(waitFor([&] { return top<DetailVC>() != nullptr; })) << "saving did not close the editor";
    settle();
    click(*detail->backBtn());
    ASSERT_TRUE(waitFor([&] { return top<MainPageVC>() != nullptr; })) << "the set's screen did not return home";
    settle();
  }

  // The login screen from the start screen, the form filled.
  std::shared_ptr<LoginVC> openLogin() {
    clickText("已有账号？点此登录");
    settle();
    auto login = top<LoginVC>();
    EXPECT_TRUE(login);
    if (login) fillAccountForm(*login, kEmail, kPassword);
    return login;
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

  // Nothing lost and nothing duplicated: every set, note, review record and photo of the user in the
  // store is on the service as the store holds it, with its flags settled, and the service holds no
  // record the store lacks (one per native id).
  void expectStoreAndServiceAgree() {
    auto user = loggedInUser();
    ASSERT_TRUE(user);
    const std::string userId = user->user_id.value_or("");
    auto& context = store::mainContext();

    const auto sets = context.findAll<MemoSet>("user_id == %@", {userId});
    std::map<std::string, devserver::StoredSet> storedSets;
    for (const auto& set : service().sets(userId)) {
      EXPECT_TRUE(storedSets.emplace(set.nativeSetId, set).second) << "set " << set.nativeSetId << " twice";
    }
    EXPECT_EQ(storedSets.size(), sets.size()) << "sets on the service the phone does not have";
    for (const auto& set : sets) {
      const std::string id = set->native_set_id.value_or("");
      EXPECT_TRUE(set->isupload.get() && !set->modify.get()) << "set " << id << " still pending";
      auto found = storedSets.find(id);
      if (found == storedSets.end()) {
        ADD_FAILURE() << "set " << id << " is not on the service";
        continue;
      }
      EXPECT_EQ(found->second.setName, set->set_name.value_or("")) << id;
      EXPECT_EQ(found->second.courseId, set->course_id.value_or("")) << id;
      EXPECT_EQ(found->second.discarded, set->isdelete.get()) << id;
    }

    const auto notes = context.findAll<Memo>("user_id == %@", {userId});
    std::map<std::string, devserver::StoredNote> storedNotes;
    std::set<std::string> memoIds;
    for (const auto& note : service().notes(userId)) {
      EXPECT_TRUE(storedNotes.emplace(note.nativeMemoId, note).second) << "note " << note.nativeMemoId << " twice";
      EXPECT_TRUE(memoIds.insert(note.memoId).second) << "memo id " << note.memoId << " twice";
    }
    EXPECT_EQ(storedNotes.size(), notes.size()) << "notes on the service the phone does not have";
    for (const auto& note : notes) {
      const std::string id = note->native_memo_id.value_or("");
      EXPECT_TRUE(note->is_upload.get() && !note->modify.get() && !note->reviewmodify.get() &&
                  !note->activity_status_change.get())
          << "note " << id << " still pending";
      auto found = storedNotes.find(id);
      if (found == storedNotes.end()) {
        ADD_FAILURE() << "note " << id << " is not on the service";
        continue;
      }
      const devserver::StoredNote& stored = found->second;
      EXPECT_EQ(stored.memoId, note->memo_id.value_or("")) << id;
      EXPECT_EQ(stored.title, note->title.value_or("")) << id;
      EXPECT_EQ(stored.content, note->content.value_or("")) << id;
      EXPECT_EQ(stored.nativeSetId, note->native_set_id.value_or("")) << id;
      EXPECT_EQ(stored.reviewedTimes, note->reviewed_times.get()) << id;
      EXPECT_EQ(stored.planReviewedTimes, note->reviewed_times_in_plan.get()) << id;
      EXPECT_EQ(stored.forgottenTimes, note->forgotten_times.get()) << id;
      EXPECT_EQ(stored.dueTime, note->due_time.value_or("")) << id;
      EXPECT_EQ(stored.allowReview, note->allow_review.value_or("")) << id;
      EXPECT_EQ(stored.discarded, note->isdelete.get()) << id;
    }
    // Each answer the phone logged is kept once, also when its log was sent again after a lost reply.
    std::set<std::string> logged;
    for (const auto& form : service().received("/review/log_detail")) {
      const auto items = nlohmann::json::parse(form.at("review_log"), nullptr, false);
      ASSERT_TRUE(items.is_array());
      for (const auto& item : items) logged.insert(item.dump());
    }
    EXPECT_FALSE(logged.empty());
    EXPECT_EQ(service().reviewLogCount(userId), int(logged.size())) << "review log entries lost or doubled";

    // Every photo is on the service under its key; the notes show them from there.
    const auto images = context.findAll<UploadImage>();
    for (const auto& image : images) {
      const std::string key = image->image_name.value_or("");
      EXPECT_TRUE(image->is_upload.get()) << "photo " << key << " still pending";
      EXPECT_TRUE(service().object(key)) << "photo " << key << " is not on the service";
      const std::string src = "src=\"" + net::imageBaseUrl() + key + "\"";
      const auto shows = [&](const auto& note) { return note->content.value_or("").find(src) != std::string::npos; };
      EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), shows))
          << "no note shows " << key;
    }
  }

  // Waits until the phone has nothing on the wire and nothing queued.
  void passesOver() {
    ASSERT_TRUE(waitFor([] { return net::requestsInFlight() == 0 && net::requestsWaiting() == 0; }));
    RunLoop::main().runUntilIdle();
  }

  std::shared_ptr<Memo> noteTitled(const std::string& title) {
    return store::mainContext().findFirst<Memo>("title == %@", {title});
  }
  std::optional<devserver::StoredNote> serviceNoteTitled(const std::string& title) {
    auto user = loggedInUser();
    if (!user) return std::nullopt;
    for (const auto& note : service().notes(user->user_id.value_or(""))) {
      if (note.title == title) return note;
    }
    return std::nullopt;
  }

  static constexpr const char* kEmail = "fault.tour@example.com";
  static constexpr const char* kPassword = "tour2026";

  const std::chrono::milliseconds savedTimeout_ = net::requestTimeout();
};

TEST_F(FaultTour, RepliesLostAndRequestsTimedOutLoseNothingAndDuplicateNothing) {
  ASSERT_NO_FATAL_FAILURE(passIntroPages());

  // The registration is made, but its reply is lost: the user is told it failed.
  clickText("注册");
  settle();
  auto registration = top<RegisterVC>();
  ASSERT_TRUE(registration);
  ASSERT_NO_FATAL_FAILURE(fillAccountForm(*registration, kEmail, kPassword));
  dropReplies(kRegisterPath);
  click(*registration->rightButton());
  EXPECT_TRUE(overlayShows("请求失败!"));
  ASSERT_NO_FATAL_FAILURE(overlayGone());
  picture("registration-reply-lost");
  EXPECT_FALSE(loggedInUser());

  // Trying again is refused: the account exists. The service made it once.
  click(*registration->rightButton());
  EXPECT_TRUE(overlayShows("该邮箱已注册"));
  ASSERT_NO_FATAL_FAILURE(overlayGone());
  EXPECT_EQ(service().receivedCount(kRegisterPath), 2);
  ASSERT_TRUE(service().userIdForEmail(kEmail));

  // So the user logs in; the login's first reply is lost too, the second gets through.
  click(*registration->leftBarView());
  settle();
  ASSERT_TRUE(waitFor([&] { return top<StartVC>() != nullptr; }));
  auto login = openLogin();
  ASSERT_TRUE(login);
  dropReplies(kLoginPath);
  click(*login->loginButton());
  EXPECT_TRUE(overlayShows("请求失败!"));
  ASSERT_NO_FATAL_FAILURE(overlayGone());
  EXPECT_FALSE(loggedInUser());
  click(*login->loginButton());
  ASSERT_TRUE(waitFor([&] { return top<MainPageVC>() != nullptr; })) << "no home screen after the retry";
  settle();
  picture("logged-in-after-lost-replies");
  ASSERT_NO_FATAL_FAILURE(expectOneAccountLoggedIn());
  EXPECT_EQ(service().receivedCount(kLoginPath), 2);
  ASSERT_TRUE(loggedInUser());
  const std::string userId = loggedInUser()->user_id.value_or("");

  // The set and the first note: the service makes both, and both replies are lost. They stay pending.
  dropReplies("/memo_set/create");
  dropReplies("/memo/add_memo");
  ASSERT_NO_FATAL_FAILURE(newNote("faults", "first", "one"));
  ASSERT_NO_FATAL_FAILURE(passesOver());
  EXPECT_EQ(service().setCount(userId), 1);
  EXPECT_EQ(service().noteCount(userId), 1);
  ASSERT_TRUE(noteTitled("first"));
  EXPECT_FALSE(noteTitled("first")->is_upload.get());
  EXPECT_FALSE(noteTitled("first")->memo_id.has_value());

  // The second note, with a photo whose upload is stored while its reply is lost. Its save's pass
  // sends the set and the first note again: the service takes them without a second record.
  dropReplies(devserver::DevServer::kUploadPath);
  ASSERT_NO_FATAL_FAILURE(newNote("faults", "second", "two", graphics::Color{0.1, 0.6, 0.3, 1}));
  ASSERT_NO_FATAL_FAILURE(passesOver());
  EXPECT_EQ(service().setCount(userId), 1);
  EXPECT_EQ(service().noteCount(userId), 2);
  EXPECT_TRUE(noteTitled("first")->is_upload.get());
  ASSERT_EQ(store::mainContext().count<UploadImage>(), 1);

  // The third note's add waits on the service until the phone gives up, and is applied afterwards.
  timeOutNext("/memo/add_memo");
  ASSERT_NO_FATAL_FAILURE(newNote("faults", "third", "three"));
  ASSERT_NO_FATAL_FAILURE(finishTimedOut("/memo/add_memo"));
  EXPECT_TRUE(serviceNoteTitled("third"));
  ASSERT_NO_FATAL_FAILURE(passesOver());
  ASSERT_TRUE(noteTitled("third"));
  EXPECT_FALSE(noteTitled("third")->is_upload.get());
  picture("home-after-faults");

  // A change of the first note waits on the service until the phone gives up; the user changes the
  // note again, and that change gets through. Only then does the service apply the first change: it
  // must not undo the later one.
  timeOutNext("/memo/modify_memo");
  ASSERT_NO_FATAL_FAILURE(changeNote("faults", "first", " later"));
  ASSERT_NO_FATAL_FAILURE(phoneGaveUp("/memo/modify_memo"));
  ASSERT_NO_FATAL_FAILURE(changeNote("faults", "first", " latest"));
  ASSERT_NO_FATAL_FAILURE(passesOver());
  ASSERT_TRUE(noteTitled("first"));
  EXPECT_TRUE(noteTitled("first")->is_upload.get()) << "the later change did not get through";
  ASSERT_NO_FATAL_FAILURE(applyHeld("/memo/modify_memo"));
  const auto first = serviceNoteTitled("first");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->content, noteTitled("first")->content.value_or("")) << "a late change undid a later one";

  // The next morning's review (the notes are due): leaving it sends the batch, whose log is stored
  // with its reply lost, while its review data times out and is applied afterwards.
  ASSERT_NO_FATAL_FAILURE(comeBackAfter(24h));
  dropReplies("/review/log_detail");
  timeOutNext("/memo/update_review");
  const auto answered = reviewFromHome("数学", {Answer::SwipeRemembered, Answer::SwipeForgotten,
                                                Answer::ButtonRemembered, Answer::ButtonRemembered});
  EXPECT_EQ(answered.size(), 4u);
  ASSERT_NO_FATAL_FAILURE(leaveReview());
  ASSERT_NO_FATAL_FAILURE(finishTimedOut("/memo/update_review"));
  ASSERT_NO_FATAL_FAILURE(passesOver());

  // Two entries of the knowledge library imported into the set: both notes are made on the service and
  // both replies lost; the import's pass leaves them pending.
  dropReplies("/memo/add_memo", 2);
  const int beforeImport = service().noteCount(userId);
  ASSERT_NO_FATAL_FAILURE(importEntries("数学", 2, "faults"));
  ASSERT_NO_FATAL_FAILURE(passesOver());
  EXPECT_EQ(service().noteCount(userId), beforeImport + 2);
  EXPECT_EQ(store::mainContext().count<Memo>("is_upload == %@", {false}), 2);

  // A later, clean pass from the settings settles everything.
  ASSERT_NO_FATAL_FAILURE(openSettings());
  EXPECT_EQ(syncFromSettings(), SettingVC::kSynced);
  ASSERT_NO_FATAL_FAILURE(passesOver());
  ASSERT_NO_FATAL_FAILURE(expectOneAccountLoggedIn());
  ASSERT_NO_FATAL_FAILURE(expectStoreAndServiceAgree());
  const auto setCount = store::mainContext().count<MemoSet>();
  const auto noteCount = store::mainContext().count<Memo>();
  std::vector<std::string> photoKeys;
  for (const auto& image : store::mainContext().findAll<UploadImage>()) {
    photoKeys.push_back(image->image_name.value_or(""));
  }
  ASSERT_EQ(photoKeys.size(), 1u);

  // Another phone: the log-out, then a login on an empty data folder whose first pull loses a reply
  // (the login is undone and says so), then one that gets everything back.
  ASSERT_NO_FATAL_FAILURE(logOut());
  EXPECT_FALSE(loggedInUser());
  ASSERT_NO_FATAL_FAILURE(launchOnEmptyDataFolder());
  ASSERT_NO_FATAL_FAILURE(passIntroPages());
  login = openLogin();
  ASSERT_TRUE(login);
  dropReplies("/memo/all_my_memos");
  click(*login->loginButton());
  EXPECT_TRUE(overlayShows(FirstPull::kFailureMessage));
  ASSERT_NO_FATAL_FAILURE(overlayGone());
  EXPECT_FALSE(loggedInUser());
  EXPECT_EQ(store::mainContext().count<Memo>(), 0);
  click(*login->loginButton());
  ASSERT_TRUE(waitFor([&] { return top<MainPageVC>() != nullptr; })) << "no home screen on the other phone";
  settle();
  ASSERT_NO_FATAL_FAILURE(passesOver());
  picture("another-phone");
  ASSERT_NO_FATAL_FAILURE(expectOneAccountLoggedIn());
  EXPECT_EQ(store::mainContext().count<MemoSet>(), setCount);
  EXPECT_EQ(store::mainContext().count<Memo>(), noteCount);
  ASSERT_NO_FATAL_FAILURE(expectStoreAndServiceAgree());
  EXPECT_EQ(service().setCount(userId), 1);
  EXPECT_EQ(service().noteCount(userId), 5);
  // The photo comes back as the note's image on the service.
  const auto second = noteTitled("second");
  ASSERT_TRUE(second);
  EXPECT_NE(second->content.value_or("").find("src=\"" + net::imageBaseUrl() + photoKeys[0] + "\""),
            std::string::npos);
  EXPECT_TRUE(service().object(photoKeys[0]));
}

}  // namespace
