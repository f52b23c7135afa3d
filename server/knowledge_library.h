// The service's own knowledge library: the subjects of each education phase, a tag tree per
// subject and ready-made question-and-answer entries on the leaves of each tree.
//
// Every subject has the same shape of tree: two third-level tags (parent: the subject id); the
// first has a fourth-level tag with two fifth-level tags and a fourth-level tag without children,
// the second has one fourth-level tag without children. Entries hang on the tags without children.
// Ids are unique across the library: subjects 1-30, tags subject*100 + n, entries tag*10 + n.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver::library {

struct Subject {
  int id = 0;
  std::string_view name;
  int courseId = 0;
};

struct Tag {
  int id = 0;
  int level = 0;
  int parentId = 0;
  std::string_view name;
};

struct Entry {
  int wikiId = 0;
  int tagId = 0;
  std::string title;    // HTML
  std::string subtitle;
  std::string content;  // HTML
  std::string img;
  std::string lastEditTime;  // epoch seconds
};

// The ten subjects of phase "2", "3" or "4" in catalogue order; empty for any other phase.
std::vector<Subject> subjectsOfPhase(std::string_view phase);
// The subject's tags, parents before children; none for an unknown subject.
std::optional<std::vector<Tag>> tagsOfSubject(int subjectId);
// The entries of a tag (empty for a tag with children); none for an unknown tag.
std::optional<std::vector<Entry>> entriesOfTag(int tagId);

}  // namespace devserver::library
