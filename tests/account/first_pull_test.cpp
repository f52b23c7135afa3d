// The first pull after a login, against the development service: the merge, the local work it must
// keep, and every request of the chain failing or answering another code.
#include <gtest/gtest.h>

#include <optional>

#include "account/first_pull.h"
#include "account/logged_in_user.h"
#include "account_fixture.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/review_plain.h"
#include "model/subject.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/store.h"

namespace accounttest {
namespace {

using devserver::Fault;

// Native ids of the two sets SetUp creates on the service; the third note instead names
// "1773199999", a set the service does not have.
constexpr const char* kSet = "1773100000";
constexpr const char* kOtherSet = "1773100001";

class FirstPullTest : public AccountTest {
 protected:
  // An account on the service with two sets and three notes (one of a set the service lacks),
  // stored on the phone as the logged-in user.
  void SetUp() override {
    auto data = registerOnService("pull@example.com");
    session_ = data["session_id"];
    userId_ = data["user_id"];
    serviceSet(session_, kSet, "数学公式");
    serviceSet(session_, kOtherSet, "英语单词", "2");
    serviceNote(session_, "1773108000001", kSet, "q1", 3);
    serviceNote(session_, "1773108000002", kSet, "q2");
    serviceNote(session_, "1773108000003", "1773199999", "orphan");
    // Asserted because a pull with no logged-in user fails before sending anything (see
    // WithoutALoggedInUserThePullFailsAtOnce), which would make every test below meaningless.
    ASSERT_TRUE(saveLoggedInUser(data, AccountKind::EmailLogin));
  }

  // Runs a pull to its end.
  void pull() {
    // start only begins the request chain; runUntilIdle drives it to the end. willMerge_ counts
    // calls to the first callback, and failure_ keeps the text passed to the second.
    FirstPull::start({[this] { ++willMerge_; }, [this](const std::string& m) { failure_ = m; }});
    runUntilIdle();
  }

  std::shared_ptr<Memo> note(const std::string& nativeMemoId) {
    return store::mainContext().findFirst<Memo>("native_memo_id == %@", {nativeMemoId});
  }
  std::shared_ptr<MemoSet> set(const std::string& nativeSetId) {
    return store::mainContext().findFirst<MemoSet>("native_set_id == %@", {nativeSetId});
  }
  std::shared_ptr<User> user() { return store::mainContext().findFirst<User>("user_id == %@", {userId_}); }
  int64_t count(const char* entity);

