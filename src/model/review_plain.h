// One subject's daily review plan for one user.
#pragma once

#include <cstdint>

#include "platform/store/entity.h"

struct ReviewPlain {
  store::Text course_id;  // never written
  int64_t maxCount = 0;   // the daily limit: 0, 30, 60, 120 or 300
  store::Text memos;      // today's due notes, native_memo_id values joined by "#"
  store::Text name;       // the subject name
  int64_t time = 0;       // the day of the last build, as the integer yyyyMMdd
  store::Text user_id;

  static const store::Entity<ReviewPlain>& entity();
};
