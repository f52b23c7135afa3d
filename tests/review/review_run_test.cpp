/*
 * Exercises ReviewRun, the review session's logic without a screen, against notes in the fixture's
 * store. beginRun sets a run's kind, subject and set, hooks its head-text and run-ended callbacks
 * into the heads and results vectors, and begins it. Answers then go in through
 * view_wasChosenWithDirection, with 1 as remembered and 2 as forgotten. An injected RandomSource
 * makes random draws repeatable, and stored() reopens the store so checks see what reached the
 * file. The tests cover how an answer moves a note through the plan, how the queue orders notes
 * and ends, and what a finished run reports.
 */
#include "review/review_run.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "plan/mastery.h"
#include "plan/time_uitls.h"
#include "platform/foundation/log.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/store.h"
#include "support/note_fixture.h"

namespace {

using testsupport::NoteFields;

// The fixture's current day, in the form that fistswitchtoleft and the table's expectations use.
constexpr const char* kToday = "20260310";

// A source that always gives `value`.
ReviewRun::RandomSource constant(uint32_t value) {
  // With n notes in the queue the draw picks index value % n, as
  // RandomModeTakesTheNoteAtTheDrawnIndex traces with 5 % 2.
  return [value] { return value; };
}

class ReviewRunTest : public testsupport::NoteTest {
 protected:
  ReviewRunTest() { addSet("set-math", "6", "代数"); }

  // A run of `kind` over 数学 or the set "set-math", begun, reporting into this fixture.
  std::unique_ptr<ReviewRun> beginRun(int kind, ReviewRun::RandomSource random = constant(0)) {
    auto run = std::make_unique<ReviewRun>(std::move(random));
    run->setReviewType(kind);
    run->setCourse_name("数学");
    run->setNative_set_id("set-math");
    // Both callbacks capture this, so a run must not outlive the fixture.
    run->onHeadText = [this](const std::string& text) { heads.push_back(text); };
    run->onRunEnded = [this](const ReviewResult& result) { results.push_back(result); };
    run->begin();
    return run;
  }

  // The note as the file holds it, read after the store was closed and opened again.
  std::shared_ptr<Memo> stored(const std::string& native_memo_id) {
    // Reopening the store drops the objects held in memory, so a run begun earlier has to be begun
    // again, as EachRuleHasSavedItsAnswerWhenItReturns does.
    reopenStore();
    return store::mainContext().findFirst<Memo>("native_memo_id == %@", {native_memo_id});
  }

