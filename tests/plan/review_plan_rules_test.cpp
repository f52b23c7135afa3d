// Rules of the daily plan's build: which notes it takes, when it runs again, and which queries run it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "plan/review_manager.h"
#include "platform/store/store.h"
#include "support/note_fixture.h"

namespace {

using namespace std::chrono_literals;

class ReviewPlanRulesTest : public testsupport::NoteTest {
 protected:
  std::vector<std::shared_ptr<ReviewPlain>> rows() {
    return store::mainContext().findAll<ReviewPlain>("user_id == %@", {kUser});
  }
  std::shared_ptr<ReviewPlain> row(const std::string& name) {
    return store::mainContext().findFirst<ReviewPlain>("user_id == %@ AND name == %@", {kUser, name});
  }
  static std::vector<std::string> names(const ReviewManager::Plans& plans) {
    std::vector<std::string> out;
    for (const auto& plan : plans) out.push_back(plan->name.value_or(""));
    return out;
  }
  // Moves the manual clock to 00:30 of the next local day.
  void nextDay() { advance(14h + 30min); }
};

TEST_F(ReviewPlanRulesTest, RowsAreMadeInTheCatalogueOrder) {
  ReviewManager::defaultValue();
  std::vector<std::string> made;
  for (const auto& plan : rows()) made.push_back(plan->name.value_or(""));
  EXPECT_EQ(made, (std::vector<std::string>{"语文", "数学", "英语", "物理", "化学", "生物", "历史", "地理", "政治",
                                            "其他"}));
}

// Deleted notes never take a place on a list, neither at the first build nor at a rebuild, however
// early they come.
TEST_F(ReviewPlanRulesTest, BuildSkipsDeletedNotes) {
  for (bool rebuild : {false, true}) {
    SCOPED_TRACE(rebuild ? "rebuild" : "first build");
    resetStore();
    if (rebuild) {
      ReviewManager::defaultValue();
      nextDay();
    }
    addMemos(3, {.last_edit_time = 1, .isdelete = true});
    auto kept = addMemo({.last_edit_time = 2});
    ReviewManager::defaultValue();
    EXPECT_EQ(row("数学")->memos, *kept->native_memo_id);
  }
}

TEST_F(ReviewPlanRulesTest, StoredDayLaterThanTodayRebuilds) {
  auto due = addMemo();
  ReviewManager::defaultValue();
  for (const auto& plan : rows()) {
    plan->time = 20260315;
    plan->memos = "stale#";
  }
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  EXPECT_EQ(names(ReviewManager::getReviewCoureDataArray_Today()), std::vector<std::string>{"数学"});
  for (const auto& plan : rows()) EXPECT_EQ(plan->time, 20260310) << *plan->name;
  EXPECT_EQ(row("数学")->memos, *due->native_memo_id);
}

TEST_F(ReviewPlanRulesTest, TodaysRowsQueryBuildsThePlanFirst) {
  addMemo({.course_name = "英语"});
  EXPECT_EQ(names(ReviewManager::getReviewCoureDataArray_Today()), std::vector<std::string>{"英语"});
  EXPECT_EQ(rows().size(), 10u);

  addMemo({.course_name = "物理"});  // due, but filed after today's build
  nextDay();
  EXPECT_EQ(names(ReviewManager::getReviewCoureDataArray_Today()), (std::vector<std::string>{"英语", "物理"}));
}

}  // namespace
