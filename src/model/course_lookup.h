// The subject of a set, looked up in the store.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/store/context.h"

// The subject name of the course id of the first set in `context` with `native_set_id` (of any user,
// deleted or not), as `courseName` names it; `courseName` of an empty id when no set has it or the set
// has no course id.
std::string native_set_id_to_courename(store::Context& context, std::string_view native_set_id,
                                       const std::function<std::string(std::string_view)>& courseName);
