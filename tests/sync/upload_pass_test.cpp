// An upload pass against the development service over real HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "api/pull_requests.h"
#include "model/data_model.h"
#include "model/user_manager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "support/jpeg_tables.h"
#include "sync_fixture.h"

namespace synctest {
namespace {

using devserver::Fault;

constexpr const char* kImageKey = "202603/memo/0123456789abcdef0123456789abcdef01234567.jpg";

class UploadPassTest : public SyncTest {
 protected:
  std::optional<devserver::StoredNote> storedNote(const std::string& nativeMemoId) {
    for (const auto& n : server_.notes(account_.user_id)) {
      if (n.nativeMemoId == nativeMemoId) return n;
    }
    return std::nullopt;
  }
};

TEST_F(UploadPassTest, RoundTripCarriesEveryKindOfChangeAndSettlesTheFlags) {
  auto set = newSet("1773100000", "代数");
  auto first = newNote("1773108000001", "1773100000", "q1");
  auto second = newNote("1773108000002", "1773100000", "q2");
  auto image = pendingImage(kImageKey);
  pass();

  EXPECT_TRUE(set->isupload);
  EXPECT_EQ(server_.setCount(account_.user_id), 1);
  for (const auto& n : {first, second}) {
    EXPECT_TRUE(n->is_upload);
    ASSERT_TRUE(n->memo_id);
    EXPECT_EQ(storedNote(*n->native_memo_id)->memoId, *n->memo_id);
  }
  EXPECT_TRUE(image->is_upload);
  ASSERT_TRUE(server_.object(kImageKey));
  const std::string uploaded = *server_.object(kImageKey);
  EXPECT_EQ(testsupport::firstQuantizationEntries(std::vector<uint8_t>(uploaded.begin(), uploaded.end())),
            testsupport::kQuality100Entries)
      << "an image is uploaded as a JPEG at quality 1.0";

  review(*first, true);
  toggleReview(*second);
  renameSet(*set, "几何");
  pass();
  EXPECT_EQ(storedNote("1773108000001")->reviewedTimes, 1);
  EXPECT_EQ(server_.reviewLogCount(account_.user_id), 1);
  EXPECT_EQ(storedNote("1773108000002")->allowReview, "0");
  EXPECT_EQ(server_.sets(account_.user_id).front().setName, "几何");
  EXPECT_FALSE(first->reviewmodify);
  EXPECT_FALSE(second->activity_status_change);
  EXPECT_FALSE(set->modify);
  for (bool uploaded : {first->is_upload, second->is_upload, set->isupload}) EXPECT_TRUE(uploaded);

  edit(*first, "q1 edited");
  review(*first, false);
  deleteNote(*second);
  pass();
  auto stored = storedNote("1773108000001");
  EXPECT_EQ(stored->title, "q1 edited");
  EXPECT_EQ(stored->forgottenTimes, 1);
  EXPECT_EQ(server_.receivedCount("/memo/update_all_fields"), 1);
  EXPECT_EQ(server_.receivedCount("/memo/update_review"), 1) << "an edited note is not in the batch";
  EXPECT_TRUE(storedNote("1773108000002")->discarded);
  EXPECT_EQ(note("1773108000002"), nullptr);
  EXPECT_TRUE(first->is_upload);
  EXPECT_FALSE(first->modify || first->reviewmodify);

  deleteSet(*set);
  pass();
  EXPECT_EQ(server_.setCount(account_.user_id), 0);
  EXPECT_EQ(server_.noteCount(account_.user_id), 0);
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 0);
  EXPECT_EQ(store::mainContext().count<Memo>(), 0);
}

TEST_F(UploadPassTest, NoteDeletedBeforeItReachedTheServerIsRemovedWithoutARequest) {
  auto n = newNote("1773108000001", "1773100000", "q");
  deleteNote(*n);
  pass();
  EXPECT_EQ(store::mainContext().count<Memo>(), 0);
  EXPECT_EQ(server_.receivedCount("/memo/add_memo") + server_.receivedCount("/memo/discard"), 0);
}

TEST_F(UploadPassTest, NoteReviewedBeforeItsFirstUploadIsAddedWithItsReviewState) {
  newSet("1773100000", "s");
  auto n = newNote("1773108000001", "1773100000", "q");
  review(*n, true);
  review(*n, true);
  pass();
  EXPECT_EQ(storedNote("1773108000001")->planReviewedTimes, 2);
  auto data = server_.received("/memo/update_review");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]["memo_review_data"], "[]");
  EXPECT_EQ(server_.received("/review/log_detail")[0]["review_log"], "[]");
  EXPECT_FALSE(n->reviewmodify);
  EXPECT_TRUE(n->is_upload);
}

