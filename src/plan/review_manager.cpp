#include "plan/review_manager.h"

#include <algorithm>
#include <limits>
#include <string>

#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/time_uitls.h"
#include "platform/store/store.h"

namespace {

constexpr const char* kPlanRows = "user_id == %@";
constexpr const char* kPlanRowOfSubject = "user_id == %@ AND name == %@";
// The notes a list is chosen from: at the first build oldest edit first, at a rebuild in store order.
constexpr const char* kFirstBuildNotes = "user_id == %@ AND course_name == %@ AND allow_review == %@ AND isdelete == %@";
constexpr const char* kRebuildNotes = "user_id == %@ AND course_name ==%@ AND allow_review == %@ AND isdelete == %@";
// The notes a list is read against, narrowed to the listed ids: one query finds every listed note.
constexpr const char* kListedOfSubject =
    "user_id == %@ AND course_name ==%@ AND allow_review == %@ AND reviewed_times_in_plan < %@ AND isdelete == %@ "
    "AND native_memo_id IN %@";
constexpr const char* kListedOfSet =
    "user_id == %@ AND native_set_id ==%@ AND allow_review == %@ AND reviewed_times_in_plan < %@ AND isdelete == %@ "
    "AND native_memo_id IN %@";
constexpr const char* kInReviewOfSet = "user_id == %@ AND native_set_id ==%@ AND allow_review == %@ AND isdelete == %@";
constexpr const char* kRememberedOn = "user_id == %@ AND fistswitchtoleft == %@";
constexpr const char* kFinishedPlan = "user_id == %@ AND isdelete == %@ AND reviewed_times_in_plan >= %@";

constexpr const char* kInReview = "1";  // allow_review of a note in review
constexpr int64_t kFinalStep = 3;       // the plan step that ends a note's plan
constexpr char kSeparator = '#';

// The re-entry flag of the build (main thread only).
bool building = false;

// Holds the flag for one build and clears it on every way out.
class BuildFlag {
 public:
  BuildFlag() { building = true; }
  ~BuildFlag() { building = false; }
  BuildFlag(const BuildFlag&) = delete;
  BuildFlag& operator=(const BuildFlag&) = delete;
};

// What the plan reads of a note: fetched as plain values (findValues, visitValues), not as records.
const std::vector<std::string_view> kPlanAttributes{"native_memo_id", "due_time"};
const std::vector<std::string_view> kDueAttribute{"due_time"};

// Text `i` of a fetched note, whether collected (findValues) or visited (visitValues).
std::optional<std::string_view> textOf(const store::Projection& note, size_t i) {
  const auto* text = std::get_if<std::string>(&note.values[i]);
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}
std::optional<std::string_view> textOf(const store::RowView& note, size_t i) { return note.text(i); }

// The walk that chooses a list: over the fetched notes in their order, the first `limit` that are due
// on `today`, each id followed by "#" unless its note is the last fetched.
class DueWalk {
 public:
  DueWalk(int64_t limit, int64_t today) : limit_(limit), today_(today) {}

  // Whether the list is complete before any note is fetched.
  bool done() const { return chosen_ >= limit_; }
  // Takes the next fetched note (kPlanAttributes); false once no further note can change the list. A
  // note's id is read only when the note is chosen.
  template <class Note>
  bool take(const Note& note) {
    if (separatorOwed_) {  // a note follows the last one chosen
      list_ += kSeparator;
      separatorOwed_ = false;
    }
    if (done()) return false;
    if (TimeUitls::needReviewbyDueTime(textOf(note, 1), today_)) {
      list_ += textOf(note, 0).value_or("");
      separatorOwed_ = true;
      ++chosen_;
    }
    return true;
  }
  std::string list() && { return std::move(list_); }