  std::string session_, userId_;
  int willMerge_ = 0;
  std::optional<std::string> failure_;
};

// Dispatches on the entity name; any name other than the first three counts review plans, so a
// misspelt name silently counts ReviewPlain.
int64_t FirstPullTest::count(const char* entity) {
  auto& c = store::mainContext();
  const std::string e = entity;
  if (e == "MemoSet") return c.count<MemoSet>();
  if (e == "Memo") return c.count<Memo>();
  if (e == "Subject") return c.count<Subject>();
  return c.count<ReviewPlain>();
}

TEST_F(FirstPullTest, MergesTheWholeAccountBuildsThePlanAndAnnouncesTheLogin) {
  auto& defaults = foundation::UserDefaults::standard();
  // Both flags are set true first so that the false values read at the end show the pull cleared
  // them.
  defaults.setBool("kShowReviewDone", true);
  defaults.setBool("kFirstAdd_HeadView", true);
  pull();

  EXPECT_FALSE(failure_);
  EXPECT_EQ(willMerge_, 1);
  EXPECT_EQ(loginSucceeded(), 1);
  // Both service sets arrive, kOtherSet as well as kSet.
  ASSERT_EQ(count("MemoSet"), 2);
  EXPECT_EQ(set(kSet)->set_name, "数学公式");
  EXPECT_EQ(set(kSet)->courese_name, "数学");
  EXPECT_EQ(set(kSet)->user_id, userId_);
  EXPECT_TRUE(set(kSet)->isupload);
  // Expected to equal kSet's id read as a number, 1773100000.
  EXPECT_EQ(set(kSet)->last_edit_time, 1773100000);

  // Three notes, so the note whose set the service lacks is kept rather than dropped.
  ASSERT_EQ(count("Memo"), 3);
  auto q1 = note("1773108000001");
  EXPECT_EQ(q1->title, "q1");
  EXPECT_EQ(q1->course_id, "16");
  EXPECT_EQ(q1->course_name, "数学");
  EXPECT_EQ(q1->reviewed_times, 3);
  EXPECT_EQ(q1->reviewed_times_in_plan, 1);
  EXPECT_EQ(q1->forgotten_times, 2);
  EXPECT_EQ(q1->due_time, "2026-03-10");
  EXPECT_TRUE(q1->is_upload);
  EXPECT_FALSE(q1->modify);
  // The merge gives each note a non-empty memo_id.
  EXPECT_FALSE(q1->memo_id.value_or("").empty());
  // A note whose set is not among the user's sets has no subject.
  EXPECT_FALSE(note("1773108000003")->course_id.has_value());
  EXPECT_EQ(note("1773108000003")->course_name, "其他");

  // Subjects, the upload token and the review plan come from the later requests of the chain.
  EXPECT_GT(count("Subject"), 0);
  EXPECT_FALSE(user()->upload_token.value_or("").empty());
  EXPECT_GT(count("ReviewPlain"), 0);
  EXPECT_FALSE(defaults.boolForKey("kShowReviewDone"));
  EXPECT_TRUE(defaults.boolForKey("kReviewNotice"));
  EXPECT_FALSE(defaults.boolForKey("kFirstAdd_HeadView"));
}

TEST_F(FirstPullTest, NeverUndoesLocalWorkNotYetUploaded) {
  auto& c = store::mainContext();
  // A renamed set, a note deleted on the phone, a reviewed note, a note taken out of review: all
  // waiting for the upload pass. And a confirmed note, which the server's state overwrites.
  auto renamed = c.create<MemoSet>();
  renamed->native_set_id = kSet;
  renamed->user_id = userId_;
  renamed->set_name = "renamed here";
  renamed->modify = true;
  // Each note starts in kSet, uploaded, with title "local"; the lambda then applies one case's
  // change before it is returned.
  auto makeNote = [&](const char* id, auto change) {
    auto n = c.create<Memo>();
    n->native_memo_id = id;
    n->native_set_id = kSet;
    n->user_id = userId_;
    n->title = "local";
    n->is_upload = true;
    change(*n);
    return n;
  };
  makeNote("1773108000001", [](Memo& n) {
    n.isdelete = true;
    n.is_upload = false;
  });
  makeNote("1773108000002", [](Memo& n) {
    n.reviewed_times = 9;
    n.reviewmodify = true;
    n.is_upload = false;
  });
  // Uploaded and unmodified, so after the pull the server's title "orphan" replaces "local".
  makeNote("1773108000003", [](Memo& n) { n.modify = false; });  // confirmed: the server wins
  // Saved through so that the pull finds these records in the store.
  ASSERT_TRUE(c.saveThrough());

  pull();

  EXPECT_EQ(loginSucceeded(), 1);
  EXPECT_EQ(set(kSet)->set_name, "renamed here");
  EXPECT_TRUE(set(kSet)->modify);
  // Counted by id rather than via note(), because findFirst would hide a second record revived
  // from the server.
  EXPECT_EQ(c.count<Memo>("native_memo_id == %@", {"1773108000001"}), 1) << "a deleted note came back";
  EXPECT_TRUE(note("1773108000001")->isdelete);
  EXPECT_EQ(note("1773108000002")->reviewed_times, 9);
  EXPECT_TRUE(note("1773108000002")->reviewmodify);
  EXPECT_EQ(note("1773108000003")->title, "orphan");
}

// A set marked deleted but already uploaded does not block the server's copy: the pull turns it
// live again with the service name.
TEST_F(FirstPullTest, AConfirmedDeletedSetStillOnTheServerBecomesLiveAgain) {
  auto& c = store::mainContext();
  auto gone = c.create<MemoSet>();
  gone->native_set_id = kSet;
  gone->user_id = userId_;
  gone->isdelete = true;
  gone->isupload = true;
  ASSERT_TRUE(c.saveThrough());
  pull();
  EXPECT_EQ(c.count<MemoSet>("native_set_id == %@", {kSet}), 1);
  EXPECT_FALSE(set(kSet)->isdelete);
  EXPECT_EQ(set(kSet)->set_name, "数学公式");
}

// Each request of the chain, failing in each way or answering another code.
enum class Outcome { Fails, Skipped };

// path picks the one request to misbehave, name labels the test, and message is compared with
// failure_ only when outcome is Fails.
struct FaultCase {
  const char* path;
  const char* name;
  Fault fault;
  Outcome outcome;
  const char* message;  // the text shown for a failure
};

// Lets googletest print a case as path and name in failure output instead of raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.path << " " << c.name; }

// Replies here are far below this limit, but for the one past it.
constexpr std::size_t kReplyLimit = 64 * 1024;

class FirstPullFaultTest : public FirstPullTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Set in the constructor and cleared in the destructor, so each parameterised test gets the
  // limit and tests outside this suite never see it.
  FirstPullFaultTest() { foundation::overrideSetting("MAX_REPLY_BYTES", std::to_string(kReplyLimit)); }
  ~FirstPullFaultTest() override { foundation::overrideSetting("MAX_REPLY_BYTES", std::nullopt); }
};

// A success envelope whose list passes the limit: on the wire (gzip) a few kilobytes, a bomb once inflated.
std::string listOverTheLimit() {
  std::string items;
  // Stops once the list passes 4 × 65536 = 262144 bytes, so the inflated reply is over four times
  // the limit.
  while (items.size() <= 4 * kReplyLimit) {
    items += R"({"native_set_id":"1773100009","set_name":"x","native_memo_id":"1773108000001","title":"t"},)";
  }
  // Drops the trailing comma so the list stays valid JSON.
  items.pop_back();
  return R"({"response_code":10000,"response_data":[)" + items + R"(],"response_error_message":""})";
}

// A success envelope cut off inside its list, after whole items of every kind: what was read before the
// fault must not be merged.
std::string truncatedList() {
  // The cut falls inside the second item's id string, so the reply cannot be parsed; the case
  // still expects Skipped.
  return R"({"response_code":10000,"response_data":[)"
         R"({"native_set_id":"1773100009","set_name":"x","native_memo_id":"1773108000009","title":"t","id":"9"},)"
         R"({"native_set_id":"17731)";
}

