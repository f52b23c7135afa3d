// A store with a logged-in user and helpers to file notes and sets for that user.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/memo.h"
#include "model/memo_set.h"
#include "support/environment_fixture.h"

namespace testsupport {

// A note to file. Days are counted from the fixture's today (2026-03-10 unless the clock moved).
struct NoteFields {
  std::string course_name = "数学";
  std::string native_set_id = "set-math";
  int64_t step = 0;                            // reviewed_times_in_plan
  std::optional<int> dueInDays = 0;            // due_time = today + n days; none: absent
  std::string allow_review = "1";
  int64_t last_edit_time = 0;                  // 0: the creation order
  bool isdelete = false;
  std::optional<std::string> native_memo_id;   // none: a fresh id
  std::optional<std::string> fistswitchtoleft;
  std::string user_id;                         // empty: the logged-in user
};

class NoteTest : public AppTest {
 protected:
  static constexpr const char* kUser = "user-1";

  // Opens the store in the data folder and logs kUser in (a User record with isLogin YES).
  NoteTest();
  ~NoteTest() override;

  // Files one note and saves it.
  std::shared_ptr<Memo> addMemo(const NoteFields& fields = {});
  // Files `count` notes like `fields` (each with a fresh id) in one save.
  void addMemos(int count, const NoteFields& fields = {});
  // Files a set of `course_id` for the logged-in user and saves it.
  std::shared_ptr<MemoSet> addSet(const std::string& native_set_id, const std::string& course_id,
                                  const std::string& set_name);

  // Closes the store and opens it again, so that every later fetch reads the file.
  void reopenStore();
  // Throws the whole store away and starts again with an empty file and kUser logged in.
  void resetStore();

  // Today plus n days as "yyyy-MM-dd" / today as "yyyyMMdd", by the manual clock.
  std::string day(int n) const;
  std::string today_yyyyMMdd() const;

 private:
  void logIn();
  std::shared_ptr<Memo> makeMemo(const NoteFields& fields);
  int64_t nextId_ = 0;
};

}  // namespace testsupport
