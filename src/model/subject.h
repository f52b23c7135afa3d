// A subject of the user's education phase, as the server lists it.
#pragma once

#include "platform/store/entity.h"

struct Subject {
  store::Text course_id;
  store::Text name;
  store::Text subjectid;  // the server's id; the library asks for its tag tree with it

  static const store::Entity<Subject>& entity();
};
