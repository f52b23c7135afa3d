// The service's SQLite layer: prepared statements are reused per SQL text, and a reused one carries
// nothing over from its earlier use.
#include "server/sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using devserver::sql::Database;
using devserver::sql::Statement;

class SqliteTest : public ::testing::Test {
 protected:
  SqliteTest() : file_(std::filesystem::temp_directory_path() / ("devserver-sql-" + std::to_string(::getpid()))) {
    std::filesystem::remove(file_);
    db_ = std::make_unique<Database>(file_);
    db_->exec("CREATE TABLE t(a INTEGER, b TEXT)");
  }
  ~SqliteTest() override {
    db_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
  }

  std::filesystem::path file_;
  std::unique_ptr<Database> db_;
};

constexpr const char* kInsert = "INSERT INTO t(a, b) VALUES(?, ?)";

TEST_F(SqliteTest, AReusedStatementStartsOverWithoutTheEarlierBindings) {
  Statement(*db_, kInsert).bindAll(int64_t{1}, "one").run();
  Statement(*db_, kInsert).bind(1, int64_t{2}).run();  // the text is left unbound: NULL, not "one"
  Statement rows(*db_, "SELECT a, b FROM t ORDER BY a");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.optionalText(1), "one");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.integer(0), 2);
  EXPECT_EQ(rows.optionalText(1), std::nullopt);
  EXPECT_FALSE(rows.step());
}

TEST_F(SqliteTest, StatementsOfTheSameTextCanBeInUseAtOnce) {
  for (int64_t a : {1, 2, 3}) Statement(*db_, kInsert).bindAll(a, "x").run();
  const char* query = "SELECT a FROM t WHERE a >= ? ORDER BY a";
  Statement outer(*db_, query);
  outer.bindAll(int64_t{2});
  ASSERT_TRUE(outer.step());
  {
    Statement inner(*db_, query);  // while the first is mid-way
    inner.bindAll(int64_t{1});
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.integer(0), 1);
  }
  EXPECT_EQ(outer.integer(0), 2);
  ASSERT_TRUE(outer.step());
  EXPECT_EQ(outer.integer(0), 3);
  Statement again(*db_, query);  // a half-read statement given back is reset
  again.bindAll(int64_t{3});
  ASSERT_TRUE(again.step());
  EXPECT_EQ(again.integer(0), 3);
}

}  // namespace