// The add carries the counts of a note reviewed before its first upload, but its latest answer goes
// only to the answers' log, which needs the id the add's reply gives. Sent in the same pass; when it
// fails, the review part stays pending and the next pass's batch carries it.
TEST_F(UploadPassTest, AnswerOfANoteReviewedBeforeItsFirstUploadReachesTheLog) {
  for (const bool logFailsFirst : {false, true}) {
    SCOPED_TRACE(logFailsFirst ? "the log fails once" : "the log succeeds");
    const std::string nativeId = logFailsFirst ? "1773108000002" : "1773108000001";
    auto n = newNote(nativeId, "1773100000", "q");
    review(*n, false);
    const int logsBefore = server_.reviewLogCount(account_.user_id);
    // The pass sends two logs: its (empty) batch and the added note's.
    if (logFailsFirst) server_.script("/review/log_detail", Fault::httpStatus(500).times(2));
    pass();
    ASSERT_TRUE(n->memo_id);
    if (logFailsFirst) {
      EXPECT_EQ(server_.reviewLogCount(account_.user_id), logsBefore);
      EXPECT_TRUE(n->reviewmodify) << "the answer is not logged yet";
      EXPECT_FALSE(n->is_upload);
      pass();
    }
    EXPECT_EQ(server_.reviewLogCount(account_.user_id), logsBefore + 1);
    auto log = nlohmann::json::parse(server_.received("/review/log_detail").back().at("review_log"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["memo_id"], *n->memo_id);
    EXPECT_EQ(log[0]["review_time"], *n->review_time);
    EXPECT_EQ(log[0]["review_result"], "0");
    EXPECT_EQ(storedNote(nativeId)->forgottenTimes, 1);
    EXPECT_FALSE(n->reviewmodify);
    EXPECT_TRUE(n->is_upload);
  }
}

// The paths of a note's own requests (the review batch aside).
const char* const kNotePaths[] = {"/memo/add_memo", "/memo/update_all_fields", "/memo/modify_memo",
                                  "/memo/change_review_status", "/memo/discard"};

TEST_F(UploadPassTest, NoteOnlyReviewedGoesInTheBatchAndGetsNoRequestOfItsOwn) {
  auto n = newNote("1773108000001", "1773100000", "q");
  pass();
  std::map<std::string, int> before;
  for (const char* path : kNotePaths) before[path] = server_.receivedCount(path);
  review(*n, true);
  pass();
  EXPECT_EQ(server_.receivedCount("/memo/update_review"), 1);
  for (const char* path : kNotePaths) EXPECT_EQ(server_.receivedCount(path), before[path]) << path;
  EXPECT_FALSE(n->reviewmodify);
  EXPECT_TRUE(n->is_upload);
}

TEST_F(UploadPassTest, EmptyServerIdCountsAsNone) {
  auto edited = newNote("1773108000001", "1773100000", "q");
  edited->memo_id = "";
  edited->modify = true;
  auto deleted = newNote("1773108000002", "1773100000", "gone");
  deleted->memo_id = "";
  deleted->isdelete = true;
  save();
  pass();
  EXPECT_EQ(server_.receivedCount("/memo/add_memo"), 1);
  EXPECT_EQ(server_.receivedCount("/memo/modify_memo") + server_.receivedCount("/memo/discard"), 0);
  ASSERT_TRUE(edited->memo_id);
  EXPECT_FALSE(edited->memo_id->empty());
  EXPECT_EQ(storedNote("1773108000001")->memoId, *edited->memo_id);
  EXPECT_EQ(note("1773108000002"), nullptr) << "a deletion the server never needed stays pending";
}

// The data reply confirms the batch only with "done" 1 in its data.
TEST_F(UploadPassTest, BatchStaysPendingUnlessTheDataReplySaysDone) {
  auto n = newNote("1773108000001", "1773100000", "q");
  pass();
  for (const char* data : {R"({"done":0})", R"({})", R"({"done":2})"}) {
    SCOPED_TRACE(data);
    review(*n, true);
    server_.script("/memo/update_review",
                   Fault::body(std::string(R"({"response_code":10000,"message":"ok","response_data":)") + data + "}",
                               "application/json"));
    pass();
    EXPECT_TRUE(n->reviewmodify);
    EXPECT_FALSE(n->is_upload);
  }
  pass();  // the service's own reply says done
  EXPECT_FALSE(n->reviewmodify);
  EXPECT_TRUE(n->is_upload);
}

// With one free slot of the request layer left, the log goes out first: the data request waits for
// the slot as long as the log is held.
TEST_F(UploadPassTest, ReviewLogStartsBeforeTheReviewData) {
  auto n = newNote("1773108000001", "1773100000", "q");
  pass();
  review(*n, true);
  server_.script("/memo/upload_token", Fault::hold().times(net::kMaxRequestsInFlight - 1));
  std::vector<std::shared_ptr<GettokenRequest>> occupying;
  for (int i = 0; i < net::kMaxRequestsInFlight - 1; ++i) {
    occupying.push_back(std::make_shared<GettokenRequest>());
    occupying.back()->start([](net::Request&) {}, [](net::Request&) {});
  }
  ASSERT_TRUE(server_.waitUntilHeld("/memo/upload_token", net::kMaxRequestsInFlight - 1, std::chrono::seconds(10)));
  server_.script("/review/log_detail", Fault::hold());
  manager_->startupload();
  EXPECT_TRUE(server_.waitUntilHeld("/review/log_detail", 1, std::chrono::seconds(10)))
      << "the review data took the last slot first";
  EXPECT_EQ(server_.receivedCount("/memo/update_review"), 0);
  server_.release("/review/log_detail");
  server_.release("/memo/upload_token", net::kMaxRequestsInFlight - 1);
  runUntilIdle();
  EXPECT_EQ(server_.receivedCount("/memo/update_review"), 1);
  EXPECT_FALSE(n->reviewmodify);
}

TEST_F(UploadPassTest, EmptyBatchStartsNeitherReviewRequest) {
  newNote("1773108000001", "1773100000", "q");
  pass();
  EXPECT_EQ(server_.receivedCount("/memo/update_review") + server_.receivedCount("/review/log_detail"), 0);
}

TEST_F(UploadPassTest, BatchTextsReachTheServerAsBuilt) {
  auto a = newNote("1773108000001", "1773100000", "a");
  auto b = newNote("1773108000002", "1773100000", "b");
  pass();
  review(*a, true);
  review(*b, false);
  b->review_mode.reset();
  save();
  pass();
  auto data = nlohmann::json::parse(server_.received("/memo/update_review").at(0).at("memo_review_data"));
  auto log = nlohmann::json::parse(server_.received("/review/log_detail").at(0).at("review_log"));
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]["memo_id"], *a->memo_id);
  EXPECT_EQ(data[1]["forgotten_times"], 1);  // a JSON number
  EXPECT_EQ(log[1]["memo_id"], *b->memo_id);
  EXPECT_FALSE(log[1].contains("review_mode"));
  EXPECT_EQ(server_.reviewLogCount(account_.user_id), 2);
}

