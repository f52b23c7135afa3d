// A note: a question and its answer as note HTML, its set and subject, and its review record.
#pragma once

#include <cstdint>

#include "platform/store/entity.h"

struct Memo {
  store::Text title;    // the question
  store::Text content;  // the answer
  store::Text img;      // the server's image field, as received
  store::Text course_id;
  store::Text course_name;       // subject name of course_id; the plan queries select by it
  store::Text create_time;       // epoch seconds
  store::Text due_time;          // "yyyy-MM-dd", the day the note is next due
  store::Text fistswitchtoleft;  // "yyyyMMdd", the day of the latest remembered answer
  store::Integer forgotten_times;
  store::Flag is_upload;          // the server holds the note in its current state
  store::Flag isdelete;           // soft delete
  store::Integer last_edit_time;  // epoch seconds
  store::Text memo_id;            // the server's id; absent or empty until the add reply
  store::Flag modify;             // question, answer or set changed since the server confirmed the note
  store::Text native_memo_id;     // epoch milliseconds at creation
  store::Text native_set_id;
  store::Text plan_update_time;  // "yyyy-MM-dd"
  store::Integer reviewed_times;
  store::Integer reviewed_times_in_plan;  // the plan step, 0 to 3
  store::Flag reviewmodify;               // review record changed since the server confirmed it
  store::Text user_id;
  store::Text wiki_id;
  store::Text review_mode;             // "plane" or "random"
  store::Text review_time;             // epoch seconds of the latest answer
  store::Text review_result;           // "1" remembered, "0" forgotten
  store::Text allow_review;            // "1" in review, "0" taken out
  store::Flag activity_status_change;  // allow_review changed since the server confirmed it

  static const store::Entity<Memo>& entity();
};
