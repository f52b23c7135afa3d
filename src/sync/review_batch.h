// The two texts of a review batch: "memo_review_data" (each note's review record) and "review_log"
// (each note's latest answer), for the notes whose review record changed and that are neither edited
// nor deleted.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/memo.h"

struct ReviewBatch {
  // "[" + the JSON objects of the included notes joined by "," + "]"; the n-th object of both texts
  // belongs to the same note.
  std::string memo_review_data;
  std::string review_log;
  // Positions, in the notes given, of the notes that went into the texts.
  std::vector<size_t> included;

  // A note is left out when its memo_id is missing or shorter than 3 characters (the server cannot
  // name it). Objects are indented JSON; "reviewed_times", "plan_reviewed_times" and
  // "forgotten_times" are JSON numbers, every other value a JSON string as stored; a text attribute
  // without a value leaves its key out.
  static ReviewBatch build(std::span<const Memo> notes);
};
