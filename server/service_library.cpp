// The knowledge library: subject lists, tag trees and entries (see knowledge_library.h).
#include <nlohmann/json.hpp>

#include "server/knowledge_library.h"
#include "server/service.h"

namespace devserver {

using nlohmann::json;

// An empty list counts as an unknown phase. Subject ids go out as text, and course_id as the
// library holds it.
json Service::subjectList(const Call& call) {
  const auto subjects = library::subjectsOfPhase(call.form.text("phase"));
  if (subjects.empty()) throw Refusal{kBadRequest, "未知的学段"};
  json items = json::array();
  for (const auto& subject : subjects) {
    items.push_back({{"id", std::to_string(subject.id)}, {"name", subject.name}, {"course_id", subject.courseId}});
  }
  return items;
}

json Service::tagList(const Call& call) {
  const auto tags = library::tagsOfSubject(static_cast<int>(call.form.int32("subject_id")));
  // No result means no such subject. A subject with no tags answers an empty array, and each tag's
  // profile is always empty.
  if (!tags) throw Refusal{kNotFound, "科目不存在"};
  json items = json::array();
  for (const auto& tag : *tags) {
    items.push_back(
        {{"id", tag.id}, {"name", tag.name}, {"level", tag.level}, {"parent_id", tag.parentId}, {"profile", ""}});
  }
  return items;
}

json Service::wikiList(const Call& call) {
  // The library builds the entries using imageBaseUrl_. No result for the tag gives kNotFound.
  const auto entries = library::entriesOfTag(static_cast<int>(call.form.int32("tag_id")), imageBaseUrl_);
  if (!entries) throw Refusal{kNotFound, "知识点不存在"};
  json items = json::array();
  for (const auto& entry : *entries) {
    items.push_back({{"wiki_id", entry.wikiId},
                     {"tag_id", entry.tagId},
                     {"title", entry.title},
                     {"subtitle", entry.subtitle},
                     {"content", entry.content},
                     {"img", entry.img},
                     {"last_edit_time", entry.lastEditTime}});
  }
  return items;
}

}  // namespace devserver
