#include "model/course_lookup.h"

#include "model/memo_set.h"

std::string native_set_id_to_courename(store::Context& context, std::string_view native_set_id,
                                       const std::function<std::string(std::string_view)>& courseName) {
  auto set = context.findFirst<MemoSet>("native_set_id == %@", {native_set_id});
  // The view refers to the found set's course id, which stays alive until courseName returns.
  return courseName(set && set->course_id ? std::string_view(*set->course_id) : std::string_view());
}