  std::vector<std::string> heads;
  std::vector<ReviewResult> results;
};

// ---- The answer rules ----

struct AnswerCase {
  const char* what;
  int kind;
  // Steps are reviewed_times_in_plan before and after the run. dueAfterDays is an offset from
  // today, like dueInDays.
  int64_t stepBefore;
  int dueInDays;  // before the run: 0 or less is due
  std::optional<std::string> fistBefore;
  std::vector<int> directions;
  int64_t stepAfter;
  std::optional<int> dueAfterDays;  // none: due_time unchanged
  // These are the increments of reviewed_times and forgotten_times over the 4 and 2 the test
  // writes, followed by the run's own remembered and forgotten counts.
  int reviewedAdded;
  int forgottenAdded;
  int remembered;
  int forgotten;
  std::optional<std::string> fistAfter;
  const char* result;
  // The review_mode the run writes: the table expects plane for kinds 1 and 2 and random for kinds
  // 3 and 4.
  const char* mode;
};

TEST_F(ReviewRunTest, AnswersMoveTheNoteAlongThePlanAndRecordTheReview) {
  // Remembering a due note moves it one step on and sets its next due day: from step 0 it is due
  // in 3 days, from step 1 in 7, from step 2 or a finished step 3 in 3650, and from step -1 in 1.
  // A step outside these moves one step on and keeps its due day. A note not yet due only counts
  // the review. Forgetting, whether due or not, puts the note at step 0, due tomorrow. A remember
  // sets fistswitchtoleft to today unless it is already today or later; a forget leaves it
  // unchanged.
  const AnswerCase cases[] = {
      {"due at step 0, remembered", 1, 0, 0, {}, {1}, 1, 3, 1, 0, 1, 0, kToday, "1", "plane"},
      {"due at step 1, remembered in a set run", 2, 1, -2, {}, {1}, 2, 7, 1, 0, 1, 0, kToday, "1", "plane"},
      {"due at step 2, remembered", 1, 2, 0, {}, {1}, 3, 3650, 1, 0, 1, 0, kToday, "1", "plane"},
      {"due with a finished plan stays at step 3", 3, 3, 0, {}, {1}, 3, 3650, 1, 0, 1, 0, kToday, "1", "random"},
      {"due at step -1 goes to step 0, due tomorrow", 3, -1, 0, {}, {1}, 0, 1, 1, 0, 1, 0, kToday, "1", "random"},
      {"a step outside the plan keeps its due day", 3, -5, 0, {}, {1}, -4, {}, 1, 0, 1, 0, kToday, "1", "random"},
      {"not due, remembered: only counted", 3, 1, 2, {}, {1}, 1, {}, 1, 0, 1, 0, kToday, "1", "random"},
      {"not due, remembered in a random run", 4, 2, 5, {}, {1}, 2, {}, 1, 0, 1, 0, kToday, "1", "random"},
      {"due, forgotten", 4, 2, 0, "20260301", {2}, 0, 1, 1, 1, 0, 1, "20260301", "0", "random"},
      {"not due, forgotten: back to the start too", 3, 2, 4, {}, {2}, 0, 1, 1, 1, 0, 1, {}, "0", "random"},
      {"forgotten twice: recorded once", 1, 2, 0, {}, {2, 2}, 0, 1, 1, 1, 0, 2, {}, "0", "plane"},
      {"forgotten, then remembered: the not-due path", 1, 1, 0, {}, {2, 1}, 0, 1, 2, 1, 1, 1, kToday, "1", "plane"},
      {"fistswitchtoleft \"0\" is replaced", 3, 0, 0, "0", {1}, 1, 3, 1, 0, 1, 0, kToday, "1", "random"},
      {"an earlier fistswitchtoleft moves to today", 3, 0, 0, "20260301", {1}, 1, 3, 1, 0, 1, 0, kToday, "1", "random"},
      {"today's fistswitchtoleft stays", 3, 0, 0, kToday, {1}, 1, 3, 1, 0, 1, 0, kToday, "1", "random"},
      {"a later fistswitchtoleft stays", 3, 0, 0, "20260401", {1}, 1, 3, 1, 0, 1, 0, "20260401", "1", "random"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    resetStore();
    addSet("set-math", "6", "代数");
    auto memo = addMemo({.step = c.stepBefore, .dueInDays = c.dueInDays, .fistswitchtoleft = c.fistBefore});
    // Nonzero counts and a fixed edit time show that an answer adds to the counts and leaves the
    // edit time alone.
    memo->reviewed_times = 4;
    memo->forgotten_times = 2;
    memo->last_edit_time = 1773000000;
    ASSERT_TRUE(store::mainContext().saveIntoParent());
    const auto id = *memo->native_memo_id;
    const auto dueBefore = memo->due_time;

    auto run = beginRun(c.kind);
    ASSERT_EQ(run->currentMemo(), memo);
    for (int direction : c.directions) {
      ASSERT_EQ(run->currentMemo(), memo);
      // Each answer of a case goes to the same single note, because a forgotten note that is alone
      // in the queue comes straight back.
      run->view_wasChosenWithDirection(direction);
    }
    EXPECT_EQ(run->rememberCount(), c.remembered);
    EXPECT_EQ(run->notRememberCount(), c.forgotten);
    EXPECT_EQ(run->totalCount(), 1);
    // The run and the note are released before stored() reopens the store.
    run.reset();
    memo.reset();

    auto after = stored(id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->reviewed_times_in_plan, c.stepAfter);
    EXPECT_EQ(after->due_time, c.dueAfterDays ? day(*c.dueAfterDays) : dueBefore);
    EXPECT_EQ(after->reviewed_times, 4 + c.reviewedAdded);
    EXPECT_EQ(after->forgotten_times, 2 + c.forgottenAdded);
    EXPECT_EQ(after->fistswitchtoleft, c.fistAfter);
    EXPECT_EQ(after->review_result, c.result);
    EXPECT_EQ(after->review_mode, c.mode);
    EXPECT_EQ(after->review_time, TimeUitls::miao());
    EXPECT_TRUE(after->reviewmodify);
    EXPECT_FALSE(after->is_upload);
    EXPECT_EQ(after->allow_review, "1");
    EXPECT_EQ(after->plan_update_time, day(-1));
    EXPECT_EQ(after->last_edit_time, 1773000000) << "an answer is no edit";
    EXPECT_FALSE(after->modify);
  }
}

TEST_F(ReviewRunTest, EachRuleHasSavedItsAnswerWhenItReturns) {
  auto first = addMemo({.step = 1});
  auto second = addMemo({.step = 2});
  addMemo();
  auto run = beginRun(1);

  run->changeMemoStatus_jizhu();  // the run goes on: nothing else saves after the rule
  // first was in front and moved from step 1 to 2.
  EXPECT_EQ(stored(*first->native_memo_id)->reviewed_times_in_plan, 2);

  run = beginRun(3);  // the store was reopened: begin again, with `second` in front
  run->view_wasChosenWithDirection(kDirectionRemembered);
  ASSERT_EQ(*run->currentMemo()->native_memo_id, *second->native_memo_id);
  run->changeMemoStatus_wangji();
  auto after = stored(*second->native_memo_id);
  EXPECT_EQ(after->reviewed_times_in_plan, 0);
  EXPECT_EQ(after->forgotten_times, 1);
}

// ---- The queue ----

TEST_F(ReviewRunTest, ForgottenNotesComeBackAfterTheQueuedOnesAndALoneOneAtOnce) {
  // Captures log lines so the answers' log entries and the end marker can be checked.
  foundation::LogCapture log;
  auto a = addMemo();
  auto b = addMemo();
  auto c = addMemo();
  auto run = beginRun(1);
  EXPECT_EQ(heads, std::vector<std::string>{"记住0/总计3"});
  EXPECT_EQ(run->currentMemo(), a);
  EXPECT_EQ(run->backMemo(), b);

  struct Step {
    int direction;
    std::shared_ptr<Memo> front, back;
  };
  // Forgetting a puts it behind the queued b and c. Once a is the only note left, forgetting
  // brings it straight back to the front with nothing behind it.
  for (const Step& step : {Step{2, b, c}, Step{1, c, a}, Step{1, a, nullptr}, Step{2, a, nullptr}}) {
    run->view_wasChosenWithDirection(step.direction);
    EXPECT_EQ(run->currentMemo(), step.front);
    EXPECT_EQ(run->backMemo(), step.back);
  }
  // No result yet, because the run ends only when the last note is remembered.
  EXPECT_TRUE(results.empty());
  // a was forgotten twice, but the handled list holds its id once.
  EXPECT_EQ(run->handledArray(), std::vector<std::string>{*a->native_memo_id});

  run->view_wasChosenWithDirection(kDirectionRemembered);
  ASSERT_EQ(results.size(), 1u);
  // All three are remembered after two forgettings. heads gets one entry at the start and one per
  // answer, 1 + 5 = 6.
  EXPECT_EQ(results[0].rememberCount, 3);
  EXPECT_EQ(results[0].totalCount, 3);
  EXPECT_EQ(run->notRememberCount(), 2);
  EXPECT_EQ(heads.back(), "记住3/总计3");
  EXPECT_EQ(heads.size(), 6u);
  EXPECT_TRUE(log.contains("忘记 " + *a->title + "."));
  EXPECT_TRUE(log.contains("记住 " + *c->title + "."));
  EXPECT_TRUE(log.contains("---------没有了"));
}

TEST_F(ReviewRunTest, ARandomRunOfAnyAnswersEndsWithEveryNoteRemembered) {
  // Ten notes due yesterday, with answers from one seeded engine and draws from another, so the
  // run is repeatable.
  addMemos(10, {.dueInDays = -1});
  std::mt19937 answers(7);
  auto run = beginRun(1, [engine = std::mt19937(11)]() mutable { return static_cast<uint32_t>(engine()); });
  run->setIsRandom(true);
  // The cap of 1000 answers stops the loop if the run never ends; otherwise the loop stops at the
  // first result.
  for (int i = 0; i < 1000 && results.empty(); ++i) run->view_wasChosenWithDirection(1 + answers() % 2);

  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].totalCount, 10);
  EXPECT_EQ(results[0].rememberCount, 10);
  // Some answers were forgettings, yet the run ended only once all ten notes were remembered.
  EXPECT_GT(run->notRememberCount(), 0);
  EXPECT_FALSE(run->currentMemo());
}

