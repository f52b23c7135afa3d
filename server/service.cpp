/*
 * Holds the service's plumbing: the schema and its upgrades, the route table, request dispatch,
 * sessions, and the queries used by the object store and by tests. answer() finds the route, takes
 * the service-wide mutex, resolves the session when the route needs one, calls the handler through
 * a member pointer and wraps the JSON it returns in the envelope. A Refusal thrown anywhere on
 * that path becomes a refusal envelope. Each public query locks the same non-recursive mutex
 * itself, so none of them may be called while a handler holds it.
 */
#include "server/service.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <chrono>
#include <limits>

#include "server/crypto.h"
#include "server/knowledge_library.h"

namespace devserver {

using nlohmann::json;

namespace {

// The user_version of a fully upgraded file. createSchema refuses any file above it and runs the
// upgrade step for each version below it.
constexpr int kSchemaVersion = 3;

// Every table of the service. User ids start above 100000 so that each is at least six digits.
constexpr const char* kSchema = R"sql(
CREATE TABLE users(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email TEXT UNIQUE,
  qq_open_id TEXT UNIQUE,
  password_salt BLOB,
  password_hash BLOB,
  password_iterations INTEGER NOT NULL DEFAULT 0,
  nickname TEXT NOT NULL DEFAULT '',
  education_phase TEXT NOT NULL,
  created_at INTEGER NOT NULL);
INSERT INTO sqlite_sequence(name, seq) VALUES('users', 100000);
CREATE TABLE sessions(
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  superseded INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE memo_sets(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  native_set_id TEXT NOT NULL,
  set_name TEXT NOT NULL,
  course_id TEXT NOT NULL,
  create_time TEXT NOT NULL,
  last_edit_time INTEGER NOT NULL,
  discarded INTEGER NOT NULL DEFAULT 0,
  UNIQUE(user_id, native_set_id));
CREATE TABLE memos(
  id INTEGER PRIMARY KEY,
  memo_id TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL REFERENCES users(id),
  native_memo_id TEXT NOT NULL,
  native_set_id TEXT NOT NULL,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  img TEXT,
  create_time TEXT NOT NULL,
  reviewed_times INTEGER NOT NULL,
  plan_reviewed_times INTEGER NOT NULL,
  forgotten_times INTEGER NOT NULL,
  plan_update_time TEXT NOT NULL,
  due_time TEXT NOT NULL,
  allow_review TEXT NOT NULL,
  last_edit_time INTEGER NOT NULL,
  discarded INTEGER NOT NULL DEFAULT 0,
  UNIQUE(user_id, native_memo_id));
CREATE TABLE review_logs(
  id INTEGER PRIMARY KEY,
  memo_row INTEGER NOT NULL REFERENCES memos(id),
  review_time TEXT NOT NULL,
  review_result TEXT NOT NULL,
  review_mode TEXT NOT NULL,
  UNIQUE(memo_row, review_time, review_result, review_mode));
CREATE TABLE feedback(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  contact TEXT NOT NULL,
  content TEXT NOT NULL,
  received_at INTEGER NOT NULL);
CREATE TABLE password_resets(
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  user_id INTEGER REFERENCES users(id),
  received_at INTEGER NOT NULL);
CREATE TABLE upload_tokens(
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  issued_at INTEGER NOT NULL);
CREATE TABLE objects(
  key TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  size INTEGER NOT NULL,
  stored_at INTEGER NOT NULL);
)sql";

// Version 2: the QQ open platform's stand-in.
constexpr const char* kQQSchema = R"sql(
CREATE TABLE qq_accounts(
  qq_number TEXT PRIMARY KEY,
  open_id TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL);
CREATE TABLE qq_codes(
  code_hash TEXT PRIMARY KEY,
  open_id TEXT NOT NULL,
  client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  issued_at INTEGER NOT NULL);
CREATE TABLE qq_tokens(
  token_hash TEXT PRIMARY KEY,
  open_id TEXT NOT NULL,
  client_id TEXT NOT NULL,
  issued_at INTEGER NOT NULL);
)sql";

// Success replies pass kOk with an empty message. Refusals pass an empty object as the data.
json envelope(int code, json data, std::string_view message) {
  return json{{"response_code", code}, {"response_data", std::move(data)}, {"response_error_message", message}};
}

// Texts a client stored may hold invalid UTF-8; they are sent with replacement characters rather
// than failing every later reply that carries them.
std::string dumpReply(const json& reply) { return reply.dump(-1, ' ', false, json::error_handler_t::replace); }

// Accepts only a whole decimal string: "100001" gives 100001, while "", "12a" or a value beyond
// int64 give no value. Callers fall back to 0, which matches no user because ids start above
// 100000.
std::optional<int64_t> parseUserId(const std::string& text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the columns by position, so the indices must follow the column order of kNoteColumns
// exactly. img is the only nullable column, which is why it is read as optional.
StoredNote readNote(const sql::Statement& st) {
  StoredNote n;
  n.memoId = st.text(0);
  n.userId = std::to_string(st.integer(1));
  n.nativeMemoId = st.text(2);
  n.nativeSetId = st.text(3);
  n.title = st.text(4);
  n.content = st.text(5);
  n.img = st.optionalText(6);
  n.createTime = st.text(7);
  n.reviewedTimes = st.integer(8);
  n.planReviewedTimes = st.integer(9);
  n.forgottenTimes = st.integer(10);
  n.planUpdateTime = st.text(11);
  n.dueTime = st.text(12);
  n.allowReview = st.text(13);
  n.lastEditTime = st.integer(14);
  n.discarded = st.integer(15) != 0;
  return n;
}

// Ends with a space so that callers can append their WHERE clause directly.
constexpr const char* kNoteColumns =
    "SELECT memo_id, user_id, native_memo_id, native_set_id, title, content, img, create_time, reviewed_times, "
    "plan_reviewed_times, forgotten_times, plan_update_time, due_time, allow_review, last_edit_time, discarded "
    "FROM memos ";

}  // namespace

// Used by now() whenever no clock was given to the service.
int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A missing field is refused with kBadRequest and names the field; an empty value is returned as
// it is.
std::string FormReader::text(const char* name) const {
  auto it = form_.find(name);
  if (it == form_.end()) throw Refusal{kBadRequest, std::string("缺少参数: ") + name};
  return it->second;
}

std::string FormReader::nonEmpty(const char* name) const {
  std::string value = text(name);
  if (value.empty()) throw Refusal{kBadRequest, std::string("参数不能为空: ") + name};
  return value;
}

std::optional<std::string> FormReader::optionalText(const char* name) const {
  auto it = form_.find(name);
  if (it == form_.end()) return std::nullopt;
  return it->second;
}

// Parses into int32_t, so from_chars reports anything outside -2147483648..2147483647 as out of
// range. For example "2147483648" is refused, as are "", " 5", "5x" and "+5". The number is
// widened to int64_t on return.
int64_t FormReader::int32(const char* name) const {
  const std::string value = text(name);
  int32_t number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
    throw Refusal{kBadRequest, std::string("参数格式错误: ") + name};
  }
  return number;
}

