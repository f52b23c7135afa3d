/*
 * Checks ReviewManager's daily plan. The plan is one ReviewPlain row per catalogue subject for the
 * logged-in user, each with a day stamp in yyyyMMdd form, a limit (maxCount) and a list of note
 * ids joined by "#". The plan is built by defaultValue or by the first today-query of a local day,
 * and it takes due notes up to each limit. Later queries on the same day filter the stored list
 * against the notes' current state instead of rebuilding it. The fixture's manual clock is moved
 * with advance and nextDay to cross day boundaries, and HookClock injects a call partway through a
 * build to test the guard against re-entry.
 */
#include "plan/review_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "model/user.h"
#include "plan/course_utils.h"
#include "platform/store/store.h"
#include "support/note_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::NoteFields;

class ReviewManagerTest : public testsupport::NoteTest {
 protected:
  // The catalogue-order checks below rely on findAll returning the rows in the order they were
  // created.
  std::vector<std::shared_ptr<ReviewPlain>> rows() {
    return store::mainContext().findAll<ReviewPlain>("user_id == %@", {kUser});
  }
  std::shared_ptr<ReviewPlain> row(const std::string& name) {
    return store::mainContext().findFirst<ReviewPlain>("user_id == %@ AND name == %@", {kUser, name});
  }
  // Dereferences native_memo_id, so every memo passed in must have an id.
  static std::vector<std::string> ids(const ReviewManager::Memos& memos) {
    std::vector<std::string> out;
    for (const auto& memo : memos) out.push_back(*memo->native_memo_id);
    return out;
  }
  static std::vector<std::string> names(const ReviewManager::Plans& plans) {
    std::vector<std::string> out;
    for (const auto& plan : plans) out.push_back(*plan->name);
    return out;
  }
  // Moves the manual clock to 00:30 of the next local day.
  void nextDay() { advance(14h + 30min); }
};

// The 数学 note is due today and the 英语 note is three days overdue, so both are listed; the 物理 note
// is due tomorrow and the 化学 note is out of review, so neither is. Every row still gets limit 30
// and today's stamp.
TEST_F(ReviewManagerTest, FirstUseCreatesTenRowsWithLimit30AndListsOnlyForDueSubjects) {
  auto math = addMemo({.course_name = "数学"});
  auto english = addMemo({.course_name = "英语", .dueInDays = -3});
  addMemo({.course_name = "物理", .dueInDays = 1});
  addMemo({.course_name = "化学", .allow_review = "0"});

  ReviewManager::defaultValue();

  auto plan = rows();
  ASSERT_EQ(plan.size(), kCourseCatalogue.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i]->name, std::string(kCourseCatalogue[i].name));
    EXPECT_EQ(plan[i]->maxCount, 30);
    EXPECT_EQ(plan[i]->time, 20260310);
    const bool listed = plan[i]->name == "数学" || plan[i]->name == "英语";
    // value_or("") treats an absent list and an empty list the same way.
    EXPECT_EQ(!plan[i]->memos.value_or("").empty(), listed) << *plan[i]->name;
  }
  // A list with a single note holds just its id, with no trailing "#".
  EXPECT_EQ(row("数学")->memos, math->native_memo_id);
  EXPECT_EQ(row("英语")->memos, english->native_memo_id);
  // The rows query returns only subjects whose list is not empty, in catalogue order.
  EXPECT_EQ(names(ReviewManager::getReviewCoureDataArray_Today()), (std::vector<std::string>{"数学", "英语"}));
}

// Edit times fall by one per note, so the oldest edits are filed last. The first build keeps only
// due notes, orders them by edit time and takes 30. The note with edit time 1 is oldest of all but
// not due, which shows that the due filter comes before the limit.
TEST_F(ReviewManagerTest, FirstBuildTakesTheThirtyOldestEditsInEditOrder) {
  // Filed newest edit first, so the store's order is the reverse of the edit order.
  std::vector<std::string> filed;
  for (int i = 0; i < 35; ++i) filed.push_back(*addMemo({.last_edit_time = 1773000000 - i})->native_memo_id);
  addMemo({.dueInDays = 2, .last_edit_time = 1});  // oldest edit of all, but not due

  auto due = ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学");

  // rbegin is the last note filed, which has the oldest edit.
  std::vector<std::string> oldest(filed.rbegin(), filed.rbegin() + 30);
  std::string expected;
  for (const auto& id : oldest) expected += id + "#";
  EXPECT_EQ(row("数学")->memos, expected);
  std::vector<std::string> inStoreOrder(oldest.rbegin(), oldest.rend());
  // The query returns notes in store order, not in the list's order.
  EXPECT_EQ(ids(due), inStoreOrder);
}

