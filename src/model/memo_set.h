// A knowledge set: a named group of notes of one subject.
#pragma once

#include <cstdint>

#include "platform/store/entity.h"

struct MemoSet {
  store::Text courese_name;  // the subject name of the set
  store::Text course_id;
  store::Text create_time;  // epoch seconds
  store::Flag isupload;     // the server holds the set in its current state
  store::Integer last_edit_time;
  store::Flag modify;  // name or subject changed since the server confirmed the set
  store::Text native_set_id;
  store::Text set_name;
  store::Text user_id;
  store::Flag isdelete;  // soft delete

  static const store::Entity<MemoSet>& entity();
};
