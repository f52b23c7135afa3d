/*
 * Decides which pending flags a success reply may clear by comparing the record as it is now with
 * the copy that was sent. Each note part is a row of kPartRules that pairs its bit, its flag and a
 * list of member pointers; same() compares the two notes through every pointer, whatever the
 * attribute's type. confirmSet makes one all-or-nothing check.
 */
#include "sync/confirmation.h"

#include <algorithm>
#include <span>
#include <variant>

namespace {

using MemoMember = std::variant<store::Text Memo::*, store::Integer Memo::*, store::Flag Memo::*>;

const MemoMember kEditAttributes[] = {
    &Memo::title,     &Memo::content,     &Memo::img,           &Memo::native_set_id,
    &Memo::course_id, &Memo::course_name, &Memo::last_edit_time,
};
const MemoMember kReviewAttributes[] = {
    &Memo::reviewed_times, &Memo::reviewed_times_in_plan, &Memo::forgotten_times, &Memo::plan_update_time,
    &Memo::due_time,       &Memo::review_time,            &Memo::review_result,   &Memo::review_mode,
    &Memo::fistswitchtoleft,
};
const MemoMember kActivityAttributes[] = {&Memo::allow_review};

bool same(const Memo& a, const Memo& b, std::span<const MemoMember> members) {
  return std::all_of(members.begin(), members.end(), [&](const MemoMember& member) {
    // std::visit picks the member's type, so text, integer and flag attributes share one
    // comparison.
    return std::visit([&](auto m) { return a.*m == b.*m; }, member);
  });
}

struct PartRule {
  NotePart part;
  store::Flag Memo::*flag;
  std::span<const MemoMember> attributes;
};

// A note attribute left out of a part's list never stops that part's flag from clearing.
const PartRule kPartRules[] = {
    {kEdit, &Memo::modify, kEditAttributes},
    {kReview, &Memo::reviewmodify, kReviewAttributes},
    {kActivity, &Memo::activity_status_change, kActivityAttributes},
};

}  // namespace

bool needsRequest(const Memo& note) {
  return note.modify || note.reviewmodify || note.activity_status_change || note.isdelete;
}

void confirmNote(Memo& note, const Memo& sent, unsigned confirmed) {
  for (const auto& rule : kPartRules) {
    // With confirmed = kEdit | kReview (3) and the title changed since sending, modify stays set
    // while reviewmodify is cleared.
    if ((confirmed & rule.part) && same(note, sent, rule.attributes)) note.*rule.flag = false;
  }
  // is_upload is only ever raised here, never lowered.
  if (!needsRequest(note)) note.is_upload = true;
}

bool confirmSet(MemoSet& set, const MemoSet& sent) {
  bool unchanged = set.set_name == sent.set_name && set.course_id == sent.course_id &&
                   set.courese_name == sent.courese_name && set.create_time == sent.create_time &&
                   set.last_edit_time == sent.last_edit_time && set.isdelete == sent.isdelete;
  if (!unchanged) return false;
  set.isupload = true;
  set.modify = false;
  return true;
}