TEST_P(FirstPullFaultTest, FailureLeavesNoHalfLoginAndAnotherCodeSkipsOnlyItsReply) {
  const auto& param = GetParam();
  auto& c = store::mainContext();
  // Never uploaded and unknown to the service, so it must come through unchanged whether the pull
  // fails or skips a reply.
  auto pending = c.create<MemoSet>();  // local work that must survive either way
  pending->native_set_id = "1773000000";
  pending->user_id = userId_;
  pending->set_name = "local";
  ASSERT_TRUE(c.saveThrough());
  // Only the request at param.path misbehaves; every other request of the chain is answered
  // normally.
  server_.script(param.path, param.fault);

  pull();

  ASSERT_TRUE(set("1773000000"));
  EXPECT_EQ(set("1773000000")->set_name, "local");
  EXPECT_FALSE(set("1773000000")->isupload);
  // On failure nothing is merged at all: only the local set remains, there is no token, and the
  // account is logged out.
  if (param.outcome == Outcome::Fails) {
    ASSERT_TRUE(failure_);
    EXPECT_EQ(*failure_, param.message);
    EXPECT_EQ(willMerge_, 0);
    EXPECT_EQ(loginSucceeded(), 0);
    EXPECT_FALSE(UserManager::sharedInstance().isLogin()) << "a failed pull left the account logged in";
    EXPECT_EQ(count("MemoSet"), 1);
    EXPECT_EQ(count("Memo"), 0);
    EXPECT_EQ(count("Subject"), 0);
    EXPECT_EQ(count("ReviewPlain"), 0);
    EXPECT_FALSE(user()->upload_token.has_value());
    return;
  }
  EXPECT_FALSE(failure_);
  EXPECT_EQ(loginSucceeded(), 1);
  EXPECT_TRUE(UserManager::sharedInstance().isLogin());
  EXPECT_GT(count("ReviewPlain"), 0);
  const std::string path = param.path;
  // A skipped reply drops only its own data: skipping the sets reply leaves just the local set
  // (1), otherwise local plus two service sets gives 3, and the notes still arrive unless their
  // own reply was skipped.
  EXPECT_EQ(count("MemoSet"), path == "/memo_set/all_sets" ? 1 : 3);
  EXPECT_EQ(count("Memo"), path == "/memo/all_my_memos" ? 0 : 3);
  EXPECT_EQ(count("Subject") > 0, path != "/tag/subject_list");
  EXPECT_EQ(user()->upload_token.has_value(), path != "/memo/upload_token");
}