// The table is built once, on the first call, and searched linearly for an exact match. Create and
// modify both go to saveSet. needsSession tells answer() whether to run sessionUser before the
// handler.
const Service::Route* Service::findRoute(std::string_view path) {
  static const std::array<Route, 21> kRoutes{{
      {"/user/register", false, &Service::registerUser},
      {"/user/login", false, &Service::login},
      {"/user/oauth_login", false, &Service::oauthLogin},
      {"/user/forget_passwd", false, &Service::forgetPassword},
      {"/user/feedback", true, &Service::recordFeedback},
      {"/memo_set/all_sets", true, &Service::allSets},
      {"/memo_set/create", true, &Service::saveSet},
      {"/memo_set/modify", true, &Service::saveSet},
      {"/memo_set/discard", true, &Service::discardSet},
      {"/memo/all_my_memos", true, &Service::allMemos},
      {"/memo/add_memo", true, &Service::addMemo},
      {"/memo/modify_memo", true, &Service::modifyMemo},
      {"/memo/update_all_fields", true, &Service::updateAllFields},
      {"/memo/discard", true, &Service::discardMemo},
      {"/memo/update_review", true, &Service::updateReview},
      {"/memo/change_review_status", true, &Service::changeReviewStatus},
      {"/memo/upload_token", true, &Service::issueUploadToken},
      {"/review/log_detail", true, &Service::logReviews},
      {"/tag/subject_list", true, &Service::subjectList},
      {"/tag/tag_list", true, &Service::tagList},
      {"/wiki/wiki_list", true, &Service::wikiList},
  }};
  for (const Route& route : kRoutes) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

Service::Service(const std::filesystem::path& databaseFile, int passwordIterations, std::string educationPhase,
                 std::chrono::seconds uploadTokenLifetime, std::chrono::seconds sessionIdleLifetime,
                 std::function<int64_t()> clock)
    : db_(databaseFile),
      passwordIterations_(passwordIterations),
      educationPhase_(std::move(educationPhase)),
      uploadTokenLifetime_(uploadTokenLifetime),
      sessionIdleLifetime_(sessionIdleLifetime),
      clock_(std::move(clock)) {
  // An education phase with no subjects in the library is refused before the schema is touched.
  if (library::subjectsOfPhase(educationPhase_).empty()) {
    throw std::invalid_argument("devserver: unknown education phase " + educationPhase_);
  }
  createSchema();
}

// A new file reads version 0 and runs all three steps, while a version 2 file only gains the
// session column. Everything runs in one transaction, so a failed step leaves the file at its old
// version.
void Service::createSchema() {
  sql::Statement version(db_, "PRAGMA user_version");
  version.step();
  const int64_t current = version.integer(0);
  if (current == kSchemaVersion) return;
  if (current < 0 || current > kSchemaVersion) {
    throw sql::SqliteError("unknown schema version " + std::to_string(current));
  }
  sql::Transaction transaction(db_);
  if (current == 0) db_.exec(kSchema);
  if (current < 2) db_.exec(kQQSchema);
  if (current < 3) {
    // Version 3: a session's last use. Sessions of an older file count as used at the upgrade.
    db_.exec("ALTER TABLE sessions ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0");
    // Without this stamp, the column's default of 0 would make every existing session look idle
    // since the epoch, and sessionUser would end each one on its next use.
    sql::Statement(db_, "UPDATE sessions SET last_used_at = ?").bindAll(now()).run();
  }
  // The new version is set inside the same transaction, so it is recorded only together with the
  // steps it stands for.
  db_.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  transaction.commit();
}

bool Service::knowsPath(std::string_view path) const { return findRoute(path) != nullptr; }

// findRoute runs before locking because the route table is static; route must not be null. The
// lock travels in Call so that unlocked() can release it around password hashing. Only Refusal is
// caught; any other exception leaves answer(), and unique_lock releases the mutex on the way out.
std::string Service::answer(std::string_view path, const Form& form) {
  const Route* route = findRoute(path);
  std::unique_lock lock(mutex_);
  try {
    Call call{FormReader(form), lock};
    // The session is checked inside the try, so a missing or ended session becomes a refusal reply
    // before any handler runs.
    if (route->needsSession) call.userId = sessionUser(call.form);
    return dumpReply(envelope(kOk, (this->*route->handler)(call), ""));
  } catch (const Refusal& refusal) {
    return refusalText(refusal.code, refusal.message);
  }
}

// Touches no service state, so it needs no lock and can be called without a Service object.
std::string Service::refusalText(int code, std::string_view message) {
  return dumpReply(envelope(code, json::object(), message));
}

// Only the SHA-256 of a session id is stored, so the id the client sends is hashed before the
// lookup.
int64_t Service::sessionUser(const FormReader& form) {
  const auto sessionId = form.optionalText("session_id");
  if (!sessionId || sessionId->empty()) throw Refusal{kNotLoggedIn, "请先登录"};
  const std::string tokenHash = crypto::sha256Hex(*sessionId);
  sql::Statement st(db_, "SELECT user_id, superseded, last_used_at FROM sessions WHERE token_hash = ?");
  st.bindAll(tokenHash);
  if (!st.step()) throw Refusal{kNotLoggedIn, "登录已失效,请重新登录"};
  // A superseded session is reported as signed in elsewhere even when it is also idle, because
  // this check comes first.
  if (st.integer(1) != 0) throw Refusal{kSignedInElsewhere, "帐号在别的手机登录,您被强制退出!"};
  const int64_t userId = st.integer(0);
  const int64_t lastUsed = st.integer(2);
  // With the default of 30 days (2592000 s) and a last use at 1000, a call at 2592999 passes and
  // moves last_used_at on, while a call at 2593000 is refused.
  const int64_t at = now();
  // An idle session ends as a superseded one does: the phone logs out and the user logs in again.
  if (at - lastUsed >= sessionIdleLifetime_.count()) throw Refusal{kSignedInElsewhere, "登录已过期,请重新登录"};
  // The write is skipped when the session was already stamped in the same second.
  if (at != lastUsed) {
    sql::Statement(db_, "UPDATE sessions SET last_used_at = ? WHERE token_hash = ?").bindAll(at, tokenHash).run();
  }
  return userId;
}

// Earlier sessions are marked superseded rather than deleted, so their next use gets
// kSignedInElsewhere instead of kNotLoggedIn. Deleting the user's upload tokens ties each token to
// the session that obtained it. The caller receives the raw id; only its hash is stored.
std::string Service::startSession(int64_t userId) {
  sql::Statement(db_, "UPDATE sessions SET superseded = 1 WHERE user_id = ?").bindAll(userId).run();
  sql::Statement(db_, "DELETE FROM upload_tokens WHERE user_id = ?").bindAll(userId).run();
  std::string sessionId = crypto::randomHex(16);
  sql::Statement(db_, "INSERT INTO sessions(token_hash, user_id, created_at, last_used_at) VALUES(?, ?, ?, ?)")
      .bindAll(crypto::sha256Hex(sessionId), userId, now(), now())
      .run();
  return sessionId;
}

// Matching memo_id and user_id together makes another user's note indistinguishable from a missing
// one: both give kNotFound.
Service::OwnedNote Service::ownedNote(int64_t userId, const std::string& memoId) {
  sql::Statement st(db_, "SELECT id, discarded FROM memos WHERE memo_id = ? AND user_id = ?");
  st.bindAll(memoId, userId);
  if (!st.step()) throw Refusal{kNotFound, "笔记不存在"};
  return {st.integer(0), st.integer(1) != 0};
}

// Same as ownedNote but also refuses a discarded note, with a different message.
Service::OwnedNote Service::liveOwnedNote(int64_t userId, const std::string& memoId) {
  const OwnedNote note = ownedNote(userId, memoId);
  if (note.discarded) throw Refusal{kNotFound, "笔记已删除"};
  return note;
}

// Called outside any handler, so it takes the lock itself. With a lifetime of 600 s and a token
// issued at 1000, the token is accepted through 1599 and refused from 1600, because issued_at must
// be strictly greater than now minus 600.
std::optional<int64_t> Service::uploadTokenOwner(std::string_view token) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, "SELECT user_id FROM upload_tokens WHERE token_hash = ? AND issued_at > ?");
  st.bindAll(crypto::sha256Hex(token), now() - uploadTokenLifetime_.count());
  if (!st.step()) return std::nullopt;
  return st.integer(0);
}

