/*
 * Carries out the review run: begin or beginSubjectRun reaches startRun, which builds the kind's
 * queue from ReviewManager or from a random draw over the store, then takes the front and back
 * notes. Each answer arrives through view_wasChosenWithDirection, which applies
 * changeMemoStatus_jizhu or changeMemoStatus_wangji to the note's stored record, updates the
 * counters, moves the back note to the front and takes a new back note. When both are empty,
 * endRun assembles the ReviewResult from the counters, the mastery before and after, and the
 * subjects still due today.
 */
#include "review/review_run.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>

#include "model/memo_set.h"
#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/mastery.h"
#include "plan/review_manager.h"
#include "plan/time_uitls.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/store.h"

namespace {

constexpr const char* kStoredNote = "user_id == %@ AND native_memo_id == %@ AND isdelete == %@";
constexpr const char* kInReviewOfUser = "user_id == %@ AND allow_review == %@ AND isdelete == %@";
constexpr const char* kSetById = "native_set_id == %@";
constexpr const char* kInReview = "1";
constexpr const char* kShowReviewDone = "kShowReviewDone";

// The last plan step; a remembered answer never moves a note past it.
constexpr int64_t kFinalStep = 3;
// Days until a note is due again after a remembered answer, by its new plan step.
constexpr std::array<int, 4> kDaysUntilDue{1, 3, 7, 3650};

// The engine sits in a shared_ptr so that copies of the returned function draw from one sequence
// rather than each repeating it.
ReviewRun::RandomSource defaultRandomSource() {
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  return [engine] { return static_cast<uint32_t>((*engine)()); };
}

// The integer a day text starts with (0 when it starts with none).
int64_t dayNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// fistswitchtoleft holds the latest day of a remembered answer: it moves forward to today, never back.
void noteRememberedOn(Memo& memo, const std::string& today) {
  // Day texts compare by their leading integers; a missing value or one under 3 characters is
  // always replaced.
  const auto& latest = memo.fistswitchtoleft;
  if (!latest || latest->size() < 3 || dayNumber(*latest) < dayNumber(today)) memo.fistswitchtoleft = today;
}

void recordAnswer(Memo& memo, const char* mode, const char* result) {
  // Marks the record as reviewed and not yet uploaded, with its mode, its result ("1" remembered,
  // "0" forgotten) and its time.
  memo.reviewmodify = true;
  memo.is_upload = false;
  memo.review_mode = mode;
  memo.review_result = result;
  memo.review_time = TimeUitls::miao();
}

void save() { store::mainContext().saveIntoParent(); }

std::string titleOf(const Memo& memo) { return memo.title.value_or(""); }

}  // namespace

// An empty source falls back to the default one, so random_ can always be called.
ReviewRun::ReviewRun(RandomSource random) : random_(random ? std::move(random) : defaultRandomSource()) {}

void ReviewRun::begin() {
  user_id_ = UserManager::sharedInstance().getUser_id().value_or("");
  startRun();
}

void ReviewRun::beginSubjectRun(std::string course_name) {
  // Clearing handledArray_ lets each note's first forget in the new run reset it again; user_id_
  // is kept from begin, which must have run first.
  handledArray_.clear();
  reviewType_ = kReviewSubjectToday;
  course_name_ = std::move(course_name);
  isRandom_ = false;
  startRun();
}

void ReviewRun::startRun() {
  initData();
  currentMemo_ = takeNextMemo();
  // The back note is taken second, so in order mode the front is the queue's first note and the
  // back its second.
  backMemo_ = takeNextMemo();
  refreshHead();
}

void ReviewRun::initData() {
  dataArray_ = buildQueue();
  // The mastery before is read before any answer is saved, and totalCount stays the queue's size
  // at start although forgotten notes rejoin the queue.
  zhangwodu_before_ = currentMastery();
  totalCount_ = static_cast<int>(dataArray_.size());
  rememberCount_ = 0;
  notRememberCount_ = 0;
}