TEST_F(UploadPassTest, NoteWithSeveralChangesKeepsPendingUntilEachIsSent) {
  auto n = newNote("1773108000001", "1773100000", "q");
  pass();
  edit(*n, "q2");
  toggleReview(*n);
  pass();  // the edit goes first
  EXPECT_FALSE(n->modify);
  EXPECT_TRUE(n->activity_status_change);
  EXPECT_FALSE(n->is_upload);
  pass();
  EXPECT_TRUE(n->is_upload);
  EXPECT_EQ(storedNote("1773108000001")->allowReview, "0");
  EXPECT_EQ(storedNote("1773108000001")->title, "q2");
}

// Only the status call confirms a change of review status: the add and update-all replies carry
// allow_review too, but a toggle made before their reply must still go out by its own call.
struct StatusWithOtherChanges {
  const char* name;
  bool uploadedFirst;  // the note reached the server before it was toggled
  const char* sentFirst;
};

void PrintTo(const StatusWithOtherChanges& c, std::ostream* os) { *os << c.name; }

class StatusChangeTest : public UploadPassTest, public ::testing::WithParamInterface<StatusWithOtherChanges> {};

TEST_P(StatusChangeTest, OnlyTheStatusReplyClearsTheStatusChange) {
  const auto& c = GetParam();
  auto n = newNote("1773108000001", "1773100000", "q");
  if (c.uploadedFirst) {
    pass();
    edit(*n, "q2");
    review(*n, true);
  }
  toggleReview(*n);
  pass();
  EXPECT_EQ(server_.receivedCount(c.sentFirst), 1);
  EXPECT_EQ(server_.receivedCount("/memo/change_review_status"), 0);
  EXPECT_TRUE(n->activity_status_change) << c.sentFirst << " cleared the status change";
  EXPECT_FALSE(n->is_upload);
  EXPECT_FALSE(n->modify || n->reviewmodify);

  pass();
  ASSERT_EQ(server_.receivedCount("/memo/change_review_status"), 1);
  EXPECT_EQ(server_.received("/memo/change_review_status")[0]["action"], "inactivate");
  EXPECT_FALSE(n->activity_status_change);
  EXPECT_TRUE(n->is_upload);
  EXPECT_EQ(storedNote("1773108000001")->allowReview, "0");
}