// An id gets a trailing "#" whenever another fetched note follows it, even one that is not due, so
// b ends with "#" here. Reading the list back ignores the empty piece after that final "#".
TEST_F(ReviewManagerTest, ListEndsWithSeparatorWhenTheLastFetchedNoteIsNotDueAndReadsTheSame) {
  auto a = addMemo();
  auto b = addMemo();
  addMemo({.dueInDays = 1});

  auto due = ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学");

  EXPECT_EQ(row("数学")->memos, *a->native_memo_id + "#" + *b->native_memo_id + "#");
  EXPECT_EQ(ids(due), (std::vector<std::string>{*a->native_memo_id, *b->native_memo_id}));
  EXPECT_EQ(names(ReviewManager::getReviewCoureDataArray_Today()), std::vector<std::string>{"数学"});
}

// Limits changed after today's build apply only from the next build. 数学 keeps its five notes until
// midnight despite its new limit of 0, and 英语 notes filed after the build wait until then.
TEST_F(ReviewManagerTest, RebuildsOncePerLocalDayAndANewLimitCountsFromTheNextDay) {
  addMemos(5);
  ReviewManager::defaultValue();
  row("数学")->maxCount = 0;
  row("英语")->maxCount = 2;
  // Saves the limits so that the next day's build reads them.
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  auto late = addMemo({.course_name = "英语"});  // due, but filed after today's build
  addMemos(3, {.course_name = "英语"});

  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学").size(), 5u);
  EXPECT_TRUE(ReviewManager::getReviewMemosArrayData_byCourseName_Today("英语").empty());
  advance(13h + 59min);  // 23:59, still the same day
  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学").size(), 5u);
  EXPECT_EQ(row("数学")->time, 20260310);

  advance(2min);  // past midnight
  // A limit of 0 yields an empty string, not an absent list.
  EXPECT_TRUE(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学").empty());
  EXPECT_EQ(row("数学")->memos, "");
  auto english = ReviewManager::getReviewMemosArrayData_byCourseName_Today("英语");
  ASSERT_EQ(english.size(), 2u);  // the first two due notes in the store's order
  EXPECT_EQ(english.front(), late);
  for (const auto& plan : rows()) EXPECT_EQ(plan->time, 20260311) << *plan->name;
}

// The limit is 3 in every case. "D-DD" ends with no "#" because no note follows the last pick,
// while "-D-D-" keeps a final "#" because a later note exists. The '*' case shows that the build
// judges notes as the main context holds them, including unsaved changes.
TEST_F(ReviewManagerTest, RebuildTakesTheFirstDueNotesInStoreOrderWhateverOrderTheirIdsSortIn) {
  struct Case {
    const char* name;
    // One character per note in the store's order: 'D' due at the rebuild, '-' not due, '*' not due in
    // the file but made due in memory (unsaved) just before the rebuild.
    std::string notes;
    std::string expected;  // the list, as positions of `notes` ("0#2#3#")
  };
  const Case cases[] = {
      {"more due notes than the limit", "D-DDD-", "0#2#3#"},
      {"the limit reached on the last note", "D-DD", "0#2#3"},
      {"fewer due notes than the limit, a later note not due", "-D-D-", "1#3#"},
      {"no due note", "--", ""},
      {"an unsaved change counts at its place", "-*DDD", "1#2#3#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty store, so defaultValue creates fresh rows.
    resetStore();
    ReviewManager::defaultValue();
    row("数学")->maxCount = 3;
    ASSERT_TRUE(store::mainContext().saveIntoParent());
    // Ids that sort the other way round from the store's order, so that no index hands the notes over
    // in the store's order by chance.
    std::vector<std::shared_ptr<Memo>> notes;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      // After the 24-hour advance, a note due in one day has become due, while one due in five
      // days has not.
      notes.push_back(addMemo({.dueInDays = c.notes[i] == 'D' ? 1 : 5,
                               .native_memo_id = "note-" + std::to_string(99 - static_cast<int>(i))}));
    }
    // A full day later, the next defaultValue rebuilds the lists.
    advance(24h);
    for (size_t i = 0; i < c.notes.size(); ++i) {
      // day(0) is the due day of the new current day; the change is deliberately left unsaved.
      if (c.notes[i] == '*') notes[i]->due_time = day(0);
    }

    ReviewManager::defaultValue();

    std::string expected;
    for (char ch : c.expected) {
      // Maps each digit in the expected pattern to that note's id and keeps each "#" as it is.
      expected += ch == '#' ? std::string("#") : *notes[static_cast<size_t>(ch - '0')]->native_memo_id;
    }
    EXPECT_EQ(row("数学")->memos, expected);
  }
}

// After the build, four listed notes leave review in four ways: answered (now due in 3 days),
// finished (reviewed three times in the plan), out of review, and deleted. Same-day queries filter
// the stored list, so only stays remains in the subject, set and rows queries.
TEST_F(ReviewManagerTest, NotesLeavingReviewDeletedOrFinishedDropOutOfEveryTodayResult) {
  // The set record maps the set to course id "6", which is 数学.
  addSet("set-math", "6", "代数");
  auto answered = addMemo();
  auto finished = addMemo();
  auto outOfReview = addMemo();
  auto deleted = addMemo();
  auto stays = addMemo();
  ReviewManager::defaultValue();

  answered->due_time = day(3);
  finished->reviewed_times_in_plan = 3;
  outOfReview->allow_review = "0";
  deleted->isdelete = true;
  ASSERT_TRUE(store::mainContext().saveIntoParent());

  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学"), ReviewManager::Memos{stays});
  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byNative_set_id_Today("set-math"), ReviewManager::Memos{stays});
  EXPECT_EQ(names(ReviewManager::getReviewCoureDataArray_Today()), std::vector<std::string>{"数学"});

  stays->due_time = day(1);
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  // Once stays is not due either, no subject is listed at all.
  EXPECT_TRUE(ReviewManager::getReviewCoureDataArray_Today().empty());
}

