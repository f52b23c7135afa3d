// The stored model: the tables and columns other versions of the application and the server rely on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/course_lookup.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model_fixture.h"

namespace {

// The columns of `table` in the application's file, with their declared types.
std::vector<std::pair<std::string, std::string>> columns(const std::filesystem::path& file, const std::string& table) {
  // The store file is opened read-only, so listing columns cannot change it.
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?) WHERE name != '_id'", -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::pair<std::string, std::string>> out;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // The column texts are copied into strings before the statement is finalized, because
    // finalizing releases them.
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                     reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return out;
}

class DataModelTest : public ModelTest {};

TEST_F(DataModelTest, StoreFileHasEveryEntityWithItsAttributesUnderTheirOwnNames) {
  // Every attribute of every entity, with its column type (a flag is an INTEGER), as other versions of
  // the application and the first pull rely on them.
  using Columns = std::vector<std::pair<std::string, std::string>>;
  const std::string T = "TEXT", I = "INTEGER";
  const std::vector<std::pair<std::string, Columns>> expected = {
      {"Memo",
       {{"title", T},          {"content", T},        {"img", T},
        {"course_id", T},      {"course_name", T},    {"create_time", T},
        {"due_time", T},       {"fistswitchtoleft", T}, {"forgotten_times", I},
        {"is_upload", I},      {"isdelete", I},       {"last_edit_time", I},
        {"memo_id", T},        {"modify", I},         {"native_memo_id", T},
        {"native_set_id", T},  {"plan_update_time", T}, {"reviewed_times", I},
        {"reviewed_times_in_plan", I}, {"reviewmodify", I}, {"user_id", T},
        {"wiki_id", T},        {"review_mode", T},    {"review_time", T},
        {"review_result", T},  {"allow_review", T},   {"activity_status_change", I}}},
      {"MemoSet",
       {{"courese_name", T}, {"course_id", T}, {"create_time", T}, {"isupload", I}, {"last_edit_time", I},
        {"modify", I}, {"native_set_id", T}, {"set_name", T}, {"user_id", T}, {"isdelete", I}}},
      {"Subject", {{"course_id", T}, {"name", T}, {"subjectid", T}}},
      {"ReviewPlain", {{"course_id", T}, {"maxCount", I}, {"memos", T}, {"name", T}, {"time", I}, {"user_id", T}}},
      {"UploadImage", {{"image_name", T}, {"is_upload", I}}},
      {"User",
       {{"education_phase", T}, {"email", T}, {"isLogin", I}, {"nickname", T}, {"phone_mask", T}, {"photo", T},
        {"reminder_value", T}, {"session_id", T}, {"upload_token", T}, {"user_id", T}}},
      {"TodayRemember", {{"notremember", T}, {"remember", T}, {"time", I}, {"user_id", T}}},
      {"Tag", {{"level", I}, {"name", T}, {"parent_id", I}, {"profile", T}, {"tagid", I}}},
  };
  auto file = dataFolder() / "varnelo.sqlite";
  // Each pair is copied, not bound by reference, so want can be sorted in place. With both sides
  // sorted, column order in the file does not matter.
  for (auto [entity, want] : expected) {
    // The table name appears in any failure message from this iteration.
    SCOPED_TRACE(entity);
    auto present = columns(file, entity);
    std::sort(present.begin(), present.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(present, want);
  }
}

TEST_F(DataModelTest, NewNoteReadsAsNeverUploadedAndNotDeleted) {
  // Only user_id is set, so every other value read back is the store's default.
  auto memo = main().create<Memo>();
  memo->user_id = "u1";
  ASSERT_TRUE(main().saveIntoParent());
  // The reads go through a second context, so they reflect what was saved.
  auto fresh = store::newContext();
  EXPECT_EQ(fresh->count<Memo>("user_id == %@ AND is_upload == %@ AND isdelete == %@", {"u1", false, false}), 1);
  auto stored = fresh->findFirst<Memo>("user_id == %@", {"u1"});
  EXPECT_EQ(stored->memo_id, std::nullopt);
  EXPECT_EQ(stored->reviewed_times_in_plan, 0);
}

TEST_F(DataModelTest, SetIdToSubjectNameFindsAnySetOfThatId) {
  // This set is deleted and belongs to another user, yet it is still found by its id.
  auto deleted = main().create<MemoSet>();
  deleted->native_set_id = "1700000000";
  deleted->course_id = "6";
  deleted->user_id = "someone else";
  deleted->isdelete = true;
  auto noCourse = main().create<MemoSet>();
  noCourse->native_set_id = "1700000001";
  ASSERT_TRUE(main().saveIntoParent());

  // An empty course id maps to "none", which makes a set without a course visible in the result.
  auto name = [](std::string_view id) { return id.empty() ? std::string("none") : "course " + std::string(id); };
  // "1700000000" resolves to course_id "6", so the result is "course 6". A set with no course, and
  // an id with no set at all, both give "none".
  EXPECT_EQ(native_set_id_to_courename(main(), "1700000000", name), "course 6");
  EXPECT_EQ(native_set_id_to_courename(main(), "1700000001", name), "none");
  EXPECT_EQ(native_set_id_to_courename(main(), "42", name), "none");
}

}  // namespace
