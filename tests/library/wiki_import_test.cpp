/*
 * Tests WikiImport::start, which adds library entries as notes to a named set of a subject and
 * reports a WikiImportOutcome through a completion that runs later on the run loop, and also tests
 * Wiki::listFromReplyData. The fixture counts posts of kNeedUploadNotification through an observer
 * it registers at construction. run starts an import, drives the loop to idle and hands back the
 * outcome, and notesOf lists a set's notes by its native id. executeSql writes straight to the
 * store's SQLite file, which lets a test install a trigger that makes a save fail.
 */
#include "library/wiki_import.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plan/epoch_sequence.h"
#include "plan/time_uitls.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/store.h"
#include "support/note_fixture.h"

namespace {

// Content is derived from the title, so a test can trace it: entry("q2") has content "<p>answer of
// q2</p>". tag_id is fixed at 7, and img stays empty unless one is given.
Wiki entry(std::string title, std::string img = "") {
  Wiki w;
  w.tag_id = 7;
  w.title = std::move(title);
  w.content = "<p>answer of " + w.title + "</p>";
  w.img = std::move(img);
  return w;
}

class WikiImportTest : public testsupport::NoteTest {
 protected:
  // The observer is registered before any test body runs, so every upload notification posted
  // during a test is counted in uploadPosts_.
  WikiImportTest()
      : token_(foundation::NotificationCenter::defaultCenter().addObserver(
            kNeedUploadNotification, [this](const foundation::Notification&) { ++uploadPosts_; })) {}

  WikiImportOutcome run(std::string setName, std::string courseID, std::vector<Wiki> entries) {
    std::optional<WikiImportOutcome> result;
    WikiImport::start({kUser, std::move(setName), std::move(courseID), std::move(entries)},
                      [&](const WikiImportOutcome& o) { result = o; });
    // The completion is deferred. Right after start the optional is still empty, and only
    // runUntilIdle delivers the outcome.
    EXPECT_FALSE(result) << "the completion never runs inside the call";
    runUntilIdle();
    EXPECT_TRUE(result);
    // If the completion never ran, the failure is already recorded and a default outcome lets the
    // test go on.
    return result.value_or(WikiImportOutcome{});
  }

  std::vector<std::shared_ptr<Memo>> notesOf(const std::string& nativeSetID) {
    return store::mainContext().findAll<Memo>("native_set_id == %@", {nativeSetID});
  }

  void executeSql(const std::string& sql) {
    sqlite3* db = nullptr;
    // This is the same file the store uses in the fixture's data folder. ASSERT_EQ in a void
    // function returns early if the open fails.
    ASSERT_EQ(sqlite3_open((dataFolder() / "varnelo.sqlite").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // SQLite's message, if any, is appended to the failure. sqlite3_free does nothing when given
    // null.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  int uploadPosts_ = 0;

 private:
  foundation::ObserverToken token_;
};

TEST_F(WikiImportTest, ANewSetTakesTheLookupCourseAndItsNotesTakeTheSets) {
  // A set of the same name under another subject, and a deleted one of this subject, are not the set.
  addSet("other-course", "6", "三角函数");
  auto deleted = addSet("deleted", "398", "三角函数");
  deleted->isdelete = true;
  ASSERT_TRUE(store::mainContext().saveIntoParent());

  // No set named "三角函数" is live under course "398", so a new one is made. The entries' img values
  // have 3 and 4 characters.
  auto outcome = run("三角函数", "398", {entry("<b>q1</b>", "abc"), entry("q2", "abcd")});
  EXPECT_EQ(outcome.status, WikiImportOutcome::Status::Imported);
  EXPECT_STREQ(outcome.message(), "已成功加入");
  EXPECT_EQ(outcome.imported, 2);

  auto sets = store::mainContext().findAll<MemoSet>("set_name == %@ AND course_id == %@ AND isdelete == %@",
                                                     {"三角函数", "398", false});
  ASSERT_EQ(sets.size(), 1u);
  const auto& set = *sets[0];
  // "物理" is the subject name the test expects for course "398". Each note below takes the same
  // name.
  EXPECT_EQ(set.courese_name, "物理");
  EXPECT_EQ(set.user_id, kUser);
  EXPECT_FALSE(set.isupload.get());
  // The fixture's clock stands still, so the creation time equals the current seconds value.
  EXPECT_EQ(set.create_time, TimeUitls::miao());

  auto notes = notesOf(set.native_set_id.get().value());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->title, "<b>q1</b>");
  EXPECT_EQ(notes[0]->content, "<p>answer of <b>q1</b></p>");
  EXPECT_FALSE(notes[0]->img.has_value()) << "an img of 3 characters is no image";
  EXPECT_EQ(notes[1]->img, "abcd");
  for (const auto& note : notes) {
    EXPECT_EQ(note->course_id, "398");
    EXPECT_EQ(note->course_name, "物理");
    EXPECT_EQ(note->user_id, kUser);
    // A new note is first due one day after the day of its plan update.
    EXPECT_EQ(note->due_time, day(1));
    EXPECT_EQ(note->plan_update_time, day(0));
    EXPECT_EQ(note->allow_review, "1");
    EXPECT_EQ(note->reviewed_times_in_plan, 0);
    EXPECT_FALSE(note->is_upload.get());
    EXPECT_FALSE(note->memo_id.has_value());
  }
  // Two notes were imported, but only one upload notification was posted, so it is counted per
  // import.
  EXPECT_EQ(uploadPosts_, 1);
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(kFirstAddHeadViewKey));
}

TEST_F(WikiImportTest, NotesImportedIntoAnExistingSetTakeThatSetsSubject) {
  // The user picked a set of theirs whose subject differs from the library subject's.
  auto chosen = addSet("chosen", "16", "我的数学");
  chosen->courese_name = "数学";
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  auto outcome = run("我的数学", "16", {entry("q")});
  EXPECT_EQ(outcome.imported, 1);
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 1);
  auto notes = notesOf("chosen");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->course_id, "16");
  EXPECT_EQ(notes[0]->course_name, "数学");
}

