// A tag of the knowledge library, declared in the store; log-out deletes every row.
#pragma once

#include <cstdint>

#include "platform/store/entity.h"

struct Tag {
  store::Integer level;
  store::Text name;
  store::Integer parent_id;
  store::Text profile;
  store::Integer tagid;

  static const store::Entity<Tag>& entity();
};
