// A tag of the knowledge library, declared in the store; log-out deletes every row.
#pragma once

#include <cstdint>

#include "platform/store/entity.h"

struct Tag {
  int64_t level = 0;
  store::Text name;
  int64_t parent_id = 0;
  store::Text profile;
  int64_t tagid = 0;

  static const store::Entity<Tag>& entity();
};
