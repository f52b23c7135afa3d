// Every request of the upload pass against every fault of the service: the records stay pending until
// a success reply, the next pass sends them again, and the service never holds a duplicate.
#include <gtest/gtest.h>

#include "platform/foundation/environment.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "sync_fixture.h"

namespace synctest {
namespace {

using devserver::Fault;

// The set and note ids are shared by every scenario, and the note is always made inside kSetId.
constexpr const char* kImageKey = "202603/memo/0123456789abcdef0123456789abcdef01234567.jpg";
constexpr const char* kSetId = "1773100000";
constexpr const char* kNoteId = "1773108000001";

// The order of these enumerators is also the index into caseName's kFaultNames, so a new kind must
// be added to both at the same place.
enum class FaultKind { Timeout, Http500, NotJson, Refused, SignedInElsewhere, AppliedReplyDropped, ReplyOverTheLimit };

// The reply limit while a ReplyOverTheLimit case runs, and a success envelope past it.
constexpr std::size_t kReplyLimit = 64 * 1024;
// The padding is 4 × 64 KiB = 262,144 spaces. The reply is still a well-formed success envelope
// with response_code 10000, and only the size limit can turn it away.
std::string successOverTheLimit() {
  return R"({"response_code":10000,"response_data":{"memo_id":"m1","key":"k","padding":")" +
         std::string(4 * kReplyLimit, ' ') + R"("},"response_error_message":""})";
}

// One upload request under test. After prepare, pending is checked twice: once after the faulted
// pass, where it must be true, and once after the next pass, where it must be false.
struct Scenario {
  const char* name;
  const char* path;
  // Leaves exactly one record pending that the pass sends through `path`; returns whether it is pending.
  std::function<void(SyncTest&)> prepare;
  std::function<bool(SyncTest&)> pending;
  bool forcesLogout;  // 10003 to this path ends the session
  bool objectStore;   // the image upload endpoint: HTTP statuses only
};

// A note counts as pending while it exists and is_upload is false. A note that is gone reads as
// not pending.
bool notePending(SyncTest& t) {
  auto n = t.note(kNoteId);
  return n && !n->is_upload;
}

// Apart from the creations, each prepare first runs a pass so the record exists on the service,
// then changes it. BatchData and BatchLog share the same review and differ only in which of the
// two batch requests gets the fault.
const Scenario kScenarios[] = {
    {"SetCreate", "/memo_set/create", [](SyncTest& t) { t.newSet(kSetId, "s"); },
     [](SyncTest& t) { return !t.set(kSetId)->isupload; }, true, false},
    {"SetModify", "/memo_set/modify",
     [](SyncTest& t) {
       auto s = t.newSet(kSetId, "s");
       t.pass();
       t.renameSet(*s, "renamed");
     },
     [](SyncTest& t) { return !t.set(kSetId)->isupload; }, true, false},
    {"SetDiscard", "/memo_set/discard",
     [](SyncTest& t) {
       auto s = t.newSet(kSetId, "s");
       t.pass();
       t.deleteSet(*s);
     },
     [](SyncTest& t) { return t.set(kSetId) != nullptr; }, true, false},
    {"NoteAdd", "/memo/add_memo", [](SyncTest& t) { t.newNote(kNoteId, kSetId, "q"); }, notePending, false, false},
    {"NoteUpdateAllFields", "/memo/update_all_fields",
     [](SyncTest& t) {
       // An edit together with a review is the combination this scenario sends through
       // /memo/update_all_fields.
       auto n = t.newNote(kNoteId, kSetId, "q");
       t.pass();
       t.edit(*n, "q2");
       t.review(*n, true);
     },
     notePending, true, false},
    {"NoteModify", "/memo/modify_memo",
     [](SyncTest& t) {
       auto n = t.newNote(kNoteId, kSetId, "q");
       t.pass();
       t.edit(*n, "q2");
     },
     notePending, false, false},
    {"NoteReviewStatus", "/memo/change_review_status",
     [](SyncTest& t) {
       auto n = t.newNote(kNoteId, kSetId, "q");
       t.pass();
       t.toggleReview(*n);
     },
     notePending, false, false},
    {"NoteDiscard", "/memo/discard",
     [](SyncTest& t) {
       auto n = t.newNote(kNoteId, kSetId, "q");
       t.pass();
       t.deleteNote(*n);
     },
     [](SyncTest& t) { return t.note(kNoteId) != nullptr; }, false, false},
    {"BatchData", "/memo/update_review",
     [](SyncTest& t) {
       auto n = t.newNote(kNoteId, kSetId, "q");
       t.pass();
       t.review(*n, true);
     },
     notePending, false, false},
    {"BatchLog", "/review/log_detail",
     [](SyncTest& t) {
       auto n = t.newNote(kNoteId, kSetId, "q");
       t.pass();
       t.review(*n, true);
     },
     notePending, false, false},
    {"Image", devserver::DevServer::kUploadPath, [](SyncTest& t) { t.pendingImage(kImageKey); },
     [](SyncTest&) {
       // The image record is found by image_name, and pending means its is_upload is still false.
       return !store::mainContext().findFirst<UploadImage>("image_name == %@", {std::string(kImageKey)})->is_upload;
     },
     false, true},
};

