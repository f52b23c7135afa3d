// A review run: the queue of one review screen and the rules of each answer, without any view.
//
// The run takes notes out of its queue one at a time. The front note (currentMemo) is being answered;
// the back note lies beneath it and is always taken one answer ahead. An answer to the left
// (direction 1) is "remembered", to the right (direction 2) "forgotten":
//   - remembered while due moves the note one plan step on (at most step 3) and makes it due again
//     1, 3, 7 or 3650 days later for the new step 0, 1, 2 or 3; remembered while not due only counts;
//   - forgotten puts the note back at the end of the queue and, once per note per run, back to step 0,
//     due tomorrow.
// A note therefore leaves the run only by a remembered answer, and a finished run ends with
// rememberCount == totalCount. Every recorded answer is saved into the store before the rule returns
// (main context, saveIntoParent). A note deleted (or no longer the run user's) when its answer comes
// is not written; the counters still advance.
//
// Main thread only. The review screen owns the run, sets its inputs, wraps the taken notes into
// cards, and sets the callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/memo.h"
#include "model/review_plain.h"

// Review kinds (reviewType).
enum ReviewKind : int {
  kReviewSubjectToday = 1,  // course_name's notes due today
  kReviewSetToday = 2,      // native_set_id's notes due today
  kReviewSetAll = 3,        // every note of native_set_id in review
  kReviewRandom = 4,        // up to 10 random notes of the user in review
};

// Answer directions of the swipe view.
enum ReviewDirection : int {
  kDirectionRemembered = 1,  // left
  kDirectionForgotten = 2,   // right
};

// What the result panel shows when a run ends.
struct ReviewResult {
  // The mastery row of kinds 1 and 2.
  struct MasteryRow {
    std::string label;        // the subject name (kind 1) or the set's set_name (kind 2)
    std::string course_name;  // the subject of the group, for its image
    int before = 0;           // zhangwodu_before
    int after = 0;            // computed after the run's last save
  };
  int rememberCount = 0;
  int totalCount = 0;
  std::optional<MasteryRow> mastery;
  // The subjects still due today; when empty, "kShowReviewDone" has been set and synchronised.
  std::vector<std::shared_ptr<ReviewPlain>> remainingCourses;
};

class ReviewRun {
 public:
  // Any uniform source of 32-bit numbers; the run takes a number modulo the length it picks from.
  using RandomSource = std::function<uint32_t()>;
  using Queue = std::vector<std::shared_ptr<Memo>>;

  // The most notes a kind-4 run takes.
  static constexpr size_t kRandomRunSize = 10;

  // A run drawing from `random`; by default a Mersenne twister seeded from std::random_device.
  explicit ReviewRun(RandomSource random = {});

  // ---- Inputs, set before the run begins ----
  void setReviewType(int reviewType) { reviewType_ = reviewType; }
  void setCourse_name(std::string course_name) { course_name_ = std::move(course_name); }
  void setNative_set_id(std::string native_set_id) { native_set_id_ = std::move(native_set_id); }
  // Switches between taking the queue's first note (NO, the start of every run) and a random one.
  void setIsRandom(bool isRandom) { isRandom_ = isRandom; }

  // ---- Callbacks, set by the screen ----
  // The head text ("记住%d/总计%d") after every answer and at the start of a run.
  std::function<void(const std::string&)> onHeadText;
  // The run ended: no note is left after an answer.
  std::function<void(const ReviewResult&)> onRunEnded;

  // The screen loaded: reads the current user's id, builds the queue (initData), takes the front and
  // then the back note, and reports the head text.
  void begin();
  // A new kind-1 run for `course_name` on the same screen: clears the handled list, restores order
  // mode and begins again.
  void beginSubjectRun(std::string course_name);

  // Builds the queue of the current kind, zhangwodu_before for kinds 1 and 2, totalCount, and zero
  // counters. Kind 4 takes min(10, m) distinct note records of the m in review.
  void initData();
  // Takes the next note out of the queue (its first, or a random one in random mode); none when empty.
  std::shared_ptr<Memo> takeNextMemo();

  // The front note left the screen with `direction`. Applies the rule, refreshes the head text,
  // advances the notes, and ends the run when none is left. Does nothing without a front note or with
  // another direction.
  void view_wasChosenWithDirection(int direction);

  // The answer rules, applied to currentMemo (REQUIRES: a current note).
  void changeMemoStatus_jizhu();
  void changeMemoStatus_wangji();

  // ---- State ----
  int reviewType() const { return reviewType_; }
  const std::string& course_name() const { return course_name_; }
  const std::string& native_set_id() const { return native_set_id_; }
  const std::string& user_id() const { return user_id_; }
  const Queue& dataArray() const { return dataArray_; }
  bool isRandom() const { return isRandom_; }
  const std::vector<std::string>& handledArray() const { return handledArray_; }
  int totalCount() const { return totalCount_; }
  int rememberCount() const { return rememberCount_; }
  int notRememberCount() const { return notRememberCount_; }
  int zhangwodu_before() const { return zhangwodu_before_; }
  const std::shared_ptr<Memo>& currentMemo() const { return currentMemo_; }
  const std::shared_ptr<Memo>& backMemo() const { return backMemo_; }
  std::string headText() const;
  // The mastery of the run's group now (kinds 1 and 2; 0 otherwise).
  int currentMastery() const;

 private:
  void startRun();
  Queue buildQueue() const;
  Queue randomQueue() const;
  // The current note's record, found again in the store; none when it was deleted meanwhile.
  std::shared_ptr<Memo> storedCurrentMemo() const;
  const char* reviewMode() const;
  void refreshHead();
  void endRun();

  RandomSource random_;
  int reviewType_ = 0;
  std::string course_name_;
  std::string native_set_id_;
  std::string user_id_;
  Queue dataArray_;
  bool isRandom_ = false;
  std::vector<std::string> handledArray_;
  int totalCount_ = 0;
  int rememberCount_ = 0;
  int notRememberCount_ = 0;
  int zhangwodu_before_ = 0;
  std::shared_ptr<Memo> currentMemo_;
  std::shared_ptr<Memo> backMemo_;
};
