/*
 * Maps course ids to subject names by scanning the ten catalogue rows in order, and maps set ids
 * to names through a store lookup.
 */
#include "plan/course_utils.h"

#include <algorithm>

#include "model/course_lookup.h"
#include "platform/store/store.h"

std::string CourseUtils::courseid_to_courename(std::string_view course_id) {
  for (const CourseInfo& course : kCourseCatalogue) {
    if (std::ranges::find(course.course_ids, course_id) != course.course_ids.end()) {
      return std::string(course.name);
    }
  }
  return std::string(kOtherCourseName);
}

// The global function of the same name gets the main context and this class's id mapping.
std::string CourseUtils::native_set_id_to_courename(std::string_view native_set_id) {
  return ::native_set_id_to_courename(store::mainContext(), native_set_id, &CourseUtils::courseid_to_courename);
}