INSTANTIATE_TEST_SUITE_P(Replies, StatusChangeTest,
                         ::testing::Values(StatusWithOtherChanges{"AddMemo", false, "/memo/add_memo"},
                                           StatusWithOtherChanges{"UpdateAllFields", true, "/memo/update_all_fields"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadPassTest, SetChangedThenDeletedGoesOutAsDiscard) {
  auto s = newSet("1773100000", "s");
  pass();
  renameSet(*s, "t");
  deleteSet(*s);
  pass();
  EXPECT_EQ(server_.receivedCount("/memo_set/modify"), 0);
  EXPECT_EQ(server_.receivedCount("/memo_set/discard"), 1);
  EXPECT_EQ(set("1773100000"), nullptr);
}

// A change made while its note's request is in flight: the reply for the older state leaves it pending.
struct InFlightChange {
  const char* name;
  std::function<void(SyncTest&, Memo&)> change;
  const char* nextPath;  // what the next pass sends for it
};

void PrintTo(const InFlightChange& c, std::ostream* os) { *os << c.name; }

class EditDuringPassTest : public UploadPassTest, public ::testing::WithParamInterface<InFlightChange> {};

TEST_P(EditDuringPassTest, ReplyForTheOlderStateLeavesTheNewerChangePending) {
  const auto& c = GetParam();
  auto n = newNote("1773108000001", "1773100000", "older");
  server_.script("/memo/add_memo", Fault::hold());
  manager_->startupload();
  ASSERT_TRUE(server_.waitUntilHeld("/memo/add_memo", 1, std::chrono::seconds(10)));
  c.change(*this, *n);
  server_.release("/memo/add_memo");
  runUntilIdle();
  ASSERT_TRUE(n->memo_id) << "the add reply still gives the note its server id";
  EXPECT_FALSE(n->is_upload);

  pass();
  EXPECT_EQ(server_.receivedCount(c.nextPath), 1);
  if (n->isdelete) {
    EXPECT_EQ(note("1773108000001"), nullptr);
    EXPECT_EQ(server_.noteCount(account_.user_id), 0);
    return;
  }
  EXPECT_TRUE(n->is_upload);
  EXPECT_FALSE(n->modify || n->reviewmodify || n->activity_status_change);
  auto stored = storedNote("1773108000001");
  EXPECT_EQ(stored->title, *n->title);
  EXPECT_EQ(stored->reviewedTimes, n->reviewed_times);
  EXPECT_EQ(stored->allowReview, *n->allow_review);
  EXPECT_EQ(server_.noteCount(account_.user_id), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EditDuringPassTest,
    ::testing::Values(
        InFlightChange{"Edit", [](SyncTest& t, Memo& m) { t.edit(m, "newer"); }, "/memo/modify_memo"},
        InFlightChange{"Review", [](SyncTest& t, Memo& m) { t.review(m, true); }, "/memo/update_review"},
        InFlightChange{"ReviewToggle", [](SyncTest& t, Memo& m) { t.toggleReview(m); }, "/memo/change_review_status"},
        InFlightChange{"Delete", [](SyncTest& t, Memo& m) { t.deleteNote(m); }, "/memo/discard"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadPassTest, OverlappingPassLeavesRecordsInFlightAlone) {
  newSet("1773100000", "s");
  newNote("1773108000001", "1773100000", "q");
  server_.script("/memo/add_memo", Fault::hold());
  server_.script("/memo_set/create", Fault::hold());
  manager_->startupload();
  ASSERT_TRUE(server_.waitUntilHeld("/memo/add_memo", 1, std::chrono::seconds(10)));
  ASSERT_TRUE(server_.waitUntilHeld("/memo_set/create", 1, std::chrono::seconds(10)));
  std::atomic<bool> secondStarted = false;
  manager_->startupload_fromSettingwithSuccBlock([&](bool) { secondStarted = true; });
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return secondStarted.load(); }));
  server_.release("/memo/add_memo");
  server_.release("/memo_set/create");
  runUntilIdle();
  EXPECT_EQ(server_.receivedCount("/memo/add_memo"), 1);
  EXPECT_EQ(server_.receivedCount("/memo_set/create"), 1);
  EXPECT_TRUE(note("1773108000001")->is_upload);
  pass();  // the claims were released with the replies
  EXPECT_EQ(server_.receivedCount("/memo/add_memo"), 1);
  EXPECT_EQ(server_.noteCount(account_.user_id), 1);
}

// A pass that fetches a record just before an earlier pass's reply confirms it must not send the copy
// it fetched. The second pass below first starts requests for sets renamed meanwhile (earlier in the
// store's order), so the first pass's create replies are applied between its fetch and its claims.
TEST_F(UploadPassTest, PassNeverResendsARecordConfirmedBetweenItsFetchAndItsClaim) {
  constexpr int kSets = 40, kRenamed = 400;
  std::vector<std::shared_ptr<MemoSet>> renamed;
  for (int i = 0; i < kRenamed; ++i) {
    renamed.push_back(newSet(std::to_string(1773000000 + i), "r"));
    renamed.back()->isupload = true;  // as if uploaded already
  }
  save();
  for (int i = 0; i < kSets; ++i) newSet(std::to_string(1773100000 + i), "s");
  std::atomic<bool> firstStarted = false;
  manager_->startupload_fromSettingwithSuccBlock([&](bool) { firstStarted = true; });
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return firstStarted.load(); }));
  for (const auto& s : renamed) renameSet(*s, "renamed");
  manager_->startupload();
  runUntilIdle();
  EXPECT_EQ(server_.receivedCount("/memo_set/create"), kSets) << "a set confirmed meanwhile was created again";
  EXPECT_EQ(store::mainContext().count<MemoSet>("isupload == %@", {false}), 0);
}

