// The service's own knowledge library: the subjects of each education phase, a tag tree per
// subject and ready-made question-and-answer entries on the leaves of each tree.
//
// Every subject has the same shape of tree (parents before children):
//   chapter A (level 3, parent: the subject id)
//     section A1 (4): points A1a, A1b (5)        section A2 (4)
//   chapter B (3)
//     section B1 (4)
//   chapter C "综合练习" (3)
//     section C1 "公式与计算" (4): points C1a "基础", C1b "提高" (5)
//     section C2 "要点归纳" (4): points C2a "清单", C2b "图示" (5)
// Entries hang on the tags without children: the hand-written questions of the subject's first four
// leaves, and on every leaf generated practice entries whose HTML uses what note display renders:
// formulas with <sub>/<sup>, coloured blocks, ordered and unordered lists and images. The images are
// made by the service itself (imageForKey) and referred to by absolute URLs under the image base.
// Everything is computed from the ids, so every reply is the same for the same request.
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
// The entries of a tag (empty for a tag with children); none for an unknown tag. Image URLs in the
// HTML are `imageBaseUrl` (ending in "/") followed by an image key of the library.
std::optional<std::vector<Entry>> entriesOfTag(int tagId, std::string_view imageBaseUrl);

// Image keys of the library start with this; uploads never take such a key.
inline constexpr std::string_view kImageKeyPrefix = "library/";
// The PNG bytes of a library image key ("library/<tag id>-<n>.png" of an image entry); none for any
// other key.
std::optional<std::string> imageForKey(std::string_view key);

}  // namespace devserver::library