TEST_F(WikiImportTest, EntriesWhoseTitleTheUserAlreadyHasAreSkipped) {
  addSet("target", "8", "力学");
  addMemo({.native_set_id = "elsewhere"})->title = "in another set";
  auto gone = addMemo({.isdelete = true});
  gone->title = "deleted note";
  addMemo({.user_id = "someone-else"})->title = "other user's";
  ASSERT_TRUE(store::mainContext().saveIntoParent());

  // Only "in another set" matches a live note of this user, since deleted notes and other users'
  // notes do not count. The second "twice" repeats a title within the batch and is skipped.
  // "Twice" differs in case and is kept. That gives 6 entries, 4 imported and 2 skipped, in their
  // given order.
  auto outcome = run("力学", "8",
                     {entry("in another set"), entry("deleted note"), entry("other user's"), entry("twice"),
                      entry("twice"), entry("Twice")});
  EXPECT_EQ(outcome.imported, 4);
  EXPECT_EQ(outcome.skipped, 2);
  std::vector<std::string> titles;
  for (const auto& note : notesOf("target")) titles.push_back(note->title.get().value());
  EXPECT_EQ(titles, (std::vector<std::string>{"deleted note", "other user's", "twice", "Twice"}));
}

TEST_F(WikiImportTest, EveryImportedNoteGetsADistinctEpochMillisecondsId) {
  // The clock stands still, so every note is made within one millisecond. The process's note ids have
  // advanced past it by one per id given, so the next is one more than the latest; two ids ahead are
  // taken.
  const int64_t now = std::stoll(TimeUitls::haomiao());
  const int64_t next = std::stoll(EpochSequence::nextNativeMemoId()) + 1;
  // Precondition: the id sequence is already ahead of the clock. Only then are the ids next and
  // next + 2 sure to be the ones the import would otherwise have taken.
  ASSERT_GE(next, now + 1);
  addMemo({.native_memo_id = std::to_string(next)});
  addMemo({.native_memo_id = std::to_string(next + 2)});
  auto outcome = run("集合", "5", {entry("a"), entry("b"), entry("c")});
  ASSERT_EQ(outcome.imported, 3);

  auto set = store::mainContext().findFirst<MemoSet>("set_name == %@", {"集合"});
  std::vector<std::string> ids;
  for (const auto& note : notesOf(set->native_set_id.get().value())) ids.push_back(note->native_memo_id.get().value());
  // With N = next, the ids N and N + 2 are taken, so the three notes get N + 1, N + 3 and N + 4.
  EXPECT_EQ(ids,
            (std::vector<std::string>{std::to_string(next + 1), std::to_string(next + 3), std::to_string(next + 4)}));

  // A second import in the same millisecond continues past them.
  run("集合", "5", {entry("d")});
  EXPECT_EQ(store::mainContext().findFirst<Memo>("title == %@", {"d"})->native_memo_id, std::to_string(next + 5));
}

TEST_F(WikiImportTest, NothingCheckedMakesNoSetAndSaysSo) {
  // An empty entry list creates no set, posts no upload notification and leaves the first-add flag
  // unset.
  auto outcome = run("空", "5", {});
  EXPECT_EQ(outcome.status, WikiImportOutcome::Status::NothingChecked);
  EXPECT_STREQ(outcome.message(), "请选择要加入的知识");
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 0);
  EXPECT_EQ(uploadPosts_, 0);
  EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey(kFirstAddHeadViewKey));
}

TEST_F(WikiImportTest, AFailedSaveIsReportedAndLeavesNothingBehind) {
  // The trigger aborts only the insert of the note titled "refused". The save fails as a whole, so
  // neither the "fine" note nor the new set is stored.
  executeSql("CREATE TRIGGER refuse BEFORE INSERT ON Memo WHEN NEW.title = 'refused' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto outcome = run("新集合", "5", {entry("fine"), entry("refused")});
  EXPECT_EQ(outcome.status, WikiImportOutcome::Status::SaveFailed);
  EXPECT_STREQ(outcome.message(), "加入失败,请重新再试");
  EXPECT_EQ(outcome.imported, 0);
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 0) << "no set without its notes";
  EXPECT_EQ(store::mainContext().count<Memo>(), 0);
  EXPECT_EQ(uploadPosts_, 0);
}

TEST(WikiTest, ReadsReplyItemsAndToleratesOddValues) {
  // Each type of reply item is covered: a full item with tag_id given as a numeric string, an item
  // whose values have the wrong types, and an item that is not an object.
  auto data = nlohmann::json::parse(R"([
    {"wiki_id": 3, "tag_id": "12", "title": "<i>q</i>", "subtitle": "s", "content": "a", "img": "k.png",
     "last_edit_time": "1700000000"},
    {"wiki_id": "x", "tag_id": null, "title": 5},
    "not an object"
  ])");
  auto wikis = Wiki::listFromReplyData(data);
  ASSERT_EQ(wikis.size(), 2u);
  // tag_id "12" is read as the number 12.
  EXPECT_EQ(wikis[0], (Wiki{3, 12, "<i>q</i>", "s", "a", "k.png", "1700000000"}));
  // The ill-typed item yields a default Wiki rather than being dropped, while the non-object item
  // is dropped.
  EXPECT_EQ(wikis[1], Wiki{});
  // A reply that is not an array gives an empty list.
  EXPECT_TRUE(Wiki::listFromReplyData(nlohmann::json::object()).empty());
}

}  // namespace
