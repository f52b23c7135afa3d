// A ready-made entry of the knowledge library: a question and its answer as note HTML, under a tag.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct Wiki {
  int32_t wiki_id = 0;  // kept only
  int32_t tag_id = 0;   // the tag the entry is listed under
  std::string title;    // the question (HTML); becomes the note's title
  std::string subtitle;
  std::string content;  // the answer (HTML); becomes the note's content
  std::string img;      // becomes the note's img when it has 4 characters or more
  std::string last_edit_time;

  // One item of a "/wiki/wiki_list" reply. Missing or mistyped keys leave their field at its default
  // (integers may come as numbers or decimal texts); never throws.
  static Wiki fromJson(const nlohmann::json& item);
  // Every object item of a reply's "response_data" array, in order; nothing for anything else.
  static std::vector<Wiki> listFromReplyData(const nlohmann::json& data);

  bool operator==(const Wiki&) const = default;
};
