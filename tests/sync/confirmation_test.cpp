/*
 * Table-driven tests of confirmNote and confirmSet. Each note case applies a pending change, keeps
 * a copy as the sent request, makes another change as if during flight, then confirms with the
 * reply's flags and checks which dirty flags and upload mark remain. The set test checks that a
 * rename or delete after sending blocks confirmation, and that an unchanged set is cleared and
 * marked uploaded.
 */
#include "sync/confirmation.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The starting point: a note already marked uploaded, so any flag found set afterwards comes from
// the case.
Memo uploadedNote() {
  Memo note;
  note.memo_id = "m-1";
  note.title = "q";
  note.content = "a";
  note.allow_review = "1";
  note.reviewed_times = 1;
  note.is_upload = true;
  return note;
}

struct Case {
  const char* name;
  std::function<void(Memo&)> pending;         // the change the request carries
  unsigned confirmed;                         // what its reply confirms
  std::function<void(Memo&)> whileInFlight;   // a change made before the reply
  bool modify, reviewmodify, activity, is_upload;  // the flags afterwards
};

// The title and edit time both change, so the note no longer matches the copy taken before the
// change.
void editNote(Memo& m) {
  m.title = *m.title + "+";
  m.last_edit_time += 1;
  m.modify = true;
  m.is_upload = false;
}
void reviewNote(Memo& m) {
  m.reviewed_times += 1;
  m.reviewmodify = true;
  m.is_upload = false;
}
void toggleNote(Memo& m) {
  // Flips between "1" and "0", so two toggles restore the sent value.
  m.allow_review = m.allow_review == "1" ? "0" : "1";
  m.activity_status_change = true;
  m.is_upload = false;
}
void nothing(Memo&) {}

const Case kCases[] = {
    {"EditConfirmed", editNote, kEdit, nothing, false, false, false, true},
    {"EditChangedAgainStaysPending", editNote, kEdit, editNote, true, false, false, false},
    {"EditConfirmedButReviewedMeanwhile", editNote, kEdit, reviewNote, false, true, false, false},
    {"EditConfirmedWithStatusChangePending",
     [](Memo& m) {
       editNote(m);
       toggleNote(m);
     },
     kEdit, nothing, false, false, true, false},
    {"StatusChangeNeverClearsAnEdit", toggleNote, kActivity, editNote, true, false, false, false},
    {"StatusToggledBackMeanwhileIsConfirmed", toggleNote, kActivity,
     [](Memo& m) {
       toggleNote(m);
       toggleNote(m);
     },
     false, false, false, true},
    {"ReviewConfirmed", reviewNote, kReview, nothing, false, false, false, true},
    {"ReviewAnsweredAgainStaysPending", reviewNote, kReview, reviewNote, false, true, false, false},
    {"DeletedMeanwhileStaysPending", editNote, kEdit, [](Memo& m) { m.isdelete = true; }, false, false, false,
     false},
};

// gtest prints a parameter with this, so failures show the case name rather than raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConfirmNoteTest : public ::testing::TestWithParam<Case> {};

// Order matters: the sent copy is taken after the pending change but before the in-flight change,
// which is what confirmNote compares against.
TEST_P(ConfirmNoteTest, ClearsOnlyWhatStillHoldsTheSentValues) {
  const Case& c = GetParam();
  Memo note = uploadedNote();
  c.pending(note);
  const Memo sent = note;
  c.whileInFlight(note);
  confirmNote(note, sent, c.confirmed);
  EXPECT_EQ(note.modify, c.modify);
  EXPECT_EQ(note.reviewmodify, c.reviewmodify);
  EXPECT_EQ(note.activity_status_change, c.activity);
  EXPECT_EQ(note.is_upload, c.is_upload);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfirmNoteTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfirmSetTest, ConfirmsOnlyTheStateSent) {
  MemoSet set;
  set.set_name = "A";
  set.modify = true;
  const MemoSet sent = set;
  MemoSet renamed = set;
  renamed.set_name = "B";
  // The name changed after sending, so confirmation is refused and the set stays modified and not
  // uploaded.
  EXPECT_FALSE(confirmSet(renamed, sent));
  EXPECT_TRUE(renamed.modify);
  EXPECT_FALSE(renamed.isupload);
  MemoSet deleted = set;
  deleted.isdelete = true;
  EXPECT_FALSE(confirmSet(deleted, sent));
  // Only the unchanged set is confirmed: its modify flag clears and it is marked uploaded.
  EXPECT_TRUE(confirmSet(set, sent));
  EXPECT_FALSE(set.modify);
  EXPECT_TRUE(set.isupload);
}

}  // namespace