ReviewRun::Queue ReviewRun::buildQueue() const {
  switch (reviewType_) {
    case kReviewSubjectToday:
      return ReviewManager::getReviewMemosArrayData_byCourseName_Today(course_name_);
    case kReviewSetToday:
      foundation::debugLogf("----------native_set_id:%s", native_set_id_.c_str());
      return ReviewManager::getReviewMemosArrayData_byNative_set_id_Today(native_set_id_);
    case kReviewSetAll:
      return ReviewManager::getReviewMemosArrayData_byNative_set_id_OutPlan(native_set_id_);
    case kReviewRandom:
      return randomQueue();
    // Any other kind gives an empty queue: both notes stay empty and, since answers need a front
    // note, such a run never reaches endRun.
    default:
      return {};
  }
}

// min(10, m) distinct records of the m notes in review, drawn without replacement (a partial shuffle):
// exactly one draw per note taken, so neither duplicate ids nor an unlucky source can prolong it.
ReviewRun::Queue ReviewRun::randomQueue() const {
  auto notes = store::mainContext().findAll<Memo>(kInReviewOfUser, {user_id_, kInReview, false});
  const size_t n = std::min(notes.size(), kRandomRunSize);
  for (size_t k = 0; k < n; ++k) {
    // pick lies in k to size - 1, so each draw is among the notes not yet taken; with 12 notes, k
    // = 9 picks among indexes 9, 10 and 11.
    const size_t pick = k + random_() % (notes.size() - k);
    std::swap(notes[k], notes[pick]);
  }
  notes.resize(n);
  return notes;
}

std::shared_ptr<Memo> ReviewRun::takeNextMemo() {
  if (dataArray_.empty()) return nullptr;
  // In random mode a source value of 7 with 3 notes left takes index 1; erase keeps the others in
  // order.
  const size_t index = isRandom_ ? random_() % dataArray_.size() : 0;
  auto memo = std::move(dataArray_[index]);
  dataArray_.erase(dataArray_.begin() + static_cast<std::ptrdiff_t>(index));
  return memo;
}

void ReviewRun::view_wasChosenWithDirection(int direction) {
  if (!currentMemo_ || (direction != kDirectionRemembered && direction != kDirectionForgotten)) return;
  if (direction == kDirectionRemembered) {
    foundation::debugLogf("记住 %s.", titleOf(*currentMemo_).c_str());
    changeMemoStatus_jizhu();
    refreshHead();
  } else {
    foundation::debugLogf("忘记 %s.", titleOf(*currentMemo_).c_str());
    // The forgotten note rejoins the queue's end before the rule runs; the rule still reads
    // currentMemo_.
    dataArray_.push_back(currentMemo_);
    changeMemoStatus_wangji();
    refreshHead();
    // The last note forgotten with nothing beneath it is shown again at once.
    if (!backMemo_ && dataArray_.size() == 1) backMemo_ = takeNextMemo();
  }
  // Had the last forgotten note been taken only as the new back note below, the run would hold a
  // back note but no front one and ignore every later answer.
  currentMemo_ = std::move(backMemo_);
  backMemo_ = takeNextMemo();
  // Both are empty only after the last note was remembered, since a forgotten note always stays in
  // the run.
  if (!currentMemo_ && !backMemo_) {
    foundation::debugLog("---------没有了");
    endRun();
  }
}