// A new key is inserted. An existing key is updated only when its row belongs to the same user;
// when the upsert's WHERE fails, no row changes, changes() is 0 and the claim is false. A
// re-upload by the same owner counts as one change and succeeds.
bool Service::claimObject(const std::string& key, int64_t userId, std::size_t size) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_,
                    "INSERT INTO objects(key, user_id, size, stored_at) VALUES(?, ?, ?, ?) "
                    "ON CONFLICT(key) DO UPDATE SET size = excluded.size, stored_at = excluded.stored_at "
                    "WHERE objects.user_id = excluded.user_id");
  st.bindAll(key, userId, static_cast<int64_t>(size), now()).run();
  return db_.changes() > 0;
}

std::optional<std::string> Service::userIdForEmail(const std::string& email) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, "SELECT id FROM users WHERE email = ?");
  st.bindAll(email);
  if (!st.step()) return std::nullopt;
  return std::to_string(st.integer(0));
}

std::optional<std::string> Service::userIdForOpenId(const std::string& openId) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, "SELECT id FROM users WHERE qq_open_id = ?");
  st.bindAll(openId);
  if (!st.step()) return std::nullopt;
  return std::to_string(st.integer(0));
}

// An unparsable or unknown user id gives an empty string rather than a refusal.
std::string Service::educationPhase(const std::string& userId) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, "SELECT education_phase FROM users WHERE id = ?");
  st.bindAll(parseUserId(userId).value_or(0));
  return st.step() ? st.text(0) : std::string();
}

