// Declared in the store; no operation reads or writes it.
#pragma once

#include <cstdint>

#include "platform/store/entity.h"

struct TodayRemember {
  store::Text notremember;
  store::Text remember;
  store::Integer time;
  store::Text user_id;

  static const store::Entity<TodayRemember>& entity();
};