// The settings' sync taps while the pass that followed a save still has the note on the wire: the
// sync must not say "done" before that request has settled, nor at all when the note is still
// pending then.
TEST_F(UploadPassTest, ResultOfAPassWaitsForTheRecordsAnEarlierPassHasOnTheWire) {
  struct Case {
    const char* name;
    bool editedMeanwhile;
    bool expected;
  } cases[] = {{"earlier request succeeds", false, true}, {"note changed while on the wire", true, false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string noteId = "177310800000" + std::to_string(++n);
    auto created = newNote(noteId, "1773100000", "q");
    server_.script("/memo/add_memo", Fault::hold());
    manager_->startupload();
    ASSERT_TRUE(server_.waitUntilHeld("/memo/add_memo", 1, std::chrono::seconds(10))) << c.name;
    if (c.editedMeanwhile) edit(*created, "newer");
    std::optional<bool> outcome;
    manager_->startupload_fromSettingwithResultBlock([&](bool ok) { outcome = ok; });
    // Its steps have run and whatever they posted to the main thread has run too.
    foundation::dispatch::waitForAllQueues();
    bool drained = false;
    foundation::RunLoop::main().post([&] { drained = true; });
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return drained; })) << c.name;
    EXPECT_FALSE(outcome) << c.name << ": reported while the note was on the wire";
    server_.release("/memo/add_memo");
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return outcome.has_value(); })) << c.name;
    EXPECT_EQ(*outcome, c.expected) << c.name;
    EXPECT_EQ(!note(noteId)->is_upload, c.editedMeanwhile) << c.name;
    runUntilIdle();
  }
  EXPECT_EQ(server_.receivedCount("/memo/add_memo"), 2);
}

