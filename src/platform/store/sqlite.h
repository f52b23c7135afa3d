// Internal: a thin RAII layer over the SQLite C interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store::sql {

// A statement, reset and cleared of bindings each time it is reused.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view text);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds parameter `index` (1-based); NULL for std::monostate.
  void bind(int index, const Value& value);
  void bind(int index, int64_t value);
  void bind(int index, std::string_view text);
  // Binds a cell without copying its text. REQUIRES: the text stays unchanged until the statement is
  // reset (its use ends).
  void bindInPlace(int index, const CellView& cell);
  // Advances to the next row; false when done. Throws sql::Error on failure.
  bool step();
  // Runs to completion. Throws sql::Error on failure.
  void run();
  // Makes the statement ready for new bindings.
  void reset();

  int64_t integer(int column) const;
  // A column of a table's attribute, as its type reads it.
  Value value(int column, AttributeType type) const;
  // The same into `cell`, reusing the text it may already hold.
  void read(int column, AttributeType type, Value& cell) const;
  // The same without copying a text: the view stays valid until the next step or reset.
  CellView view(int column, AttributeType type) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A failed SQLite call; what() carries SQLite's message, code() its extended result code (0 when the
// failure is not SQLite's own).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  // Whether SQLite found the file damaged or not a database (SQLITE_CORRUPT, SQLITE_NOTADB).
  bool isDamage() const;

 private:
  int code_;
};

// A cached statement in use; reset when the use ends, so no finished read holds the file.
class StatementUse {
 public:
  explicit StatementUse(Statement& statement) : statement_(statement) {}
  ~StatementUse() { statement_.reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  Statement* operator->() const { return &statement_; }
  Statement& operator*() const { return statement_; }

 private:
  Statement& statement_;
};

class Database {
 public:
  // Opens `file` read-write (creating it when missing). Throws Error.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(std::string_view sql);
  int64_t queryInteger(std::string_view sql);
  int64_t lastInsertRowid() const;
  // What PRAGMA quick_check finds wrong with the file (at most 8 lines); empty when it is sound. Throws
  // Error when the check cannot read the file.
  std::vector<std::string> quickCheck();
  // Closing will write nothing to the file: no checkpoint of the write-ahead log on close. For a
  // file found damaged, which must be kept as it is.
  void abandon();
  // A prepared statement kept for the life of the database, keyed by its text.
  StatementUse cached(const std::string& text);
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK in the destructor unless commit() succeeded.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

// "name" quoted as an SQL identifier. Names come from attribute tables, never from input.
std::string quoted(std::string_view name);

}  // namespace store::sql
