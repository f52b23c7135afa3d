// The daily review plan and the queries of today's due notes.
//
// Each user has one ReviewPlain row per subject of the catalogue. On the first look at the plan on a
// new local day (defaultValue, or one of the three plan queries below that run it first) every row
// gets that day's list: the native_memo_id values of the subject's notes in review that are due, at
// most the row's maxCount, in the order they were chosen, joined by "#" (a trailing "#" and empty
// pieces are ignored by readers).
// The lists stay fixed for the rest of the day; answering a note or taking it out of review only
// filters it out of the results. A maxCount changed during the day counts from the next rebuild on.
//
// "The user" is UserManager's current user. With nobody logged in nothing is built and every query
// answers empty or 0.
//
// Main thread only, over the main context. The build keeps itself from re-entering: a call that
// starts while a build runs on the same thread returns at once without building.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/memo.h"
#include "model/review_plain.h"

class ReviewManager {
 public:
  using Memos = std::vector<std::shared_ptr<Memo>>;
  using Plans = std::vector<std::shared_ptr<ReviewPlain>>;

  // The daily limit of a new plan row.
  static constexpr int64_t kDefaultMaxCount = 30;

  ReviewManager() = delete;

  // Creates the user's ten plan rows (limit 30; the due notes with the oldest edits first) when the
  // user has none, or rebuilds every row when the first row's day is not today. All rows are written
  // in one save, so a failure leaves either the old plan or the new one, never a mix.
  static void defaultValue();

  // The three plan queries: each runs defaultValue first.
  // The user's plan rows, in catalogue order, whose list holds at least one note that is still in
  // review, below step 3 and due.
  static Plans getReviewCoureDataArray_Today();
  // The notes of subject `course_name` that are on its list today, in review, below step 3 and due,
  // in the store's order.
  static Memos getReviewMemosArrayData_byCourseName_Today(std::string_view course_name);
  // The notes of set `native_set_id` that are on today's list of the set's subject and pass the same
  // tests, in the store's order.
  static Memos getReviewMemosArrayData_byNative_set_id_Today(std::string_view native_set_id);
  // Every note of the set that is in review, due or not and whatever its step, newest edit first.
  // Builds nothing.
  static Memos getReviewMemosArrayData_byNative_set_id_OutPlan(std::string_view native_set_id);

  // The counters build nothing.
  // The user's notes whose latest remembered answer was given today (deleted ones and ones out of
  // review included).
  static int64_t getRememberCount_Today();
  // The user's notes, not deleted, that finished their plan (step 3 or more).
  static int64_t getAllReviewedCountOut3();
};
