// The stored model: the tables and columns other versions of the application and the server rely on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "model/course_lookup.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model_fixture.h"

namespace {

// The columns of `table` in the application's file, with their declared types.
std::vector<std::pair<std::string, std::string>> columns(const std::filesystem::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?) WHERE name != '_id'", -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::pair<std::string, std::string>> out;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                     reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return out;
}

class DataModelTest : public ModelTest {};

TEST_F(DataModelTest, StoreFileHasEveryEntityWithItsAttributesUnderTheirOwnNames) {
  struct Expected {
    std::string entity;
    size_t count;
    std::vector<std::pair<std::string, std::string>> samples;  // attribute, type
  };
  const std::vector<Expected> expected = {
      {"Memo",
       27,
       {{"fistswitchtoleft", "TEXT"},
        {"is_upload", "INTEGER"},
        {"reviewed_times_in_plan", "INTEGER"},
        {"allow_review", "TEXT"},
        {"activity_status_change", "INTEGER"}}},
      {"MemoSet", 10, {{"courese_name", "TEXT"}, {"isupload", "INTEGER"}, {"last_edit_time", "INTEGER"}}},
      {"Subject", 3, {{"subjectid", "TEXT"}}},
      {"ReviewPlain", 6, {{"maxCount", "INTEGER"}, {"memos", "TEXT"}, {"time", "INTEGER"}}},
      {"UploadImage", 2, {{"image_name", "TEXT"}, {"is_upload", "INTEGER"}}},
      {"User", 10, {{"isLogin", "INTEGER"}, {"upload_token", "TEXT"}, {"education_phase", "TEXT"}}},
      {"TodayRemember", 4, {{"notremember", "TEXT"}, {"time", "INTEGER"}}},
      {"Tag", 5, {{"parent_id", "INTEGER"}, {"profile", "TEXT"}, {"tagid", "INTEGER"}}},
  };
  auto file = dataFolder() / "varnelo.sqlite";
  for (const auto& e : expected) {
    SCOPED_TRACE(e.entity);
    auto present = columns(file, e.entity);
    EXPECT_EQ(present.size(), e.count);
    for (const auto& sample : e.samples) {
      EXPECT_NE(std::find(present.begin(), present.end(), sample), present.end()) << sample.first;
    }
  }
}

TEST_F(DataModelTest, NewNoteReadsAsNeverUploadedAndNotDeleted) {
  auto memo = main().create<Memo>();
  memo->user_id = "u1";
  ASSERT_TRUE(main().saveIntoParent());
  auto fresh = store::newContext();
  EXPECT_EQ(fresh->count<Memo>("user_id == %@ AND is_upload == %@ AND isdelete == %@", {"u1", false, false}), 1);
  auto stored = fresh->findFirst<Memo>("user_id == %@", {"u1"});
  EXPECT_EQ(stored->memo_id, std::nullopt);
  EXPECT_EQ(stored->reviewed_times_in_plan, 0);
}

TEST_F(DataModelTest, SetIdToSubjectNameFindsAnySetOfThatId) {
  auto deleted = main().create<MemoSet>();
  deleted->native_set_id = "1700000000";
  deleted->course_id = "6";
  deleted->user_id = "someone else";
  deleted->isdelete = true;
  auto noCourse = main().create<MemoSet>();
  noCourse->native_set_id = "1700000001";
  ASSERT_TRUE(main().saveIntoParent());

  auto name = [](std::string_view id) { return id.empty() ? std::string("none") : "course " + std::string(id); };
  EXPECT_EQ(native_set_id_to_courename(main(), "1700000000", name), "course 6");
  EXPECT_EQ(native_set_id_to_courename(main(), "1700000001", name), "none");
  EXPECT_EQ(native_set_id_to_courename(main(), "42", name), "none");
}

}  // namespace
