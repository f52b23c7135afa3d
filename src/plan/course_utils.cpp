#include "plan/course_utils.h"

#include <algorithm>

std::string CourseUtils::courseid_to_courename(std::string_view course_id) {
  for (const CourseInfo& course : kCourseCatalogue) {
    if (std::ranges::find(course.course_ids, course_id) != course.course_ids.end()) {
      return std::string(course.name);
    }
  }
  return std::string(kOtherCourseName);
}