TEST_F(UploadPassTest, SettingsPassCallsItsBlockBeforeAnyReplyAndUploadsNoImage) {
  auto n = newNote("1773108000001", "1773100000", "q");
  auto image = pendingImage(kImageKey);
  std::atomic<int> calls = 0;
  std::atomic<bool> onMain = true, sawPending = false;
  manager_->startupload_fromSettingwithSuccBlock([&](bool ok) {
    EXPECT_TRUE(ok);
    onMain = foundation::RunLoop::isMainThread();
    sawPending = !store::newContext()->findFirst<Memo>("native_memo_id == %@", {std::string("1773108000001")})->is_upload;
    ++calls;
  });
  runUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(onMain);
  EXPECT_TRUE(sawPending) << "a reply was applied before the block ran";
  EXPECT_TRUE(n->is_upload);
  EXPECT_FALSE(image->is_upload);
  EXPECT_EQ(server_.receivedCount(devserver::DevServer::kUploadPath), 0);
}

TEST_F(UploadPassTest, AfterLogOutAndAnotherLoginTheNextPassUploadsTheNewUsersRecords) {
  newNote("1773108000001", "1773100000", "first user's");
  logOut();
  auto second = login("second@example.com");
  newNote("1773108000002", "1773100000", "second user's");
  pass();
  auto notes = server_.notes(second.user_id);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "second user's");
  EXPECT_EQ(server_.noteCount(account_.user_id), 0);
  EXPECT_FALSE(note("1773108000001")->is_upload);
}

// A store reset while a pass is on the wire (the damaged file set aside and a new empty one opened, as
// the damage handler leaves it) numbers its rows afresh: the replies of the old file's requests must
// not reach the new file's records that took the same row ids.
TEST_F(UploadPassTest, RepliesOfRequestsStartedBeforeTheStoreWasResetChangeNothingInTheNewStore) {
  auto oldSet = newSet("1773100000", "old file's");
  auto oldNote = newNote("1773108000001", "1773100000", "old file's");
  const auto oldIds = std::pair(store::objectID(oldSet), store::objectID(oldNote));
  server_.script("/memo_set/create", Fault::hold());
  server_.script("/memo/add_memo", Fault::hold());
  std::atomic<bool> started = false;
  manager_->startupload_fromSettingwithSuccBlock([&](bool) { started = true; });
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return started.load(); }));
  ASSERT_TRUE(server_.waitUntilHeld("/memo_set/create", 1, std::chrono::seconds(10)));
  ASSERT_TRUE(server_.waitUntilHeld("/memo/add_memo", 1, std::chrono::seconds(10)));

  oldSet.reset();
  oldNote.reset();
  store::cleanUp();
  const auto file = dataFolder() / (std::string(kStoreName) + ".sqlite");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (std::filesystem::exists(file.string() + suffix)) {
      std::filesystem::rename(file.string() + suffix, file.string() + ".damaged" + suffix);
    }
  }
  ASSERT_TRUE(setUpDataStore());
  const auto second = login("second@example.com");
  auto newerSet = newSet("1773100001", "new file's");
  auto newerNote = newNote("1773108000002", "1773100001", "new file's");
  ASSERT_EQ(std::pair(store::objectID(newerSet), store::objectID(newerNote)), oldIds)
      << "the new file gave its records other row ids: the case is not made";

  server_.release("/memo_set/create");
  server_.release("/memo/add_memo");
  runUntilIdle();
  EXPECT_FALSE(newerSet->isupload) << "a reply for the old file's set confirmed the new file's";
  EXPECT_FALSE(newerNote->memo_id) << "a reply for the old file's note named the new file's";
  EXPECT_FALSE(newerNote->is_upload);

  pass();  // the new file's records go out under their own user
  EXPECT_TRUE(newerSet->isupload);
  ASSERT_TRUE(newerNote->memo_id);
  EXPECT_TRUE(newerNote->is_upload);
  const auto stored = server_.note(*newerNote->memo_id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->userId, second.user_id);
  EXPECT_EQ(stored->nativeMemoId, "1773108000002");
}

