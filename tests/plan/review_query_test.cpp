// The "Today" queries against the caller's main context: what they read of its unsaved changes and what
// they leave unsaved.
#include <gtest/gtest.h>

#include <functional>

#include "plan/review_manager.h"
#include "platform/store/store.h"
#include "support/note_fixture.h"

namespace {

using namespace std::chrono_literals;

class ReviewQueryTest : public testsupport::NoteTest {
 protected:
  static std::vector<std::string> ids(const ReviewManager::Memos& memos) {
    std::vector<std::string> out;
    for (const auto& memo : memos) out.push_back(*memo->native_memo_id);
    return out;
  }
  static std::optional<std::string> storedTitle(const std::shared_ptr<Memo>& memo) {
    return store::newContext()->existing<Memo>(store::objectID(memo))->title;
  }
  // Every query of today's lists, for the set "set-math" of 数学.
  inline static const std::function<void()> queries[] = {
      [] { ReviewManager::defaultValue(); },
      [] { ReviewManager::getReviewCoureDataArray_Today(); },
      [] { ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学"); },
      [] { ReviewManager::getReviewMemosArrayData_byNative_set_id_Today("set-math"); },
  };
};

TEST_F(ReviewQueryTest, ASameDayQueryWritesNoUnsavedChangeOfTheCaller) {
  addSet("set-math", "6", "代数");
  auto edited = addMemo();
  ReviewManager::defaultValue();  // today's lists stand from here on
  const auto savedTitle = edited->title.get();
  edited->title = "an edit the screen has not saved";
  auto created = store::mainContext().create<Memo>();  // and a note it has not saved
  created->user_id = kUser;
  for (const auto& query : queries) {
    query();
    EXPECT_TRUE(store::mainContext().hasChanges());
    EXPECT_EQ(storedTitle(edited), savedTitle);
    EXPECT_EQ(store::newContext()->count<Memo>(), 1);
  }

  // The first query of the next day builds the new lists and saves them.
  advance(24h);
  ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学");
  EXPECT_EQ(store::newContext()->count<ReviewPlain>("time == %@", {20260311}), 10);
}

// The first query of a day builds and saves that day's lists, and still writes nothing else the caller
// holds unsaved: a note edit, a new note, a plan row's changed limit.
TEST_F(ReviewQueryTest, ANewDaysFirstQueryWritesOnlyThePlanRows) {
  addSet("set-math", "6", "代数");
  auto edited = addMemo();
  ReviewManager::defaultValue();
  const auto savedTitle = edited->title.get();
  edited->title = "an edit the screen has not saved";
  auto created = store::mainContext().create<Memo>();
  created->user_id = kUser;
  auto english = store::mainContext().findFirst<ReviewPlain>("user_id == %@ AND name == %@", {kUser, "英语"});
  english->maxCount = 7;
  int64_t expectedDay = 20260310;
  for (const auto& query : queries) {
    advance(24h);
    ++expectedDay;
    query();
    EXPECT_EQ(store::newContext()->count<ReviewPlain>("time == %@", {expectedDay}), 10);
    EXPECT_EQ(storedTitle(edited), savedTitle);
    EXPECT_EQ(store::newContext()->count<Memo>(), 1);
    EXPECT_EQ(store::newContext()->existing<ReviewPlain>(store::objectID(english))->maxCount, 30);
    EXPECT_TRUE(store::mainContext().hasChanges());
    EXPECT_EQ(english->maxCount, 7) << "the caller's unsaved limit stays as it set it";
    EXPECT_EQ(english->time, expectedDay) << "the caller's live row shows the new day";
  }
  // The lists were chosen from what the caller holds: its edit is still there to be saved.
  EXPECT_EQ(edited->title, "an edit the screen has not saved");
}

TEST_F(ReviewQueryTest, ListedNotesAreJudgedAsTheCallersContextHoldsThemUnsaved) {
  auto answered = addMemo();
  auto outOfReview = addMemo();
  auto stays = addMemo();
  auto finished = addMemo();
  ReviewManager::defaultValue();

  answered->due_time = day(3);
  outOfReview->allow_review = "0";
  finished->reviewed_times_in_plan = 3;
  EXPECT_EQ(ids(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学")),
            std::vector<std::string>{*stays->native_memo_id});
  stays->due_time = day(1);
  EXPECT_TRUE(ReviewManager::getReviewCoureDataArray_Today().empty());
  answered->due_time = day(0);  // changed back: due again
  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学"), ReviewManager::Memos{answered});
  EXPECT_EQ(ReviewManager::getReviewCoureDataArray_Today().size(), 1u);
}

}  // namespace