TEST_F(ReviewRunTest, RandomModeTakesTheNoteAtTheDrawnIndex) {
  auto a = addMemo();
  addMemo();
  addMemo();
  auto d = addMemo();
  auto run = beginRun(1, constant(5));  // order mode at the start: a in front
  EXPECT_EQ(run->currentMemo(), a);
  // Switching to random mode mid-run leaves a in front; only later draws use the source.
  run->setIsRandom(true);
  run->view_wasChosenWithDirection(kDirectionRemembered);  // queue [c, d]: 5 % 2 = 1
  EXPECT_EQ(run->backMemo(), d);
}

TEST_F(ReviewRunTest, AnEmptyQueueShowsNothingAndNeverEnds) {
  foundation::LogCapture log;
  auto run = beginRun(3);
  EXPECT_EQ(heads, std::vector<std::string>{"记住0/总计0"});
  EXPECT_FALSE(run->currentMemo());
  EXPECT_FALSE(run->backMemo());
  // Answers with no note in front are ignored: no counts, no result and no end marker in the log.
  run->view_wasChosenWithDirection(kDirectionRemembered);
  run->view_wasChosenWithDirection(kDirectionForgotten);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(run->rememberCount() + run->notRememberCount(), 0);
  EXPECT_FALSE(log.contains("---------没有了"));
}

