#include "plan/review_manager.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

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
// The notes a list is read against.
constexpr const char* kPlannedOfSubject =
    "user_id == %@ AND course_name ==%@ AND allow_review == %@ AND reviewed_times_in_plan < %@ AND isdelete == %@";
constexpr const char* kPlannedOfSet =
    "user_id == %@ AND native_set_id ==%@ AND allow_review == %@ AND reviewed_times_in_plan < %@ AND isdelete == %@";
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

// What the plan reads of a note: fetched as plain values (findValues), not as records.
const std::vector<std::string_view> kPlanAttributes{"native_memo_id", "due_time"};

std::optional<std::string_view> textOf(const store::Value& cell) {
  const auto* text = std::get_if<std::string>(&cell);
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}
std::string_view idOf(const store::Projection& note) { return textOf(note.values[0]).value_or(""); }
bool isDue(const store::Projection& note, int64_t today) {
  return TimeUitls::needReviewbyDueTime(textOf(note.values[1]), today);
}

// The list of the first `limit` notes of `notes` due on `today`, each id followed by "#" unless its
// note is the last of `notes`.
std::string chooseDueNotes(const std::vector<store::Projection>& notes, int64_t limit, int64_t today) {
  std::string list;
  int64_t chosen = 0;
  for (size_t i = 0; i < notes.size() && chosen < limit; ++i) {
    if (!isDue(notes[i], today)) continue;
    list += idOf(notes[i]);
    if (i + 1 < notes.size()) list += kSeparator;
    ++chosen;
  }
  return list;
}

std::unordered_set<std::string_view> idsOf(std::string_view list) {
  std::unordered_set<std::string_view> ids;
  while (!list.empty()) {
    size_t end = list.find(kSeparator);
    std::string_view piece = list.substr(0, end);
    if (!piece.empty()) ids.insert(piece);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return ids;
}

void createPlan(store::Context& context, const std::string& user, int64_t day) {
  for (const CourseInfo& course : kCourseCatalogue) {
    auto row = context.create<ReviewPlain>();
    row->name = std::string(course.name);
    row->maxCount = ReviewManager::kDefaultMaxCount;
    row->time = day;
    row->user_id = user;
    row->memos = chooseDueNotes(context.findValues<Memo>(kFirstBuildNotes, {user, course.name, kInReview, false},
                                                         kPlanAttributes, "last_edit_time", store::Order::Ascending),
                                row->maxCount, day);
  }
}

void rebuildPlan(store::Context& context, const std::string& user, int64_t day) {
  auto rows = context.findAll<ReviewPlain>(kPlanRows, {user});
  if (rows.empty() || rows.front()->time == day) return;
  for (const auto& row : rows) {
    row->time = day;
    row->memos = chooseDueNotes(
        context.findValues<Memo>(kRebuildNotes, {user, row->name, kInReview, false}, kPlanAttributes), row->maxCount, day);
  }
}

// The notes of `predicate` whose id is on `row`'s list and that are due, in the store's order; only one
// when `firstOnly`. Each listed id narrows the query to one index seek; only the chosen notes become
// records.
ReviewManager::Memos dueOnList(const std::shared_ptr<ReviewPlain>& row, std::string_view predicate,
                               store::Arguments arguments, bool firstOnly = false) {
  if (!row || !row->memos || row->memos->empty()) return {};
  const std::string narrowed = std::string(predicate) + " AND native_memo_id == %@";
  const int64_t today = TimeUitls::currentDayNumber();
  auto& context = store::mainContext();
  std::vector<store::Projection> chosen;
  arguments.emplace_back("");
  for (std::string_view id : idsOf(*row->memos)) {
    arguments.back() = store::Argument(id);
    for (auto& note : context.findValues<Memo>(narrowed, arguments, kPlanAttributes)) {
      if (isDue(note, today)) chosen.push_back(std::move(note));
    }
    if (firstOnly && !chosen.empty()) break;
  }
  // The store's order: saved rows by rowid, then records not saved yet.
  auto order = [](const store::Projection& note) {
    return note.id ? note.id.rowid : std::numeric_limits<int64_t>::max();
  };
  std::ranges::stable_sort(chosen, {}, order);
  ReviewManager::Memos due;
  for (const auto& note : chosen) {
    if (auto memo = context.record<Memo>(note)) due.push_back(std::move(memo));
  }
  return due;
}

std::shared_ptr<ReviewPlain> planOf(const std::string& user, std::string_view course_name) {
  return store::mainContext().findFirst<ReviewPlain>(kPlanRowOfSubject, {user, course_name});
}

}  // namespace

void ReviewManager::defaultValue() {
  if (building) return;
  BuildFlag flag;
  auto user = UserManager::sharedInstance().getUser_id();
  if (!user) return;
  auto& context = store::mainContext();
  const int64_t day = TimeUitls::currentDayNumber();
  if (context.count<ReviewPlain>(kPlanRows, {*user}) == 0) {
    createPlan(context, *user, day);
  } else {
    rebuildPlan(context, *user, day);
  }
  context.saveIntoParent();
}

ReviewManager::Plans ReviewManager::getReviewCoureDataArray_Today() {
  defaultValue();
  auto user = UserManager::sharedInstance().getUser_id();
  if (!user) return {};
  Plans taken;
  for (auto& row : store::mainContext().findAll<ReviewPlain>(kPlanRows, {*user})) {
    if (!dueOnList(row, kPlannedOfSubject, {*user, row->name, kInReview, kFinalStep, false}, true).empty()) {
      taken.push_back(std::move(row));
    }
  }
  return taken;
}

ReviewManager::Memos ReviewManager::getReviewMemosArrayData_byCourseName_Today(std::string_view course_name) {
  defaultValue();
  auto user = UserManager::sharedInstance().getUser_id();
  if (!user) return {};
  auto row = planOf(*user, course_name);
  if (!row) return {};
  return dueOnList(row, kPlannedOfSubject, {*user, row->name, kInReview, kFinalStep, false});
}

ReviewManager::Memos ReviewManager::getReviewMemosArrayData_byNative_set_id_Today(std::string_view native_set_id) {
  defaultValue();
  auto user = UserManager::sharedInstance().getUser_id();
  if (!user) return {};
  auto row = planOf(*user, CourseUtils::native_set_id_to_courename(native_set_id));
  return dueOnList(row, kPlannedOfSet, {*user, native_set_id, kInReview, kFinalStep, false});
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