struct Case {
  const Scenario* scenario;
  FaultKind fault;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.scenario->name << "/" << int(c.fault); }

// With 11 scenarios this yields 10 × 7 + 4 = 74 cases. The image scenario keeps only Timeout,
// Http500, AppliedReplyDropped and ReplyOverTheLimit.
std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (const auto& s : kScenarios) {
    for (FaultKind f : {FaultKind::Timeout, FaultKind::Http500, FaultKind::NotJson, FaultKind::Refused,
                        FaultKind::SignedInElsewhere, FaultKind::AppliedReplyDropped, FaultKind::ReplyOverTheLimit}) {
      bool replyCodeFault = f == FaultKind::NotJson || f == FaultKind::Refused || f == FaultKind::SignedInElsewhere;
      if (s.objectStore && replyCodeFault) continue;  // the object store answers with a status only
      cases.push_back({&s, f});
    }
  }
  return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  static const char* kFaultNames[] = {"Timeout", "Http500", "NotJson", "Refused", "SignedInElsewhere",
                                      "AppliedReplyDropped", "ReplyOverTheLimit"};
  // The fault's integer value indexes kFaultNames, so the array has to follow FaultKind's order.
  return std::string(info.param.scenario->name) + "_" + kFaultNames[int(info.param.fault)];
}

class FaultTableTest : public SyncTest, public ::testing::WithParamInterface<Case> {
 protected:
  Fault faultFor(FaultKind kind) {
    switch (kind) {
      case FaultKind::Timeout:
        return Fault::hold();
      case FaultKind::Http500:
        return Fault::httpStatus(500, "{}");
      case FaultKind::NotJson:
        return Fault::body("<html>busy</html>", "application/json");
      case FaultKind::Refused:
        return Fault::replyCode(devserver::kServerError, "服务器错误");
      case FaultKind::SignedInElsewhere:
        return Fault::replyCode(devserver::kSignedInElsewhere, "帐号在别的手机登录");
      case FaultKind::AppliedReplyDropped:
        return Fault::dropReply();
      case FaultKind::ReplyOverTheLimit:
        return Fault::body(successOverTheLimit(), "application/json");
    }
    // This is reached only for a value outside the enumerators, and it keeps every path returning.
    return Fault::dropReply();
  }
};

TEST_P(FaultTableTest, RecordStaysPendingUntilASuccessAndIsNeverDuplicated) {
  const Scenario& s = *GetParam().scenario;
  const FaultKind kind = GetParam().fault;
  s.prepare(*this);
  // Both counts are read after prepare, so the requests sent by prepare's own pass stay out of the
  // later expectations.
  const int sentBefore = server_.receivedCount(s.path);
  const int notesBefore = server_.noteCount(account_.user_id);

  server_.script(s.path, faultFor(kind));
  // A 300 ms limit makes the pass give up on the held request. The other kinds keep 60 s so they
  // are not cut short.
  net::setRequestTimeout(std::chrono::milliseconds(kind == FaultKind::Timeout ? 300 : 60'000));
  if (kind == FaultKind::ReplyOverTheLimit) foundation::overrideSetting("MAX_REPLY_BYTES", std::to_string(kReplyLimit));
  pass();
  // Both settings are restored before any assertion runs, so a failing case cannot carry them into
  // the next case.
  foundation::overrideSetting("MAX_REPLY_BYTES", std::nullopt);
  net::setRequestTimeout(std::chrono::milliseconds(60'000));
  if (kind == FaultKind::Timeout) server_.release(s.path);  // the service then applies it, unanswered
  EXPECT_TRUE(s.pending(*this)) << "flags cleared without a success reply";
  // Exactly one request reached the path during the faulted pass, so nothing was retried within
  // it.
  EXPECT_EQ(server_.receivedCount(s.path), sentBefore + 1);
  // Only a SignedInElsewhere reply on a path marked forcesLogout may reach the fixture's counting
  // handler.
  EXPECT_EQ(forcedLogouts_, kind == FaultKind::SignedInElsewhere && s.forcesLogout ? 1 : 0);

  server_.clearFaults();
  // With the faults cleared, the second pass must send the record once more and settle it, and the
  // third pass must send nothing.
  pass();
  EXPECT_FALSE(s.pending(*this)) << "the next pass did not send it again";
  EXPECT_EQ(server_.receivedCount(s.path), sentBefore + 2);
  pass();
  EXPECT_EQ(server_.receivedCount(s.path), sentBefore + 2) << "sent again after it was confirmed";

  EXPECT_LE(server_.setCount(account_.user_id), 1);
  // For NoteAdd the service held no note before, so max gives 1. Even an add the service applied
  // but whose reply was lost must not leave a second note.
  EXPECT_LE(server_.noteCount(account_.user_id), std::max(notesBefore, 1));
  // Whenever the note is still on the phone, its server copy must carry the same title, review
  // count and review flag.
  if (auto n = note(kNoteId)) {
    auto stored = server_.note(n->memo_id.value_or(""));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, *n->title);
    EXPECT_EQ(stored->reviewedTimes, n->reviewed_times);
    EXPECT_EQ(stored->allowReview, *n->allow_review);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTableTest, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
}  // namespace synctest
