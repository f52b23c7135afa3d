// What a success reply may write on the record it confirms.
//
// A reply confirms the state that was sent, not the record as it is when the reply arrives: a flag is
// cleared only when the attributes it covers still hold the values sent, so a change made while the
// request was in flight stays pending for the next pass. A note or set counts as uploaded only when no
// flag is left that calls for a request.
#pragma once

#include "model/memo.h"
#include "model/memo_set.h"

// The parts of a note a request carries, each covered by one flag:
//   kEdit      question, answer, image field, set and subject, last edit time   (modify)
//   kReview    the review record: counts, plan and due days, latest answer      (reviewmodify)
//   kActivity  allow_review                                                     (activity_status_change)
enum NotePart : unsigned { kEdit = 1u, kReview = 2u, kActivity = 4u };

// Whether the note's flags still call for a request (an edit, a review record, a review status or a
// deletion the server has not confirmed).
bool needsRequest(const Memo& note);

// Clears the flags of the `confirmed` parts whose attributes in `note` equal those in `sent`, then
// sets is_upload YES when needsRequest() is false (and leaves it as it is otherwise).
void confirmNote(Memo& note, const Memo& sent, unsigned confirmed);

// When the set still holds what was sent (name, subject, times, not deleted since): isupload YES and
// modify NO; true then. Otherwise nothing changes and false.
bool confirmSet(MemoSet& set, const MemoSet& sent);
