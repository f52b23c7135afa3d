// A small RAII layer over the SQLite C API for the development service.
//
// Every value reaches SQL through a bound parameter; SQL text is only ever a constant of this
// service. Errors throw SqliteError. Objects of this file are not thread-safe: the service
// serialises its use of one Database behind its own mutex.
//
// Statements are prepared once per SQL text: a Statement borrows a prepared statement from its
// Database's cache (preparing one when none of that text is idle) and gives it back, reset and
// with its bindings cleared, when it is destroyed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver::sql {

class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One open database file (WAL mode, foreign keys on). Closed by the destructor. The file (and the
// journal files SQLite makes beside it, which take its mode) is readable by its owner only.
class Database {
 public:
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements without parameters (schema, pragmas).
  void exec(std::string_view sql);
  int64_t lastInsertRowid() const;
  // Rows changed by the latest INSERT, UPDATE or DELETE.
  int changes() const;

  sqlite3* handle() const { return db_; }

 private:
  friend class Statement;
  using Idle = std::vector<sqlite3_stmt*>;
  // A prepared statement of the text (an idle cached one, or a new one) and the cache's slot for it.
  sqlite3_stmt* borrow(std::string_view sql, Idle*& slot);

  sqlite3* db_ = nullptr;
  // Idle prepared statements by their SQL text. Entries are never erased, so a slot stays valid.
  std::map<std::string, Idle, std::less<>> idle_;
};

// A prepared statement. Parameters are numbered from 1; columns from 0.
// REQUIRES: the Database outlives the statement.
class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  // NULL when absent.
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bindBlob(int index, std::string_view bytes);

  // Binds each argument in order, from parameter 1.
  template <typename... Args>
  Statement& bindAll(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  bool isNull(int column) const;
  int64_t integer(int column) const;
  // The empty text for NULL.
  std::string text(int column) const;
  // Absent for NULL.
  std::optional<std::string> optionalText(int column) const;
  std::string blob(int column) const;

 private:
  void check(int rc) const;

  Database::Idle* slot_ = nullptr;  // where the statement goes back
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE on construction; commit() makes the changes durable, otherwise the destructor
// rolls them back (an exception half-way leaves no half-done state).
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

}  // namespace devserver::sql
