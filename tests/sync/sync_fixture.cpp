/*
 * Builds the shared state of each upload-pass test, plus helpers that change records the way the
 * screens do. The constructor starts the in-process service, points the request layer and an
 * upload manager at it, opens the store and logs in a freshly registered account. Each change
 * helper sets the record's fields and flags and saves at once. pass starts one upload and waits
 * until every reply has been applied. The destructor drains the run loop and every queue before
 * the store is cleaned up.
 */
#include "sync_fixture.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "model/data_model.h"
#include "model/review_plain.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "plan/string_sha1.h"
#include "plan/time_uitls.h"
#include "platform/foundation/dispatch.h"
#include "platform/net/request.h"
#include "platform/store/store.h"

namespace synctest {
namespace {

devserver::Options fastService() {
  devserver::Options options;
  options.passwordIterations = 1000;
  return options;
}

// Posts a form straight to the service, bypassing the upload manager. Any reply without
// response_code 10000 throws; otherwise response_data is returned.
nlohmann::json call(const devserver::DevServer& server, const std::string& path, const httplib::Params& form) {
  httplib::Client client(server.baseUrl());
  auto result = client.Post("/api" + path, form);
  if (!result) throw std::runtime_error(path + ": no reply");
  auto reply = nlohmann::json::parse(result->body);
  if (reply["response_code"] != 10000) throw std::runtime_error(path + ": " + result->body);
  return reply["response_data"];
}

int64_t nowSeconds() { return foundation::epochSeconds(foundation::Clock::current().now()); }

}  // namespace

// The service must be started and the store set up before the manager and the login use them. The
// handler only counts forced log-outs, so no alert is shown.
SyncTest::SyncTest() : server_(fastService()) {
  server_.start();
  net::setBaseUrl(server_.apiBaseUrl());
  setUpDataStore();
  images_ = PVImageCache::initWithNamespace("default");
  manager_ = std::make_unique<UploadManager>(*images_, net::UploadClient(server_.uploadUrl()));
  manager_->setForcedLogoutHandler([this] { ++forcedLogouts_; });
  account_ = login("first@example.com");
}

SyncTest::~SyncTest() {
  // Draining first keeps any step still queued from touching the store after store::cleanUp.
  runUntilIdle();
  foundation::dispatch::waitForAllQueues();
  store::cleanUp();
}

Account SyncTest::login(const std::string& email) {
  auto data = call(server_, "/user/register", {{"username", email}, {"password", sha1("secret")}});
  Account account{data["user_id"], data["session_id"]};
  auto token = call(server_, "/memo/upload_token", {{"session_id", account.session_id}});
  auto user = store::mainContext().create<User>();
  user->user_id = account.user_id;
  user->session_id = account.session_id;
  user->email = email;
  user->upload_token = token["upload_token"].get<std::string>();
  user->isLogin = true;
  save();
  return account;
}

void SyncTest::logOut() {
  // The plans are deleted first because the user id is read from the session that logOut ends.
  store::mainContext().deleteAll<ReviewPlain>("user_id == %@", {UserManager::sharedInstance().getUser_id().value()});
  UserManager::sharedInstance().logOut();
}

void SyncTest::pass() {
  manager_->startupload();
  runUntilIdle();
}

void SyncTest::save() { store::mainContext().saveIntoParent(); }

std::shared_ptr<MemoSet> SyncTest::newSet(const std::string& nativeSetId, const std::string& name) {
  auto set = store::mainContext().create<MemoSet>();
  set->native_set_id = nativeSetId;
  set->set_name = name;
  set->course_id = "16";
  set->courese_name = "数学";
  set->create_time = std::to_string(nowSeconds());
  set->last_edit_time = nowSeconds();
  // A record belongs to whichever user is logged in at the moment it is made.
  set->user_id = UserManager::sharedInstance().getUser_id();
  save();
  return set;
}

std::shared_ptr<Memo> SyncTest::newNote(const std::string& nativeMemoId, const std::string& nativeSetId,
                                        const std::string& title) {
  auto note = store::mainContext().create<Memo>();
  note->title = title;
  note->content = "<p>answer of " + title + "</p>";
  note->native_set_id = nativeSetId;
  note->native_memo_id = nativeMemoId;
  note->plan_update_time = TimeUitls::getCurrentTime_yyyy_MM_dd();
  note->due_time = TimeUitls::currentDay_add(1);
  note->allow_review = "1";
  note->last_edit_time = nowSeconds();
  note->create_time = std::to_string(nowSeconds());
  note->user_id = UserManager::sharedInstance().getUser_id();
  note->course_id = "16";
  note->course_name = "数学";
  save();
  return note;
}

void SyncTest::renameSet(MemoSet& set, const std::string& name) {
  set.set_name = name;
  set.modify = true;
  set.isupload = false;
  // The +1 puts the edit time after the creation time, even within the same second.
  set.last_edit_time = nowSeconds() + 1;
  save();
}

void SyncTest::deleteSet(MemoSet& set) {
  set.isdelete = true;
  set.isupload = false;
  // Notes of the set that are not yet deleted are marked deleted and their other changes cleared,
  // so only their discard remains.
  for (const auto& n : store::mainContext().findAll<Memo>("user_id == %@ AND native_set_id == %@ AND isdelete == %@",
                                                          {*set.user_id, *set.native_set_id, false})) {
    n->isdelete = true;
    n->modify = false;
    n->reviewmodify = false;
    n->is_upload = false;
  }
  save();
}

void SyncTest::edit(Memo& note, const std::string& title) {
  note.title = title;
  note.modify = true;
  note.is_upload = false;
  note.last_edit_time += 1;
  save();
}

void SyncTest::review(Memo& note, bool remembered) {
  note.reviewed_times += 1;
  if (remembered) note.reviewed_times_in_plan += 1;
  else note.forgotten_times += 1;
  // Adding reviewed_times keeps reviews made in the same second apart: the first review gives now
  // + 1 and the second gives now + 2.
  note.review_time = std::to_string(nowSeconds() + note.reviewed_times);
  note.review_result = remembered ? "1" : "0";
  note.review_mode = "plane";
  note.due_time = TimeUitls::currentDay_add(2);
  note.reviewmodify = true;
  note.is_upload = false;
  save();
}

void SyncTest::toggleReview(Memo& note) {
  // Any value other than "1" becomes "1".
  note.allow_review = note.allow_review == "1" ? "0" : "1";
  note.activity_status_change = true;
  note.is_upload = false;
  save();
}

void SyncTest::deleteNote(Memo& note) {
  note.isdelete = true;
  note.is_upload = false;
  save();
}

std::shared_ptr<UploadImage> SyncTest::pendingImage(const std::string& key) {
  bool stored = false;
  images_->storeImage_forKey_toDisk_complectBlock(graphics::Image::filled(30, 20, graphics::Color::white()), key,
                                                  true, [&](const std::filesystem::path&) { stored = true; });
  // The loop is drained so the completion block has run before stored is checked.
  runUntilIdle();
  EXPECT_TRUE(stored);
  auto record = store::mainContext().create<UploadImage>();
  record->image_name = key;
  save();
  return record;
}

std::shared_ptr<Memo> SyncTest::note(const std::string& nativeMemoId) {
  // Returns null when no record has that id, which the tests use to see that a deletion settled.
  return store::mainContext().findFirst<Memo>("native_memo_id == %@", {nativeMemoId});
}

std::shared_ptr<MemoSet> SyncTest::set(const std::string& nativeSetId) {
  return store::mainContext().findFirst<MemoSet>("native_set_id == %@", {nativeSetId});
}

}  // namespace synctest
