// The search behind the note search screen: the user's live notes whose question or answer holds a text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/memo.h"

inline constexpr const char* kSearchNothingFoundMessage = "没找到匹配结果！";

class NoteSearch {
 public:
  NoteSearch() = delete;
  // REQUIRES: main thread, a store set up. The notes of `user_id`, not deleted, whose `title` or
  // `content` contains `text` as stored: a literal substring test on the note HTML, markup included,
  // case- and accent-sensitive, with the text used as typed (no trimming). Each note at most once, in
  // the store's order. An empty text finds nothing (and the screen shows no message for it).
  static std::vector<std::shared_ptr<Memo>> find(const std::string& user_id, const std::string& text);
};