TEST_F(ReviewRunTest, NotesDeletedMidRunAreNotWrittenWhileTheCountsGoOn) {
  auto flagged = addMemo();
  auto removed = addMemo();
  auto run = beginRun(1);
  // After the run has taken them, one note is flagged deleted and the other is removed from the
  // store.
  flagged->isdelete = true;
  store::mainContext().deleteRecord(removed);
  ASSERT_TRUE(store::mainContext().saveIntoParent());

  // The forgetting is counted but not recorded, so the handled list stays empty.
  run->view_wasChosenWithDirection(kDirectionForgotten);  // flagged goes back into the queue
  EXPECT_TRUE(run->handledArray().empty());
  EXPECT_EQ(run->currentMemo(), removed);
  run->view_wasChosenWithDirection(kDirectionRemembered);
  run->view_wasChosenWithDirection(kDirectionRemembered);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].rememberCount, 2);
  EXPECT_EQ(run->notRememberCount(), 1);

  const auto id = *flagged->native_memo_id;
  run.reset();
  flagged.reset();
  auto after = stored(id);
  // The flagged note on file was never written: it has no review and no result, and it is still
  // marked uploaded.
  EXPECT_EQ(after->reviewed_times, 0);
  EXPECT_FALSE(after->review_result);
  EXPECT_TRUE(after->is_upload);
}

// The answer finds its note again among the run user's notes only: a note that passed to another
// user meanwhile is not written.
TEST_F(ReviewRunTest, NoteNoLongerTheRunUsersIsNotWritten) {
  auto handedOver = addMemo();
  auto run = beginRun(1);
  handedOver->user_id = "someone-else";
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  // The answer is counted, but the note now belongs to another user and stays as it was.
  run->view_wasChosenWithDirection(kDirectionRemembered);
  EXPECT_EQ(run->rememberCount(), 1);
  EXPECT_EQ(handedOver->reviewed_times, 0);
  EXPECT_FALSE(handedOver->review_result);
  EXPECT_TRUE(handedOver->is_upload);
}

