/*
 * Sets up the set-screen tests. The constructor starts the development service and registers an
 * account on it through the JSON API. It stores that account as the logged-in user, along with an
 * upload token, and builds an upload manager aimed at the service's upload URL. Each need-upload
 * notification is counted and, while autoUpload_ is set, starts an upload pass. addSet and addNote
 * file records for that user with times derived from their filing order. storedNote and storedSet
 * read back through a fresh store context. serviceNote looks at what the service itself holds for
 * the user.
 */
#include "set_screen_fixture.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "library/wiki_import.h"
#include "model/data_model.h"
#include "model/user.h"
#include "plan/course_utils.h"
#include "plan/guide_manager.h"
#include "plan/string_sha1.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/net/request.h"
#include "platform/store/store.h"

namespace librarytest {
namespace {

// Cuts the service's password iteration count to 1000 so that registering the account stays quick.
devserver::Options fastService() {
  devserver::Options options;
  options.passwordIterations = 1000;
  return options;
}

// Posts a form to an API path. It throws if there is no reply or if response_code is not 10000,
// and otherwise answers response_data.
nlohmann::json call(const devserver::DevServer& server, const std::string& path, const httplib::Params& form) {
  httplib::Client client(server.baseUrl());
  auto result = client.Post("/api" + path, form);
  if (!result) throw std::runtime_error(path + ": no reply");
  auto reply = nlohmann::json::parse(result->body);
  if (reply["response_code"] != 10000) throw std::runtime_error(path + ": " + result->body);
  return reply["response_data"];
}

}  // namespace

SetScreenTest::SetScreenTest()
    : server_(fastService()), window_(ui::Window::create()), driver_(window_) {
  server_.start();
  net::setBaseUrl(server_.apiBaseUrl());
  // The data store must be set up before the image cache, the upload manager and the user record
  // use it.
  EXPECT_TRUE(setUpDataStore());
  images_ = PVImageCache::initWithNamespace("default");
  manager_ = std::make_unique<UploadManager>(*images_, net::UploadClient(server_.uploadUrl()));

  auto account = call(server_, "/user/register", {{"username", "sets@example.com"}, {"password", sha1("secret")}});
  // The upload token is requested with the new session id, so registration must come first.
  auto token = call(server_, "/memo/upload_token", {{"session_id", account["session_id"].get<std::string>()}});
  auto user = store::mainContext().create<User>();
  user_id_ = account["user_id"].get<std::string>();
  user->user_id = user_id_;
  user->session_id = account["session_id"].get<std::string>();
  user->upload_token = token["upload_token"].get<std::string>();
  user->isLogin = true;
  store::mainContext().saveIntoParent();
  // Marks the review guide as finished.
  GuideManager::sharedInstance().setFinishGuide1_inReview(true);

  // The observer captures this, so it is only valid for as long as the fixture lives.
  observer_ = foundation::NotificationCenter::defaultCenter().addObserver(
      kNeedUploadNotification, [this](const foundation::Notification&) {
        ++needUploads_;
        // With autoUpload_ off, posts are still counted, and the test drives uploads itself with
        // pass().
        if (autoUpload_) manager_->startupload();
      });
  window_->makeKeyAndVisible();
  navigation_ = ui::NavigationController::create(std::make_shared<ui::ViewController>());
  window_->setRootViewController(navigation_);
  runUntilIdle();
}

SetScreenTest::~SetScreenTest() {
  window_->setRootViewController(nullptr);
  for (const auto& layer : window_->subviews()) {
    for (const auto& v : std::vector<ui::ViewPtr>(layer->subviews())) v->removeFromSuperview();
  }
  runUntilIdle();
  // Background work finishes before the reading context is released and the store is cleaned up.
  foundation::dispatch::waitForAllQueues();
  reader_.reset();
  store::cleanUp();
}

std::shared_ptr<MemoSet> SetScreenTest::addSet(const std::string& native_set_id, const std::string& course_id,
                                               const std::string& set_name) {
  auto set = store::mainContext().create<MemoSet>();
  set->native_set_id = native_set_id;
  set->course_id = course_id;
  set->courese_name = CourseUtils::courseid_to_courename(course_id);
  set->set_name = set_name;
  // The set's create time is its native id.
  set->create_time = native_set_id;
  set->user_id = user_id_;
  store::mainContext().saveIntoParent();
  return set;
}

std::shared_ptr<Memo> SetScreenTest::addNote(const MemoSet& set, const NoteSeed& seed) {
  // filed_ numbers notes in filing order: the third note gets create time 1773000003.
  ++filed_;
  auto note = store::mainContext().create<Memo>();
  note->native_memo_id = seed.native_memo_id;
  note->native_set_id = set.native_set_id.get();
  note->title = seed.title;
  note->content = seed.content;
  note->course_id = set.course_id.get();
  note->course_name = set.courese_name.get();
  note->user_id = seed.user_id.empty() ? user_id_ : seed.user_id;
  note->reviewed_times_in_plan = seed.step;
  if (seed.dueInDays) note->due_time = day(*seed.dueInDays);
  note->plan_update_time = day(-1);
  note->allow_review = seed.allow_review;
  note->create_time = std::to_string(1773000000 + filed_);
  // A zero last_edit_time falls back to the same filing-order value, so the notes' edit times rise
  // in the order they were filed.
  note->last_edit_time = seed.last_edit_time != 0 ? seed.last_edit_time : 1773000000 + filed_;
  store::mainContext().saveIntoParent();
  return note;
}

void SetScreenTest::pass() {
  manager_->startupload();
  // runUntilIdle lets every reply of the pass be applied before the test checks the results.
  runUntilIdle();
}

std::shared_ptr<Memo> SetScreenTest::storedNote(const std::string& native_memo_id) {
  // Each call replaces reader_ with a new context so the record is read as the file holds it now.
  // Records from an earlier call belong to the released context.
  reader_ = store::newContext();
  return reader_->findFirst<Memo>("native_memo_id == %@", {native_memo_id});
}

std::shared_ptr<MemoSet> SetScreenTest::storedSet(const std::string& native_set_id) {
  reader_ = store::newContext();
  return reader_->findFirst<MemoSet>("native_set_id == %@", {native_set_id});
}

std::optional<devserver::StoredNote> SetScreenTest::serviceNote(const std::string& native_memo_id) const {
  for (const auto& note : server_.notes(user_id_)) {
    if (note.nativeMemoId == native_memo_id) return note;
  }
  return std::nullopt;
}

std::string SetScreenTest::day(int n) const {
  // Adds n whole days of 24 hours to the clock's current time and formats the local date, so
  // day(-1) is yesterday.
  return foundation::formatLocal(foundation::Clock::current().now() + std::chrono::hours(24) * n, "%Y-%m-%d");
}

}  // namespace librarytest
