/*
 * Wraps the SQLite C interface in owning classes. Statement prepares one SQL text, binds
 * parameters, steps through rows and reads columns as attribute cells; Database owns the
 * connection, runs plain SQL and keeps prepared statements per text in a cache; Transaction
 * brackets BEGIN IMMEDIATE with COMMIT or ROLLBACK. Every failure becomes an Error carrying
 * SQLite's extended result code, which isDamage inspects.
 */
#include "platform/store/sqlite.h"

#include <sqlite3.h>

#include <unordered_map>

namespace store::sql {
namespace {

// A null handle means allocation failed before a connection existed, reported as SQLITE_NOMEM.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw Error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"),
              db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view text) : db_(db) {
  // The length is passed, so the text need not end in NUL; PERSISTENT tells SQLite the statement
  // is kept, as the cache does.
  if (sqlite3_prepare_v3(db, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                         nullptr) != SQLITE_OK) {
    fail(db, "prepare");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, const Value& value) {
  if (const auto* n = std::get_if<int64_t>(&value)) {
    bind(index, *n);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    bind(index, std::string_view(*s));
  } else {
    sqlite3_bind_null(stmt_, index);
  }
}

void Statement::bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

void Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end right after the call.
  sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::bindInPlace(int index, const CellView& cell) {
  if (const auto* n = std::get_if<int64_t>(&cell)) {
    bind(index, *n);
  } else if (const auto* s = std::get_if<std::string_view>(&cell)) {
    // SQLITE_STATIC makes no copy, hence the requirement that the text outlive the use.
    sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
  } else {
    sqlite3_bind_null(stmt_, index);
  }
}

bool Statement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      fail(db_, "step");
  }
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // Clearing bindings too means a reused statement never carries an argument from its last use:
  // unbound parameters read as NULL.
  sqlite3_clear_bindings(stmt_);
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

Value Statement::value(int column, AttributeType type) const {
  // Non-text attributes are read as integers; a NULL reads as 0.
  if (type != AttributeType::Text) return sqlite3_column_int64(stmt_, column);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  // The length comes from column_bytes, called after column_text, so a text with NUL bytes is kept
  // whole.
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

void Statement::read(int column, AttributeType type, Value& cell) const {
  if (type != AttributeType::Text) {
    cell = sqlite3_column_int64(stmt_, column);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) {
    cell = std::monostate();
    return;
  }
  const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
  // Assigning into a string already held keeps its storage.
  if (auto* held = std::get_if<std::string>(&cell)) {
    held->assign(text, size);
  } else {
    cell.emplace<std::string>(text, size);
  }
}

CellView Statement::view(int column, AttributeType type) const {
  if (type != AttributeType::Text) return sqlite3_column_int64(stmt_, column);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

struct Database::Cache {
  std::unordered_map<std::string, std::unique_ptr<Statement>> statements;
};

// NOMUTEX: SQLite does not serialize calls on this connection.
Database::Database(const std::filesystem::path& file) : cache_(std::make_unique<Cache>()) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
    // A failed open can still return a handle that must be closed; closing a null handle does
    // nothing.
    sqlite3_close(db_);
    throw Error("open: " + message, code);
  }
  // Extended codes let Error tell kinds apart; isDamage masks them back to the primary code.
  sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() {
  // Statements are finalized before the close, which refuses to close a connection with statements
  // still open.
  cache_.reset();  // statements first
  sqlite3_close(db_);
}

void Database::exec(std::string_view sql) {
  char* message = nullptr;
  // sqlite3_exec needs a NUL-terminated text, hence the copy; its message is freed with
  // sqlite3_free.
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw Error(text, sqlite3_extended_errcode(db_));
  }
}

int64_t Database::queryInteger(std::string_view sql) {
  Statement statement(db_, sql);
  if (!statement.step()) throw Error("no result: " + std::string(sql));
  return statement.integer(0);
}

void Database::abandon() { sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

std::vector<std::string> Database::quickCheck() {
  std::vector<std::string> problems;
  Statement check(db_, "PRAGMA quick_check(8)");
  while (check.step()) {
    auto line = check.value(0, AttributeType::Text);
    const auto* text = std::get_if<std::string>(&line);
    if (text && *text != "ok") problems.push_back(*text);
  }
  return problems;
}

int64_t Database::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

StatementUse Database::cached(const std::string& text) {
  // A failed prepare throws and leaves the slot empty, so the next use of the same text tries
  // again.
  auto& slot = cache_->statements[text];
  if (!slot) slot = std::make_unique<Statement>(db_, text);
  return StatementUse(*slot);
}

Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // A destructor cannot throw, so the rollback's result is ignored.
  if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  // If COMMIT throws, done_ stays false and the destructor rolls back.
  db_.exec("COMMIT");
  done_ = true;
}

bool Error::isDamage() const {
  // The low byte is the primary code, e.g. SQLITE_CORRUPT_VTAB (267) & 0xff gives 11,
  // SQLITE_CORRUPT.
  const int primary = code_ & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // An embedded quote is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace store::sql
