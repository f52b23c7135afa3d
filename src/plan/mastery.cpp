/*
 * Computes mastery percents. groupMastery counts the group's undeleted notes and sums their plan
 * steps from the main context. masteryPercent turns the sum and the count into the rounded, then
 * truncated, percent.
 */
#include "plan/mastery.h"

#include <charconv>
#include <cmath>

#include "model/memo.h"
#include "platform/store/store.h"

namespace {

// Predicate templates for each group. The argument order noted beside each must match the value
// lists that groupMastery passes.
struct GroupQueries {
  const char* members;  // user, key, isdelete
  const char* stepped;  // user, key, the lowest step summed, isdelete
};

// Set breaks out of the switch and gets the native_set_id queries below.
constexpr GroupQueries queriesOf(MasteryGroup group) {
  switch (group) {
    case MasteryGroup::Subject:
      return {"user_id == %@ AND course_name == %@ AND isdelete == %@",
              "user_id == %@ AND course_name == %@ AND reviewed_times_in_plan >= %@ AND isdelete == %@"};
    case MasteryGroup::Set:
      break;
  }
  return {"user_id == %@ AND native_set_id == %@ AND isdelete == %@",
          "user_id == %@ AND native_set_id == %@ AND reviewed_times_in_plan >= %@ AND isdelete == %@"};
}

}  // namespace

int masteryPercent(int64_t stepSum, int64_t noteCount) {
  // An empty group returns here, so the division below never divides by zero.
  if (noteCount == 0) return 0;
  // The quotient is computed in double, and only the result is narrowed to float.
  const float ratio = static_cast<float>(static_cast<double>(stepSum) / (3.0 * static_cast<double>(noteCount)));
  // The ratio as "%.2f" text and back: to_chars rounds the float's exact value like printf does, and
  // neither depends on the locale.
  char text[64];
  auto printed = std::to_chars(text, text + sizeof text, ratio, std::chars_format::fixed, 2);
  float reread = 0;
  std::from_chars(text, printed.ptr, reread);
  const float percent = reread * 100.0f;
  return static_cast<int>(std::trunc(percent));
}

int groupMastery(MasteryGroup group, std::string_view user_id, std::string_view key) {
  auto& context = store::mainContext();
  const GroupQueries queries = queriesOf(group);
  // The count has no step condition, so notes at step 0 lower the percent while adding nothing to
  // the sum.
  const int64_t count = context.count<Memo>(queries.members, {user_id, key, false});
  if (count == 0) return 0;
  int64_t sum = 0;
  // Only the reviewed_times_in_plan column is fetched. The 1 is the lowest step summed, so notes
  // below step 1 are left out of the sum.
  for (const auto& note : context.findValues<Memo>(queries.stepped, {user_id, key, 1, false}, {"reviewed_times_in_plan"})) {
    // The column is read as int64_t; std::get throws if the value holds another type.
    sum += std::get<int64_t>(note.values[0]);
  }
  return masteryPercent(sum, count);
}
