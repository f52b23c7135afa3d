/*
 * NoteTest opens the store in the temporary data folder and files a logged-in User for kUser. Its
 * helpers build Memo and MemoSet records for that user and save them into the parent context.
 * makeMemo fills every field from NoteFields and a per-test counter, so ids, titles and edit times
 * follow creation order. reopenStore and resetStore close the store; resetStore also deletes its
 * files and logs kUser in again.
 */
#include "support/note_fixture.h"

#include <filesystem>

#include "model/data_model.h"
#include "model/user.h"
#include "plan/time_uitls.h"
#include "platform/foundation/clock.h"
#include "platform/store/store.h"

namespace testsupport {

NoteTest::NoteTest() {
  EXPECT_TRUE(setUpDataStore());
  logIn();
}

NoteTest::~NoteTest() { store::cleanUp(); }

void NoteTest::logIn() {
  auto& context = store::mainContext();
  auto user = context.create<User>();
  user->user_id = kUser;
  user->isLogin = true;
  EXPECT_TRUE(context.saveIntoParent());
}

std::shared_ptr<Memo> NoteTest::makeMemo(const NoteFields& fields) {
  auto memo = store::mainContext().create<Memo>();
  ++nextId_;
  // The default id is 1773100000000 plus the counter, so the first memo gets "1773100000001".
  memo->native_memo_id = fields.native_memo_id.value_or(std::to_string(1773100000000 + nextId_));
  // Title and content carry the counter too: the first memo is Q1/A1.
  memo->title = "Q" + std::to_string(nextId_);
  memo->content = "A" + std::to_string(nextId_);
  memo->user_id = fields.user_id.empty() ? kUser : fields.user_id;
  memo->course_name = fields.course_name;
  memo->native_set_id = fields.native_set_id;
  memo->reviewed_times_in_plan = fields.step;
  if (fields.dueInDays) memo->due_time = day(*fields.dueInDays);
  memo->allow_review = fields.allow_review;
  // A last_edit_time of 0 means 1773000000 plus the counter, so later memos are edited later.
  memo->last_edit_time = fields.last_edit_time != 0 ? fields.last_edit_time : 1773000000 + nextId_;
  memo->isdelete = fields.isdelete;
  memo->fistswitchtoleft = fields.fistswitchtoleft;
  memo->is_upload = true;
  // plan_update_time is the day before today by the manual clock.
  memo->plan_update_time = day(-1);
  return memo;
}

std::shared_ptr<Memo> NoteTest::addMemo(const NoteFields& fields) {
  auto memo = makeMemo(fields);
  EXPECT_TRUE(store::mainContext().saveIntoParent());
  return memo;
}

// All `count` memos go into a single save.
void NoteTest::addMemos(int count, const NoteFields& fields) {
  for (int i = 0; i < count; ++i) makeMemo(fields);
  EXPECT_TRUE(store::mainContext().saveIntoParent());
}

std::shared_ptr<MemoSet> NoteTest::addSet(const std::string& native_set_id, const std::string& course_id,
                                          const std::string& set_name) {
  auto set = store::mainContext().create<MemoSet>();
  set->native_set_id = native_set_id;
  set->course_id = course_id;
  set->set_name = set_name;
  set->user_id = kUser;
  EXPECT_TRUE(store::mainContext().saveIntoParent());
  return set;
}

void NoteTest::reopenStore() {
  store::cleanUp();
  EXPECT_TRUE(setUpDataStore());
}

// Deletes every file in the data folder whose name starts with kStoreName, so side files go along
// with the main file. The new file has no User, so logIn runs again.
void NoteTest::resetStore() {
  store::cleanUp();
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder())) {
    if (entry.path().filename().string().starts_with(kStoreName)) std::filesystem::remove(entry.path());
  }
  EXPECT_TRUE(setUpDataStore());
  logIn();
}

std::string NoteTest::day(int n) const {
  // Adds n whole days to the clock's now and formats the local date, so negative n gives past
  // days.
  return foundation::formatLocal(foundation::Clock::current().now() + std::chrono::hours(24) * n, "%Y-%m-%d");
}

std::string NoteTest::today_yyyyMMdd() const { return TimeUitls::getCurrentTime_yyyyMMdd(); }

}  // namespace testsupport
