// The mastery of a group of notes, as an integer percent.
//
// Mastery is the sum of the plan steps of the group's notes over three times their number, taken in
// single precision, printed with two decimals and read back, then times 100 in single precision and
// truncated toward zero: five notes whose steps add up to 8 give 52 (0.53f * 100 is just below 53).
// An empty group gives 0. Only steps of at least 1 are summed.
#pragma once

#include <cstdint>
#include <string_view>

int masteryPercent(int64_t stepSum, int64_t noteCount);

// The groups a mastery figure is shown for: the user's notes of one subject or of one set. Notes
// taken out of review belong to the group; deleted notes do not.
enum class MasteryGroup {
  Subject,  // key: the subject name (course_name)
  Set,      // key: the set's native_set_id
};

// REQUIRES: main thread, a store set up. The mastery of `user_id`'s notes of the group `key` names,
// read from the main context.
int groupMastery(MasteryGroup group, std::string_view user_id, std::string_view key);