std::vector<FaultCase> faultCases() {
  std::vector<FaultCase> cases;
  // Eight cases for each of four paths, 32 tests. An HTTP 500 reply with a JSON body fails with
  // that body's message, and code 10003 fails with its own text. Other failures show
  // kFailureMessage. Another code and a truncated list are skipped.
  for (const char* path : {"/memo_set/all_sets", "/memo/all_my_memos", "/tag/subject_list", "/memo/upload_token"}) {
    cases.push_back({path, "Http500WithMessage",
                     Fault::httpStatus(500, R"({"response_code":10009,"response_error_message":"服务器忙"})"),
                     Outcome::Fails, "服务器忙"});
    cases.push_back({path, "Http502Empty", Fault::httpStatus(502), Outcome::Fails, FirstPull::kFailureMessage});
    cases.push_back({path, "NotJson", Fault::body("<html>busy</html>", "text/html"), Outcome::Fails,
                     FirstPull::kFailureMessage});
    cases.push_back({path, "DroppedReply", Fault::dropReply(), Outcome::Fails, FirstPull::kFailureMessage});
    cases.push_back({path, "SignedInElsewhere", Fault::replyCode(10003, "帐号在别处登录"), Outcome::Fails,
                     "帐号在别处登录"});
    cases.push_back({path, "OtherCode", Fault::replyCode(10009, "出错了"), Outcome::Skipped, ""});
    cases.push_back({path, "TruncatedList", Fault::body(truncatedList(), "application/json"), Outcome::Skipped, ""});
    cases.push_back({path, "ReplyOverTheLimit", Fault::body(listOverTheLimit(), "application/json"), Outcome::Fails,
                     FirstPull::kFailureMessage});
  }
  return cases;
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
  std::string path = info.param.path;
  std::string name;
  // Test names allow only letters, digits and underscores, so "/memo/upload_token" with
  // "DroppedReply" becomes "_memo_upload_token_DroppedReply".
  for (char ch : path) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name + "_" + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, FirstPullFaultTest, ::testing::ValuesIn(faultCases()), caseName);

TEST_F(FirstPullTest, APullThatEndsAfterTheUserLoggedOutMergesNothing) {
  // Holding the token reply pauses the chain mid-way; the test waits up to ten seconds for the
  // request to be held, logs out, then releases it, and that order is what makes the pull end
  // after logout.
  server_.script("/memo/upload_token", Fault::hold());
  FirstPull::start({[this] { ++willMerge_; }, [this](const std::string& m) { failure_ = m; }});
  ASSERT_TRUE(foundation::RunLoop::main().runUntil(
      [this] { return server_.heldCount("/memo/upload_token") == 1; }, std::chrono::seconds(10)));
  UserManager::sharedInstance().logOut();
  server_.release("/memo/upload_token");
  runUntilIdle();
  EXPECT_EQ(willMerge_, 0);
  EXPECT_EQ(loginSucceeded(), 0);
  EXPECT_EQ(count("MemoSet"), 0);
}

TEST_F(FirstPullTest, WithoutALoggedInUserThePullFailsAtOnce) {
  UserManager::sharedInstance().logOut();
  pull();
  EXPECT_EQ(failure_, std::optional<std::string>(FirstPull::kFailureMessage));
  // The sets request is never sent.
  EXPECT_EQ(server_.receivedCount("/memo_set/all_sets"), 0);
}

// Replies merged directly: shapes the service does not produce.
TEST_F(FirstPullTest, DuplicateItemsGiveOneRecordWithTheLaterValues) {
  const char* notes = R"({"response_code":10000,"response_data":[
      {"native_memo_id":"1","native_set_id":"x","title":"first","last_edit_time":5},
      {"native_memo_id":"1","native_set_id":"x","title":"second","last_edit_time":"7"},
      {"native_memo_id":2,"title":"numeric id","reviewed_times":4294967297}]})";
  // Replies are keyed by path; the "/unknown" entry is ignored without failing the merge.
  FirstPull::merge(userId_, {{"/memo/all_my_memos", notes}, {"/unknown", "{}"}});
  EXPECT_EQ(store::mainContext().count<Memo>("native_memo_id == %@", {"1"}), 1);
  EXPECT_EQ(note("1")->title, "second");
  // The later item wins, and its string "7" is read as the number 7.
  EXPECT_EQ(note("1")->last_edit_time, 7);
  // The numeric id 2 is stored and found as the string "2".
  EXPECT_EQ(note("2")->title, "numeric id");
  // 4294967297 is 2^32 + 1, whose low 32 bits are 1.
  EXPECT_EQ(note("2")->reviewed_times, 1);  // the low 32 bits
  EXPECT_EQ(loginSucceeded(), 1);
}

// A second pull replaces subjects and plans rather than appending, so every count stays the same.
TEST_F(FirstPullTest, ASecondPullKeepsOneSubjectListAndOneRecordPerNote) {
  pull();
  const auto subjects = count("Subject");
  const auto plans = count("ReviewPlain");
  pull();
  EXPECT_EQ(count("Subject"), subjects);
  EXPECT_EQ(count("ReviewPlain"), plans);
  EXPECT_EQ(count("Memo"), 3);
  EXPECT_EQ(count("MemoSet"), 2);
}

}  // namespace
}  // namespace accounttest
