/*
 * Checks masteryPercent, which turns a step sum and a note count into a whole percent, and
 * groupMastery, which applies it to one user's notes in a subject or a set.
 */
#include "plan/mastery.h"

#include <gtest/gtest.h>

#include "support/note_fixture.h"

namespace {

// A full mark is step 3 per note, so 3 over 1 and 9 over 3 both give 100, and 0 over 0 gives 0
// rather than dividing by zero. 8 over 5 gives 52, not 53, because the single-precision value
// falls just short of 53 before truncation.
TEST(MasteryTest, PercentIsTheTwoDecimalSinglePrecisionRatioTimesHundredTruncated) {
  struct Case {
    int64_t sum, count;
    int percent;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{3, 1, 100}, Case{4, 4, 33}, Case{8, 5, 52}, Case{0, 7, 0},
                        Case{2, 3, 22}, Case{1, 1, 33}, Case{6, 3, 67}, Case{9, 3, 100}}) {
    EXPECT_EQ(masteryPercent(c.sum, c.count), c.percent) << c.sum << " over " << c.count;
  }
}

class GroupMasteryTest : public testsupport::NoteTest {};

TEST_F(GroupMasteryTest, GroupsHoldTheUsersUndeletedNotesInReviewOrNot) {
  // A subject with no notes gives 0.
  EXPECT_EQ(groupMastery(MasteryGroup::Subject, kUser, "数学"), 0);
  for (int step : {3, 1, 0}) addMemo({.native_set_id = "s", .step = step});
  addMemo({.native_set_id = "s", .step = 0, .allow_review = "0"});
  addMemo({.native_set_id = "s", .step = -2});  // counts as a member, adds nothing
  addMemo({.native_set_id = "s", .step = 3, .isdelete = true});
  addMemo({.native_set_id = "s", .step = 3, .user_id = "someone-else"});
  addMemo({.course_name = "英语", .native_set_id = "e", .step = 3});

  // The members are steps 3, 1 and 0, the out-of-review 0, and -2, which adds nothing: a sum of 4
  // over 5 notes. The deleted note, the other user's note and the 英语 note are not counted.
  EXPECT_EQ(groupMastery(MasteryGroup::Subject, kUser, "数学"), masteryPercent(4, 5));
  EXPECT_EQ(groupMastery(MasteryGroup::Set, kUser, "s"), masteryPercent(4, 5));
  // Set "e" holds one note at step 3, so it scores 100.
  EXPECT_EQ(groupMastery(MasteryGroup::Set, kUser, "e"), 100);
  // An unknown set gives 0, the same as an empty group.
  EXPECT_EQ(groupMastery(MasteryGroup::Set, kUser, "none"), 0);
}

}  // namespace