// Counts only sets not discarded; sets() below also returns discarded ones.
int Service::setCount(const std::string& userId) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, "SELECT COUNT(*) FROM memo_sets WHERE user_id = ? AND discarded = 0");
  st.bindAll(parseUserId(userId).value_or(0)).step();
  return static_cast<int>(st.integer(0));
}

int Service::noteCount(const std::string& userId) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, "SELECT COUNT(*) FROM memos WHERE user_id = ? AND discarded = 0");
  st.bindAll(parseUserId(userId).value_or(0)).step();
  return static_cast<int>(st.integer(0));
}

// ORDER BY id returns the sets in the order their rows were inserted, with discarded ones included
// and flagged.
std::vector<StoredSet> Service::sets(const std::string& userId) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_,
                    "SELECT native_set_id, set_name, course_id, create_time, last_edit_time, discarded "
                    "FROM memo_sets WHERE user_id = ? ORDER BY id");
  st.bindAll(parseUserId(userId).value_or(0));
  std::vector<StoredSet> result;
  while (st.step()) {
    result.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4), st.integer(5) != 0});
  }
  return result;
}

std::vector<StoredNote> Service::notes(const std::string& userId) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, std::string(kNoteColumns) + "WHERE user_id = ? ORDER BY id");
  st.bindAll(parseUserId(userId).value_or(0));
  std::vector<StoredNote> result;
  while (st.step()) result.push_back(readNote(st));
  return result;
}

