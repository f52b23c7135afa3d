// The knowledge library: subject lists per phase, tag trees the library screens can show, and
// entries on every leaf.
#include <algorithm>
#include <map>
#include <set>

#include "service_client.h"

namespace servertest {
namespace {

// Each test logs in one account and reads the library through it.
class LibraryTest : public ServiceTest {
 protected:
  LibraryTest() : session_(sessionOf("li.lei@example.cn")) {}

  // The helper calls a path with the session and one field, and checks for kOk with a non-fatal
  // expectation. It then returns response_data whatever the code was, so a later assertion reports
  // the failure.
  json data(const std::string& path, const std::string& field, const std::string& value) {
    const json reply = client_.call(path, {{"session_id", session_}, {field, value}});
    EXPECT_EQ(reply["response_code"], devserver::kOk) << path << " " << value;
    return reply["response_data"];
  }

  std::string session_;
};

// The reply of subject_list lists the subjects in this order for every phase. Index i here matches
// index i in the reply.
const std::vector<std::string> kCatalogue = {"语文", "数学", "英语", "物理", "化学",
                                             "生物", "历史", "地理", "政治", "其他"};

TEST_F(LibraryTest, EachPhaseListsTheTenSubjectsWithItsCourseIds) {
  // Course ids run on from a first id that differs per phase. For example, phase "3" subject 2
  // (英语) must have course_id 15 + 2 = 17.
  const std::map<std::string, int> firstCourseId = {{"2", 5}, {"3", 15}, {"4", 395}};
  std::set<std::string> ids;
  for (const auto& [phase, first] : firstCourseId) {
    const json subjects = data("/tag/subject_list", "phase", phase);
    ASSERT_EQ(subjects.size(), kCatalogue.size()) << phase;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      EXPECT_EQ(subjects[i]["name"], kCatalogue[i]);
      EXPECT_EQ(subjects[i]["course_id"], first + static_cast<int>(i));
      // The set is shared by all three phases, so subject ids must be unique across phases, not
      // just within one.
      EXPECT_TRUE(ids.insert(subjects[i]["id"].get<std::string>()).second) << "subject ids are unique";
    }
  }
  // Only phases 2 to 4 exist. Phases 1 and 5 and an empty phase are refused with kBadRequest.
  for (const char* phase : {"1", "5", ""}) {
    EXPECT_EQ(client_.call("/tag/subject_list", {{"session_id", session_}, {"phase", phase}})["response_code"],
              devserver::kBadRequest);
  }
}

// Every subject's tree has third-level tags with fourth- and fifth-level children hanging from
// tags of the reply, and every tag without children has entries of its own.
TEST_F(LibraryTest, EverySubjectHasATreeWhoseLeavesHoldEntries) {
  for (const char* phase : {"2", "3", "4"}) {
    for (const json& subject : data("/tag/subject_list", "phase", phase)) {
      const json tags = data("/tag/tag_list", "subject_id", subject["id"]);
      std::map<int, int> levelOf;
      std::map<int, int> childCount;
      // A tag is recorded in levelOf only after it is checked. So a level-4 or level-5 tag passes
      // only if its parent came earlier in the reply, one level up.
      for (const json& tag : tags) {
        const int level = tag["level"];
        ASSERT_TRUE(level >= 3 && level <= 5) << tag.dump();
        EXPECT_FALSE(tag["name"].get<std::string>().empty());
        if (level > 3) {
          ASSERT_TRUE(levelOf.count(tag["parent_id"])) << "parent listed first: " << tag.dump();
          EXPECT_EQ(levelOf[tag["parent_id"]], level - 1);
          ++childCount[tag["parent_id"]];
        }
        levelOf[tag["id"]] = level;
      }
      int leaves = 0;
      // A tag at level 3, or one that has children, must have no entries. Every other tag is a
      // leaf and needs at least 2 entries, each naming that tag.
      for (const auto& [id, level] : levelOf) {
        const json entries = data("/wiki/wiki_list", "tag_id", std::to_string(id));
        if (level == 3 || childCount[id] > 0) {
          EXPECT_TRUE(entries.empty()) << "tag " << id << " has children";
          continue;
        }
        ++leaves;
        EXPECT_GE(entries.size(), 2u) << "tag " << id;
        for (const json& entry : entries) {
          EXPECT_EQ(entry["tag_id"], id);
          EXPECT_TRUE(entry["wiki_id"].is_number_integer());
          EXPECT_EQ(entry["title"].get<std::string>().rfind("<p>", 0), 0u);
          EXPECT_FALSE(entry["content"].get<std::string>().empty());
          for (const char* key : {"subtitle", "img", "last_edit_time"}) EXPECT_TRUE(entry[key].is_string()) << key;
        }
      }
      // Each subject needs at least 3 leaves and at least one level-5 tag.
      EXPECT_GE(leaves, 3) << subject.dump();
      EXPECT_TRUE(std::any_of(levelOf.begin(), levelOf.end(), [](const auto& tag) { return tag.second == 5; }))
          << "the tree reaches the fifth level: " << subject.dump();
    }
  }
}

// What the library's HTML uses: formulas, coloured blocks, lists and images the service serves.
TEST_F(LibraryTest, EachPhaseHasAFewHundredEntriesInEveryFormNoteDisplayRenders) {
  httplib::Client images(server_.baseUrl());
  for (const char* phase : {"2", "3", "4"}) {
    // The counters are reset per phase. Wiki ids and titles need only be distinct within one
    // phase.
    std::map<std::string, int> uses;
    std::set<int> wikiIds;
    std::set<std::string> titles;
    int total = 0;
    for (const json& subject : data("/tag/subject_list", "phase", phase)) {
      for (const json& tag : data("/tag/tag_list", "subject_id", subject["id"])) {
        for (const json& entry : data("/wiki/wiki_list", "tag_id", std::to_string(tag["id"].get<int>()))) {
          ++total;
          EXPECT_TRUE(wikiIds.insert(entry["wiki_id"].get<int>()).second) << entry.dump();
          EXPECT_TRUE(titles.insert(entry["title"].get<std::string>()).second) << "titles are distinct " << entry.dump();
          const std::string html = entry["title"].get<std::string>() + entry["content"].get<std::string>();
          for (const char* mark : {"<sub>", "<sup>", "background-color:", "<ol>", "<ul>", "<img "}) {
            // uses counts entries that contain a mark at least once, not how often the mark
            // occurs.
            if (html.find(mark) != std::string::npos) ++uses[mark];
          }
          const auto img = html.find("<img src=\"");
          if (img == std::string::npos) continue;
          // The offset 10 is the length of `<img src="`. The URL runs from there to the next
          // double quote.
          const auto start = img + 10;
          const std::string url = html.substr(start, html.find('"', start) - start);
          ASSERT_EQ(url.rfind(server_.imageBaseUrl(), 0), 0u) << url;
          EXPECT_EQ(server_.imageBaseUrl() + entry["img"].get<std::string>(), url);
          // Removing baseUrl leaves the path that the images client, already bound to that base,
          // can request.
          const auto png = images.Get(url.substr(server_.baseUrl().size()));
          ASSERT_TRUE(png);
          ASSERT_EQ(png->status, 200) << url;
          EXPECT_EQ(png->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
          // Bytes 16 to 23 of a PNG are the big-endian width and height in its IHDR chunk: 8
          // signature bytes, 4 length bytes and 4 type bytes come first. 0xf0 is 240 and 0xa0 is
          // 160.
          EXPECT_EQ(png->body.substr(16, 8), std::string("\0\0\0\xf0\0\0\0\xa0", 8)) << "240 by 160";
        }
      }
    }
    // Each phase needs at least 300 entries in all. Each mark must appear in at least 20 of them.
    EXPECT_GE(total, 300) << phase;
    for (const char* mark : {"<sub>", "<sup>", "background-color:", "<ol>", "<ul>", "<img "})
      EXPECT_GE(uses[mark], 20) << phase << " " << mark;
  }
  // The same request gives the same reply.
  EXPECT_EQ(data("/wiki/wiki_list", "tag_id", "114"), data("/wiki/wiki_list", "tag_id", "114"));
}

TEST_F(LibraryTest, OnlyTheLibrarysOwnImageKeysAreServed) {
  httplib::Client images(server_.baseUrl());
  // Only keys of the exact form library/103-5.png are served. Each refused key changes one part of
  // it: a number, a leading zero, the extension, the dash or a sign.
  for (const char* key : {"library/103-1.png", "library/103-05.png", "library/102-5.png", "library/3100-5.png",
                          "library/103-5.jpg", "library/103.png", "library/-103-5.png", "library/103-9.png"}) {
    const auto reply = images.Get(std::string(devserver::DevServer::kImagePath) + "/" + key);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404) << key;
  }
  const auto a = images.Get("/images/library/103-5.png");
  const auto b = images.Get("/images/library/203-5.png");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->status, 200);
  EXPECT_NE(a->body, b->body) << "each subject draws in its colour";
}

TEST_F(LibraryTest, UnknownSubjectsAndTagsAreRefused) {
  for (const auto& [path, field] : std::vector<std::pair<std::string, std::string>>{
           {"/tag/tag_list", "subject_id"}, {"/wiki/wiki_list", "tag_id"}}) {
    // The values are zero, negative and the largest 32-bit int. None of them names a subject or
    // tag, so each is refused with kNotFound on both paths.
    for (const char* value : {"0", "31", "-4", "2147483647"}) {
      const json reply = client_.call(path, {{"session_id", session_}, {field, value}});
      EXPECT_EQ(reply["response_code"], devserver::kNotFound) << path << " " << value;
    }
  }
}

}  // namespace
}  // namespace servertest