void ReviewRun::changeMemoStatus_jizhu() {
  if (auto memo = storedCurrentMemo()) {
    const std::string today = TimeUitls::getCurrentTime_yyyyMMdd();
    if (TimeUitls::needReviewbymemo(*memo)) {
      // Steps 0 and 1 move on by one and anything above 1 becomes 3: stored 0 gives step 1, due in
      // 3 days; stored 2 gives step 3, due in 3650 days; stored -1 gives step 0, due in 1 day.
      const int64_t step = memo->reviewed_times_in_plan > 1 ? kFinalStep : memo->reviewed_times_in_plan + 1;
      memo->reviewed_times_in_plan = step;
      // A stored step below -1 gives a new step outside the plan: its due day stays.
      if (step >= 0 && step <= kFinalStep) memo->due_time = TimeUitls::currentDay_add(kDaysUntilDue[step]);
    }
    // reviewed_times, the remembered day and the answer record are written whether or not the note
    // was due.
    memo->reviewed_times += 1;
    noteRememberedOn(*memo, today);
    recordAnswer(*memo, reviewMode(), "1");
    save();
  }
  // Counted even when the record was not found.
  ++rememberCount_;
}

void ReviewRun::changeMemoStatus_wangji() {
  auto memo = storedCurrentMemo();
  // Only a note's first forget in the run, matched by native_memo_id in handledArray_, resets it
  // and records an answer; later forgets are only counted.
  if (memo && std::ranges::find(handledArray_, memo->native_memo_id.value_or("")) == handledArray_.end()) {
    memo->reviewed_times_in_plan = 0;
    memo->forgotten_times += 1;
    memo->due_time = TimeUitls::currentDay_add(kDaysUntilDue[0]);
    memo->reviewed_times += 1;
    recordAnswer(*memo, reviewMode(), "0");
    save();
    handledArray_.push_back(memo->native_memo_id.value_or(""));
  }
  ++notRememberCount_;
}

// Found by the note's id, then by identity among the matches, so that a note sharing its id with
// another one never receives the other's answer.
std::shared_ptr<Memo> ReviewRun::storedCurrentMemo() const {
  if (!currentMemo_) return nullptr;
  // The pointer comparison needs the very object the queue holds; a record that only shares the id
  // and filters does not match.
  for (auto& memo : store::mainContext().findAll<Memo>(kStoredNote, {user_id_, currentMemo_->native_memo_id, false})) {
    if (memo == currentMemo_) return memo;
  }
  return nullptr;
}

const char* ReviewRun::reviewMode() const {
  // Kinds 1 and 2 are recorded as plan reviews; kinds 3, 4 and any other as random.
  return reviewType_ == kReviewSubjectToday || reviewType_ == kReviewSetToday ? "plane" : "random";
}

int ReviewRun::currentMastery() const {
  switch (reviewType_) {
    case kReviewSubjectToday:
      return groupMastery(MasteryGroup::Subject, user_id_, course_name_);
    case kReviewSetToday:
      return groupMastery(MasteryGroup::Set, user_id_, native_set_id_);
    default:
      return 0;
  }
}

std::string ReviewRun::headText() const {
  return foundation::format("记住%d/总计%d", rememberCount_, totalCount_);
}

void ReviewRun::refreshHead() {
  if (onHeadText) onHeadText(headText());
}

void ReviewRun::endRun() {
  // Kinds 3 and 4 end with no mastery row.
  ReviewResult result{rememberCount_, totalCount_, std::nullopt, {}};
  if (reviewType_ == kReviewSubjectToday) {
    // after is read now, once the run's last answer has been saved.
    result.mastery = ReviewResult::MasteryRow{course_name_, course_name_, zhangwodu_before_, currentMastery()};
  } else if (reviewType_ == kReviewSetToday) {
    // A set no longer found gives an empty label; the subject comes from the set id either way.
    auto set = store::mainContext().findFirst<MemoSet>(kSetById, {native_set_id_});
    result.mastery = ReviewResult::MasteryRow{set ? set->set_name.value_or("") : std::string(),
                                              CourseUtils::native_set_id_to_courename(native_set_id_),
                                              zhangwodu_before_, currentMastery()};
  }
  // With no subject left due today the done flag is stored and synchronised before the screen is
  // told.
  result.remainingCourses = ReviewManager::getReviewCoureDataArray_Today();
  if (result.remainingCourses.empty()) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(kShowReviewDone, true);
    defaults.synchronize();
  }
  if (onRunEnded) onRunEnded(result);
}