// An add the phone gave up on (no reply in time) is sent again by the next pass; the note may then be
// discarded before the first add reaches the service. That late add must not bring the note back.
TEST_F(UploadPassTest, AnAddGivenUpOnThatArrivesAfterTheNotesDiscardLeavesItDiscarded) {
  auto n = newNote("1773108000001", "1773100000", "q");
  server_.script("/memo/add_memo", Fault::hold());
  net::setRequestTimeout(std::chrono::milliseconds(300));
  pass();
  net::setRequestTimeout(std::chrono::milliseconds(60'000));
  ASSERT_FALSE(n->memo_id);
  ASSERT_EQ(server_.heldCount("/memo/add_memo"), 1);

  pass();
  ASSERT_TRUE(n->memo_id);
  const std::string memoId = *n->memo_id;
  deleteNote(*n);
  pass();
  EXPECT_EQ(note("1773108000001"), nullptr);
  ASSERT_TRUE(server_.note(memoId)->discarded);

  server_.release("/memo/add_memo");
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return server_.answeredCount("/memo/add_memo") == 2; }));
  EXPECT_TRUE(server_.note(memoId)->discarded) << "the late add brought the discarded note back";
  EXPECT_EQ(server_.noteCount(account_.user_id), 0);
}

TEST_F(UploadPassTest, NobodyLoggedInSendsNothingAndStillCallsTheBlock) {
  newNote("1773108000001", "1773100000", "q");
  logOut();
  bool called = false;
  manager_->startupload_fromSettingwithSuccBlock([&](bool) { called = true; });
  runUntilIdle();
  EXPECT_TRUE(called);
  EXPECT_EQ(server_.receivedCount("/memo/add_memo"), 0);
}

TEST_F(UploadPassTest, ImageNoLongerOnThePhoneStaysPending) {
  auto record = pendingImage(kImageKey);
  images_->clearMemory();
  std::filesystem::remove(images_->defaultCachePathForKey(kImageKey));
  pass();
  EXPECT_FALSE(record->is_upload);
  EXPECT_EQ(server_.receivedCount(devserver::DevServer::kUploadPath), 0);
}

// A key stored as a file ("202603") and note image keys below it: both files are read back on the
// step's pool thread and uploaded; a key that names a folder reads as no image and stays pending.
TEST_F(UploadPassTest, ImageKeysThatNameAFileOrAFolderOfOtherKeysNeverEndThePass) {
  auto below = pendingImage(kImageKey);
  auto above = pendingImage("202603");
  auto folder = store::mainContext().create<UploadImage>();
  folder->image_name = "202603/memo";
  save();
  images_->clearMemory();
  pass();
  EXPECT_TRUE(below->is_upload);
  EXPECT_TRUE(above->is_upload);
  EXPECT_FALSE(folder->is_upload);
  EXPECT_TRUE(server_.object(kImageKey));
  EXPECT_TRUE(server_.object("202603"));
}

}  // namespace
}  // namespace synctest