 private:
  int64_t limit_;
  int64_t today_;
  int64_t chosen_ = 0;
  bool separatorOwed_ = false;
  std::string list_;
};

// The ids on a list, in order, without the empty pieces.
std::vector<std::string_view> idsOf(std::string_view list) {
  std::vector<std::string_view> ids;
  while (!list.empty()) {
    size_t end = list.find(kSeparator);
    std::string_view piece = list.substr(0, end);
    if (!piece.empty()) ids.push_back(piece);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return ids;
}

// The day of the user's first plan row, or none when the user has no plan rows.
std::optional<int64_t> planDay(store::Context& context, const std::string& user) {
  std::optional<int64_t> day;
  context.visitValues<ReviewPlain>(kPlanRows, {user}, {"time"}, [&](const store::RowView& row) {
    day = std::get<int64_t>(row.view(0));
    return false;
  });
  return day;
}

// The plan is chosen from what the caller's main context holds (its unsaved changes included) but
// written through a private context: a query saves the plan rows and nothing a screen has not saved.
// The save merges the rows into the main context's live records.

void createPlan(store::Context& context, const std::string& user, int64_t day) {
  auto writer = store::newContext();
  for (const CourseInfo& course : kCourseCatalogue) {
    DueWalk walk(ReviewManager::kDefaultMaxCount, day);
    for (const auto& note : context.findValues<Memo>(kFirstBuildNotes, {user, course.name, kInReview, false},
                                                     kPlanAttributes, "last_edit_time", store::Order::Ascending)) {
      if (!walk.take(note)) break;
    }
    auto row = writer->create<ReviewPlain>();
    row->name = std::string(course.name);
    row->maxCount = ReviewManager::kDefaultMaxCount;
    row->time = day;
    row->user_id = user;
    row->memos = std::move(walk).list();
  }
  writer->saveThrough();
}

// Every row gets today's list, walked in the store's order; the walk reads no further than it needs.
// A row the main context made and never saved has no place in the file and is left as it is.
void rebuildPlan(store::Context& context, const std::string& user, int64_t day) {
  auto writer = store::newContext();
  for (const auto& row : context.findAll<ReviewPlain>(kPlanRows, {user})) {
    DueWalk walk(row->maxCount, day);
    if (!walk.done()) {
      context.visitValues<Memo>(kRebuildNotes, {user, row->name, kInReview, false}, kPlanAttributes,
                                [&](const store::RowView& note) { return walk.take(note); });
    }
    auto stored = writer->existing<ReviewPlain>(store::objectID(row));
    if (!stored) continue;
    stored->time = day;
    stored->memos = std::move(walk).list();
  }
  writer->saveThrough();
}

// The arguments of a listed-notes query: `arguments` followed by the ids on `row`'s list; none when the
// list is empty.
std::optional<store::Arguments> listed(const std::shared_ptr<ReviewPlain>& row, store::Arguments arguments) {
  if (!row || !row->memos) return std::nullopt;
  auto ids = idsOf(*row->memos);
  if (ids.empty()) return std::nullopt;
  arguments.emplace_back(ids);
  return arguments;
}

// The notes of `predicate` (one of the kListed queries) that are on `row`'s list and due on `today`, in
// the store's order.
ReviewManager::Memos dueOnList(const std::shared_ptr<ReviewPlain>& row, const char* predicate,
                               store::Arguments arguments, int64_t today) {
  auto withIds = listed(row, std::move(arguments));
  if (!withIds) return {};
  auto notes = store::mainContext().findAll<Memo>(predicate, *withIds);
  std::erase_if(notes, [&](const std::shared_ptr<Memo>& note) {
    const auto& due = note->due_time.get();
    return !TimeUitls::needReviewbyDueTime(due ? std::optional<std::string_view>(*due) : std::nullopt, today);
  });
  return notes;
}

// Whether a note of `predicate` on `row`'s list is due on `today`; reads no further than the first due
// one, in whatever order the notes are found.
bool anyDueOnList(const std::shared_ptr<ReviewPlain>& row, const char* predicate, store::Arguments arguments,
                  int64_t today) {
  auto withIds = listed(row, std::move(arguments));
  if (!withIds) return false;
  bool found = false;
  store::mainContext().visitValuesInAnyOrder<Memo>(predicate, *withIds, kDueAttribute,
                                                   [&](const store::RowView& note) {
                                                     found = TimeUitls::needReviewbyDueTime(note.text(0), today);
                                                     return !found;
                                                   });
  return found;
}

std::shared_ptr<ReviewPlain> planOf(const std::string& user, std::string_view course_name) {
  return store::mainContext().findFirst<ReviewPlain>(kPlanRowOfSubject, {user, course_name});
}

// The current user and today's day, once the plan stands for today.
struct Today {
  std::string user;
  int64_t day;
};

// What defaultValue does, for the plan queries: builds the plan unless it is today's or a build is
// running, and gives the user and the day it read (none with nobody logged in), so that a query reads
// them once.
std::optional<Today> planForToday() {
  std::optional<BuildFlag> flag;
  if (!building) flag.emplace();
  auto user = UserManager::sharedInstance().getUser_id();
  if (!user) return std::nullopt;
  const int64_t day = TimeUitls::currentDayNumber();
  if (!flag) return Today{std::move(*user), day};
  auto& context = store::mainContext();
  const auto builtOn = planDay(context, *user);
  if (builtOn == day) return Today{std::move(*user), day};  // today's lists stand: nothing is built or saved
  if (builtOn) {
    rebuildPlan(context, *user, day);
  } else {
    createPlan(context, *user, day);
  }
  return Today{std::move(*user), day};
}

}  // namespace

void ReviewManager::defaultValue() {
  if (!building) planForToday();
}

ReviewManager::Plans ReviewManager::getReviewCoureDataArray_Today() {
  auto today = planForToday();
  if (!today) return {};
  Plans taken;
  for (auto& row : store::mainContext().findAll<ReviewPlain>(kPlanRows, {today->user})) {
    if (anyDueOnList(row, kListedOfSubject, {today->user, row->name, kInReview, kFinalStep, false}, today->day)) {
      taken.push_back(std::move(row));
    }
  }
  return taken;
}

ReviewManager::Memos ReviewManager::getReviewMemosArrayData_byCourseName_Today(std::string_view course_name) {
  auto today = planForToday();
  if (!today) return {};
  auto row = planOf(today->user, course_name);
  if (!row) return {};
  return dueOnList(row, kListedOfSubject, {today->user, row->name, kInReview, kFinalStep, false}, today->day);
}

ReviewManager::Memos ReviewManager::getReviewMemosArrayData_byNative_set_id_Today(std::string_view native_set_id) {
  auto today = planForToday();
  if (!today) return {};
  auto row = planOf(today->user, CourseUtils::native_set_id_to_courename(native_set_id));
  return dueOnList(row, kListedOfSet, {today->user, native_set_id, kInReview, kFinalStep, false}, today->day);
}

ReviewManager::Memos ReviewManager::getReviewMemosArrayData_byNative_set_id_OutPlan(std::string_view native_set_id) {
  auto user = UserManager::sharedInstance().getUser_id();
  if (!user) return {};
  return store::mainContext().findAllSorted<Memo>(kInReviewOfSet, {*user, native_set_id, kInReview, false},
                                                  "last_edit_time", store::Order::Descending);
}

int64_t ReviewManager::getRememberCount_Today() {
  auto user = UserManager::sharedInstance().getUser_id();
  if (!user) return 0;
  return store::mainContext().count<Memo>(kRememberedOn, {*user, TimeUitls::getCurrentTime_yyyyMMdd()});
}

int64_t ReviewManager::getAllReviewedCountOut3() {
  auto user = UserManager::sharedInstance().getUser_id();
  if (!user) return 0;
  return store::mainContext().count<Memo>(kFinishedPlan, {*user, false, kFinalStep});
}