TEST_F(ReviewRunTest, ARandomRunTakesUpToTenDistinctNotesInReview) {
  struct Case {
    const char* what;
    int inReview;
    bool sharedId;
    ReviewRun::RandomSource random;
    size_t expected;
  };
  // Kind 4 takes notes that are not yet due, since all of them are due in 9 days. Each case also
  // adds one note barred from review, one flagged deleted and one belonging to another user, and
  // none of these may be taken.
  const Case cases[] = {
      {"three notes", 3, false, {}, 3},
      {"twenty-five notes", 25, false, {}, 10},
      {"none", 0, false, {}, 0},
      {"twenty-five notes sharing one id", 25, true, {}, 10},
      {"a source that always gives 0", 25, true, constant(0), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetStore();
    addMemos(c.inReview, {.dueInDays = 9, .native_memo_id = c.sharedId ? std::optional<std::string>("same") : std::nullopt});
    addMemo({.allow_review = "0"});
    addMemo({.isdelete = true});
    addMemo({.user_id = "someone-else"});

    auto run = beginRun(4, c.random);
    // Counts distinct note objects across the queue and the front and back notes, so notes that
    // share one id still count separately.
    std::set<std::shared_ptr<Memo>> taken(run->dataArray().begin(), run->dataArray().end());
    for (const auto& memo : {run->currentMemo(), run->backMemo()}) {
      if (memo) taken.insert(memo);
    }
    EXPECT_EQ(taken.size(), c.expected);
    EXPECT_EQ(run->totalCount(), static_cast<int>(c.expected));
    for (const auto& memo : taken) {
      EXPECT_EQ(memo->allow_review, "1");
      EXPECT_FALSE(memo->isdelete);
      EXPECT_EQ(memo->user_id, kUser);
    }
  }
}

TEST_F(ReviewRunTest, AnAnswerIsWrittenToTheAnsweredNoteOnlyWhenIdsAreShared) {
  auto first = addMemo({.native_memo_id = "same"});
  auto second = addMemo({.native_memo_id = "same"});
  auto run = beginRun(4, constant(1));  // draws index 1 first: `second` in front
  ASSERT_EQ(run->currentMemo(), second);
  run->view_wasChosenWithDirection(kDirectionRemembered);
  // The remember is written to second alone, even though first shares its id; first then comes to
  // the front.
  EXPECT_EQ(second->reviewed_times, 1);
  EXPECT_EQ(first->reviewed_times, 0);
  EXPECT_EQ(run->currentMemo(), first);
}

// ---- The end of a run ----

TEST_F(ReviewRunTest, ASubjectRunEndsWithItsMasteryAndTheSubjectsStillDue) {
  // Three 数学 notes sit at steps 0, 2 and 3, the last due in 100 days, so the run takes two. The 英语
  // note is another subject that is still due.
  addMemo({.step = 0});
  addMemo({.step = 2});
  addMemo({.step = 3, .dueInDays = 100});
  addMemo({.course_name = "英语", .native_set_id = "set-english"});
  auto run = beginRun(1);
  // Here the arguments are the step sum 0 + 2 + 3 and the three 数学 notes.
  EXPECT_EQ(run->zhangwodu_before(), masteryPercent(5, 3));
  run->view_wasChosenWithDirection(kDirectionRemembered);
  run->view_wasChosenWithDirection(kDirectionRemembered);

  ASSERT_EQ(results.size(), 1u);
  const ReviewResult& result = results[0];
  ASSERT_TRUE(result.mastery);
  EXPECT_EQ(result.mastery->label, "数学");
  EXPECT_EQ(result.mastery->before, masteryPercent(5, 3));
  // Remembering moves step 0 to 1 and step 2 to 3, so the sum becomes 1 + 3 + 3 = 7.
  EXPECT_EQ(result.mastery->after, masteryPercent(7, 3));
  ASSERT_EQ(result.remainingCourses.size(), 1u);
  EXPECT_EQ(result.remainingCourses[0]->name, "英语");
  // The done flag stays off while a subject is still due.
  EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey("kShowReviewDone"));

  // A new run from the result panel's tile: kind 1, order mode, a clean handled list.
  run->setIsRandom(true);
  // beginSubjectRun restarts the same run on 英语, with the subject kind, order mode and a fresh
  // queue, whatever the random setting was before.
  run->beginSubjectRun("英语");
  EXPECT_EQ(run->reviewType(), kReviewSubjectToday);
  EXPECT_FALSE(run->isRandom());
  EXPECT_EQ(run->totalCount(), 1);
  run->view_wasChosenWithDirection(kDirectionForgotten);
  run->view_wasChosenWithDirection(kDirectionRemembered);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].mastery->label, "英语");
  EXPECT_EQ(results[1].mastery->before, results[1].mastery->after) << "a run that changes no step";
  EXPECT_TRUE(results[1].remainingCourses.empty());
  // Read back from the defaults file on disk, which shows the flag was written there once no
  // subject remained.
  foundation::UserDefaults written(dataFolder() / "defaults.json");
  EXPECT_TRUE(written.boolForKey("kShowReviewDone"));
}