// The set query looks up the set's course id, reads that subject's list, and keeps only this set's
// notes. A note filed after the build is due but not on the list, so it stays out until the next
// build.
TEST_F(ReviewManagerTest, DueNotesOfASetAreThoseOnTheListOfTheSetsSubject) {
  addSet("set-a", "16", "代数");  // 数学
  addSet("set-b", "6", "几何");   // 数学 too
  auto ofA = addMemo({.native_set_id = "set-a"});
  addMemo({.native_set_id = "set-b"});
  ReviewManager::defaultValue();
  addMemo({.native_set_id = "set-a"});  // due, not on today's list

  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byNative_set_id_Today("set-a"), ReviewManager::Memos{ofA});
  // A set that no record names reads the list of "其他".
  addMemo({.course_name = "其他", .native_set_id = "set-none"});
  EXPECT_TRUE(ReviewManager::getReviewMemosArrayData_byNative_set_id_Today("set-none").empty());
  nextDay();
  // The fallback subject's note was filed after the build, so it appears only once the next day
  // rebuilds.
  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byNative_set_id_Today("set-none").size(), 1u);
}

// The OutPlan query ignores the plan. It returns every undeleted, in-review note of the user in
// the set, newest edit first, whether due, finished or without a due day. Out-of-review notes,
// deleted notes, other users' notes and other sets' notes are excluded.
TEST_F(ReviewManagerTest, NotesOfASetInReviewAreNewestEditFirstWhateverTheirPlan) {
  auto old = addMemo({.native_set_id = "s", .dueInDays = 30, .last_edit_time = 100});
  auto finished = addMemo({.native_set_id = "s", .step = 3, .last_edit_time = 300});
  auto noDueDay = addMemo({.native_set_id = "s", .dueInDays = std::nullopt, .last_edit_time = 200});
  addMemo({.native_set_id = "s", .allow_review = "0", .last_edit_time = 400});
  addMemo({.native_set_id = "s", .last_edit_time = 500, .isdelete = true});
  addMemo({.native_set_id = "s", .last_edit_time = 600, .user_id = "someone-else"});
  addMemo({.native_set_id = "t", .last_edit_time = 700});

  EXPECT_EQ(ReviewManager::getReviewMemosArrayData_byNative_set_id_OutPlan("s"),
            (ReviewManager::Memos{finished, noDueDay, old}));
  EXPECT_TRUE(rows().empty()) << "builds no plan";
}