// Looks a note up by its server id alone, whoever owns it.
std::optional<StoredNote> Service::note(const std::string& memoId) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, std::string(kNoteColumns) + "WHERE memo_id = ?");
  st.bindAll(memoId);
  if (!st.step()) return std::nullopt;
  return readNote(st);
}

// Review logs hold no user column, so they are counted through the note each one belongs to.
int Service::reviewLogCount(const std::string& userId) {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_,
                    "SELECT COUNT(*) FROM review_logs JOIN memos ON memos.id = review_logs.memo_row "
                    "WHERE memos.user_id = ?");
  st.bindAll(parseUserId(userId).value_or(0)).step();
  return static_cast<int>(st.integer(0));
}

// Feedback from every user, oldest first.
std::vector<StoredFeedback> Service::feedback() {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, "SELECT user_id, contact, content FROM feedback ORDER BY id");
  std::vector<StoredFeedback> result;
  while (st.step()) result.push_back({std::to_string(st.integer(0)), st.text(1), st.text(2)});
  return result;
}

// Emails in the order the requests arrived; an email may appear more than once.
std::vector<std::string> Service::passwordResetRequests() {
  std::lock_guard lock(mutex_);
  sql::Statement st(db_, "SELECT email FROM password_resets ORDER BY id");
  std::vector<std::string> result;
  while (st.step()) result.push_back(st.text(0));
  return result;
}

}  // namespace devserver
