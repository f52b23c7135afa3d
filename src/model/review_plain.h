// One subject's daily review plan for one user.
#pragma once

#include <cstdint>

#include "platform/store/entity.h"

struct ReviewPlain {
  store::Text course_id;    // never written
  store::Integer maxCount;  // the daily limit: 0, 30, 60, 120 or 300
  store::Text memos;        // today's due notes, native_memo_id values joined by "#"
  store::Text name;         // the subject name
  store::Integer time;      // the day of the last build, as the integer yyyyMMdd
  store::Text user_id;

  static const store::Entity<ReviewPlain>& entity();
};