TEST_F(ReviewManagerTest, CountersCountTodaysRememberedNotesAndFinishedPlans) {
  const std::string today = today_yyyyMMdd();
  addMemo({.fistswitchtoleft = today});
  addMemo({.isdelete = true, .fistswitchtoleft = today});
  addMemo({.allow_review = "0", .fistswitchtoleft = today});
  addMemo({.fistswitchtoleft = "20260309"});
  addMemo({.fistswitchtoleft = today, .user_id = "someone-else"});
  addMemo({.step = 3});
  addMemo({.step = 4, .allow_review = "0"});
  addMemo({.step = 3, .isdelete = true});
  addMemo({.step = 2});

  // Only the totals fix which of these cases count; both counters read the notes directly.
  EXPECT_EQ(ReviewManager::getRememberCount_Today(), 3);
  EXPECT_EQ(ReviewManager::getAllReviewedCountOut3(), 2);
  EXPECT_TRUE(rows().empty()) << "the counters build no plan";
}

TEST_F(ReviewManagerTest, WithNobodyLoggedInNothingIsBuiltAndEveryQueryIsEmpty) {
  addMemo({.fistswitchtoleft = today_yyyyMMdd()});
  // Logs out the fixture's user and saves, so that later reads see nobody logged in.
  auto user = store::mainContext().findFirst<User>("isLogin == %@", {true});
  user->isLogin = false;
  ASSERT_TRUE(store::mainContext().saveIntoParent());

  EXPECT_TRUE(ReviewManager::getReviewMemosArrayData_byCourseName_Today("数学").empty());
  EXPECT_TRUE(ReviewManager::getReviewCoureDataArray_Today().empty());
  EXPECT_EQ(ReviewManager::getRememberCount_Today(), 0);
  // A build with nobody logged in creates no rows at all.
  EXPECT_EQ(store::mainContext().count<ReviewPlain>(), 0);
}

// A clock that runs `hook` when it is read for the `nth` time, and otherwise reads like `inner`.
class HookClock final : public foundation::Clock {
 public:
  HookClock(std::shared_ptr<foundation::Clock> inner, int nth, std::function<void()> hook)
      : inner_(std::move(inner)), countdown_(nth), hook_(std::move(hook)) {}
  // reads_ is counted before the hook runs, so a hook that compares counts includes the outer
  // read. countdown_ reaches zero only once, which makes the hook fire a single time.
  foundation::TimePoint now() const override {
    ++reads_;
    if (--countdown_ == 0) hook_();
    return inner_->now();
  }
  bool isManual() const override { return true; }
  int reads() const { return reads_; }

 private:
  // Both counters are mutable because now() is const.
  mutable int reads_ = 0;
  std::shared_ptr<foundation::Clock> inner_;
  mutable int countdown_;
  std::function<void()> hook_;
};

// The hook fires on the first clock read, which occurs after the build has set its flag, and calls
// defaultValue again. That inner call must read the clock zero times and create no rows, leaving
// only the outer build's ten. Next, a build whose first clock read throws must let the exception
// out, and the following call must still build.
TEST_F(ReviewManagerTest, ABuildEnteredWhileBuildingReturnsAtOnceAndTheFlagClearsOnEveryWayOut) {
  addMemo();
  auto fixtureClock = foundation::Clock::currentShared();
  // The build reads the clock for today's date once the flag is set.
  std::shared_ptr<HookClock> clock;
  // -1 means the hook never ran, which also fails the check below.
  int innerReads = -1;
  // clock is captured by reference so the hook can read the counts of the clock built in this very
  // statement.
  clock = std::make_shared<HookClock>(fixtureClock, 1, [&] {
    const int before = clock->reads();
    ReviewManager::defaultValue();
    innerReads = clock->reads() - before;
  });
  foundation::Clock::install(clock);
  ReviewManager::defaultValue();
  EXPECT_EQ(innerReads, 0) << "the re-entered build did not return at once";
  // Restores the fixture clock before any further store reads.
  foundation::Clock::install(fixtureClock);
  EXPECT_EQ(rows().size(), 10u) << "a re-entered build created rows of its own";

  // A build left by an exception clears the flag too: the next one runs.
  nextDay();
  foundation::Clock::install(
      std::make_shared<HookClock>(fixtureClock, 1, [] { throw std::runtime_error("clock failed"); }));
  EXPECT_THROW(ReviewManager::defaultValue(), std::runtime_error);
  foundation::Clock::install(fixtureClock);
  ReviewManager::defaultValue();
  // The stamp moving to the next day shows that the build after the exception ran.
  EXPECT_EQ(row("数学")->time, 20260311);
}

}  // namespace