// A note forgotten in one run is recorded again when forgotten in the next run from the result panel,
// even when it shares its id with a note handled in the first.
TEST_F(ReviewRunTest, NewRunFromTheResultClearsTheHandledList) {
  // The two notes share one native id across 数学 and 英语.
  addMemo({.native_memo_id = "1773108000001"});
  auto english = addMemo({.course_name = "英语", .native_set_id = "set-english", .native_memo_id = "1773108000001"});
  auto run = beginRun(1);
  run->view_wasChosenWithDirection(kDirectionForgotten);
  run->view_wasChosenWithDirection(kDirectionRemembered);
  ASSERT_EQ(results.size(), 1u);
  // The forgotten 数学 note left its id in the handled list.
  ASSERT_FALSE(run->handledArray().empty());

  run->beginSubjectRun("英语");
  EXPECT_TRUE(run->handledArray().empty());
  ASSERT_EQ(run->currentMemo(), english);
  run->view_wasChosenWithDirection(kDirectionForgotten);
  EXPECT_EQ(english->forgotten_times, 1) << "the forgotten answer was taken as already recorded";
  EXPECT_EQ(english->review_result, "0");
}

// A set run's mastery is that of the set's notes, not of its subject's.
TEST_F(ReviewRunTest, SetRunMasteryIsOverTheSetNotItsSubject) {
  // Two set-math notes at steps 1 and 0 are due. Two 几何 notes at step 3 belong to the same subject
  // but are not due.
  addMemo({.step = 1});
  addMemo({.step = 0});
  addSet("set-geometry", "16", "几何");  // 数学 too
  addMemo({.native_set_id = "set-geometry", .step = 3, .dueInDays = 100});
  addMemo({.native_set_id = "set-geometry", .step = 3, .dueInDays = 100});
  auto run = beginRun(kReviewSetToday);
  // 16.7 percent rounds to 17.
  EXPECT_EQ(run->zhangwodu_before(), 17);  // 1 of 6 steps; the subject would give 7 of 12, 58
  run->view_wasChosenWithDirection(kDirectionRemembered);
  run->view_wasChosenWithDirection(kDirectionRemembered);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].mastery);
  EXPECT_EQ(results[0].mastery->before, 17);
  // Remembering moves the two due notes to steps 2 and 1.
  EXPECT_EQ(results[0].mastery->after, 50);  // 3 of 6; the subject would give 9 of 12, 75
}

TEST_F(ReviewRunTest, OnlySubjectAndSetRunsReportAMasteryRow) {
  foundation::LogCapture log;
  addMemo({.step = 1});
  // Each kind runs over one due note at step 1. Only kind 2 reports a mastery, labelled with the
  // set and carrying its subject.
  for (int kind : {2, 3, 4}) {
    SCOPED_TRACE(kind);
    results.clear();
    auto run = beginRun(kind);
    ASSERT_TRUE(run->currentMemo());
    run->view_wasChosenWithDirection(kDirectionRemembered);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].mastery.has_value(), kind == 2);
    if (kind == 2) {
      EXPECT_EQ(results[0].mastery->label, "代数");
      EXPECT_EQ(results[0].mastery->course_name, "数学");
      // One of three steps gives 33, and two of three give 67.
      EXPECT_EQ(results[0].mastery->before, 33);
      EXPECT_EQ(results[0].mastery->after, 67);
    }
  }
  // At least one of the runs logged the set's id.
  EXPECT_TRUE(log.contains("----------native_set_id:set-math"));
}

}  // namespace
