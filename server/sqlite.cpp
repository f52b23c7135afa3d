/*
 * Wraps the SQLite C API in three cooperating types. Database opens a file made owner-only, turns
 * on WAL, foreign keys and a 5-second busy timeout, and keeps idle prepared statements by SQL
 * text. A Statement borrows one of those statements through borrow(), binds parameters and steps
 * rows. When destroyed, it resets the statement, clears its bindings and pushes it back to the
 * same slot. Transaction issues BEGIN IMMEDIATE and rolls back from its destructor unless commit()
 * ran.
 */
#include "server/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace devserver::sql {

namespace {

// Prefers the connection's own latest error text; with no connection it falls back to the generic
// text of the result code. Being noreturn lets step() end without a return statement.
[[noreturn]] void fail(sqlite3* db, int rc) {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw SqliteError("sqlite: " + message);
}

// Creates the file owner-only, or makes an existing one so. SQLite gives the journal files it
// creates beside a database the database file's mode.
void makeOwnerOnly(const std::filesystem::path& file) {
  // A new file gets 0600 at creation. The fchmod on the open descriptor then narrows a file that
  // already existed with a wider mode.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw SqliteError("sqlite: cannot open " + file.string());
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!ok) throw SqliteError("sqlite: cannot restrict " + file.string());
  // WAL journals left by an earlier run may still carry an older mode. chmod's result is ignored
  // because a missing journal is normal.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::filesystem::path journal = file;
    journal += suffix;
    ::chmod(journal.c_str(), 0600);  // absent journals are made with the database's mode
  }
}

}  // namespace

// The file is restricted before SQLite opens it, so journals created later copy 0600. NOMUTEX
// drops the connection's own locking, leaving serialisation to callers.
Database::Database(const std::filesystem::path& file) {
  makeOwnerOnly(file);
  const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still return a connection. Its message is read before sqlite3_close, which
    // accepts a null handle, so one path covers both cases.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError("sqlite: cannot open " + file.string() + ": " + message);
  }
  // Calls that meet another connection's lock retry for up to 5000 ms before failing with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
}

Database::~Database() {
  // Only idle statements are finalized here; every borrowed one must have been returned by its
  // Statement first.
  for (auto& [sql, statements] : idle_) {
    for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
  }
  sqlite3_close(db_);
}

// The std::less<> map allows lookup by string_view without building a string. A miss inserts an
// empty slot so the Statement has somewhere to return to. Example: two live Statements of one text
// both find the slot empty, each prepares its own, and both end up idle in the slot.
sqlite3_stmt* Database::borrow(std::string_view sql, Idle*& slot) {
  auto it = idle_.find(sql);
  if (it == idle_.end()) it = idle_.emplace(std::string(sql), Idle{}).first;
  slot = &it->second;
  if (!slot->empty()) {
    sqlite3_stmt* stmt = slot->back();
    slot->pop_back();
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  // The explicit size means the string_view need not be NUL-terminated.
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr);
  if (rc != SQLITE_OK) fail(db_, rc);
  return stmt;
}

void Database::exec(std::string_view sql) {
  // sqlite3_exec needs a NUL-terminated string, hence the copy. The text may hold several
  // semicolon-separated statements.
  const std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw SqliteError("sqlite: " + message);
  }
}

int64_t Database::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

int Database::changes() const { return sqlite3_changes(db_); }

// If borrow throws, the destructor never runs, so nothing is pushed back to the slot.
Statement::Statement(Database& db, std::string_view sql) : db_(db.handle()) { stmt_ = db.borrow(sql, slot_); }

// The next borrower then starts before the first row with all parameters NULL. slot_ stays valid
// because map entries are never erased.
Statement::~Statement() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  slot_->push_back(stmt_);
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) fail(db_, rc);
}

Statement& Statement::bind(int index, int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary string may be bound.
  check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  if (value) return bind(index, std::string_view(*value));
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other result, such as SQLITE_BUSY after the timeout or a constraint violation, throws.
  fail(db_, rc);
}

// Rows the statement produces are discarded.
void Statement::run() {
  while (step()) {
  }
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The byte count is read after the text call so it measures that UTF-8 text, and embedded NUL
  // bytes are kept.
  return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::string Statement::blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  // A NULL column and a zero-length blob both give the empty string.
  return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

// IMMEDIATE takes the write lock at BEGIN, so contention fails here after the busy timeout rather
// than at the first write.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (done_) return;
  try {
    // A destructor must not throw, so a failed ROLLBACK is swallowed.
    db_.exec("ROLLBACK");
  } catch (const SqliteError&) {
    // The transaction is already gone (SQLite rolled it back itself); nothing is left to undo.
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // done_ is set only after COMMIT succeeded. If COMMIT throws, the destructor still attempts
  // ROLLBACK.
  done_ = true;
}

}  // namespace devserver::sql
