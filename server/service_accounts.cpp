// Accounts, sessions, password resets, feedback and upload tokens.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

#include "server/crypto.h"
#include "server/service.h"

namespace devserver {

using nlohmann::json;

namespace {

// An address with something on both sides of one "@" and no blanks.
bool looksLikeEmail(const std::string& text) {
  // Rejects an empty local part or domain and a second '@': "a@b" passes (at is 1, 1 > 0, 2 < 3),
  // while "@b", "a@" and "a@b@c" fail. Bytes are read unsigned, so a space or control byte refuses
  // and UTF-8 bytes pass.
  const auto at = text.find('@');
  return at != std::string::npos && at > 0 && at + 1 < text.size() && text.find('@', at + 1) == std::string::npos &&
         std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

// The client sends the password as its SHA-1 digest: 40 hex characters.
std::string passwordDigest(const FormReader& form) {
  std::string digest = form.text("password");
  // An empty field passes this test but fails the length check below.
  const bool hex = std::all_of(digest.begin(), digest.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
  if (digest.size() != 40 || !hex) throw Refusal{kBadRequest, "密码格式错误"};
  // Letter case is lowered, so an upper-case and a lower-case form of one digest give the same
  // stored hash and verify alike.
  std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::tolower(c); });
  return digest;
}

std::string emailAddress(const FormReader& form) {
  std::string email = form.text("username");
  if (!looksLikeEmail(email)) throw Refusal{kBadRequest, "邮箱格式不正确"};
  return email;
}

}  // namespace

// Reads one users row by the id a caller has just inserted or found, inside that caller's
// transaction. The id goes out as text, and phone_mask and reminder_value are always empty.
json Service::accountReply(int64_t userId, const std::string& sessionId) {
  sql::Statement st(db_, "SELECT email, nickname, education_phase FROM users WHERE id = ?");
  st.bindAll(userId).step();
  return json{{"user_id", std::to_string(userId)},
              {"nickname", st.text(1)},
              {"email", st.text(0)},
              {"phone_mask", ""},
              {"reminder_value", ""},
              {"education_phase", st.text(2)},
              {"session_id", sessionId}};
}

json Service::registerUser(const Call& call) {
  const std::string email = emailAddress(call.form);
  const std::string digest = passwordDigest(call.form);
  // The hash is computed before the transaction begins, so the transaction is not open while it
  // runs.
  const crypto::PasswordHash password =
      unlocked(call, [&] { return crypto::hashPassword(digest, passwordIterations_); });
  sql::Transaction transaction(db_);
  // The existence check and the insert run in one transaction; an address already present is
  // refused with kAccountExists.
  if (sql::Statement(db_, "SELECT 1 FROM users WHERE email = ?").bindAll(email).step()) {
    throw Refusal{kAccountExists, "该邮箱已注册"};
  }
  sql::Statement insert(db_,
                        "INSERT INTO users(email, password_salt, password_hash, password_iterations, nickname, "
                        "education_phase, created_at) VALUES(?, ?, ?, ?, ?, ?, ?)");
  insert.bindAll(email).bindBlob(2, password.salt).bindBlob(3, password.hash);
  // The first nickname is the text before '@'. find cannot miss here, since emailAddress accepted
  // exactly one '@'.
  insert.bind(4, int64_t{password.iterations}).bind(5, email.substr(0, email.find('@')));
  insert.bind(6, educationPhase_).bind(7, now()).run();
  const int64_t userId = db_.lastInsertRowid();
  // The session and the reply are made before commit, inside the same transaction as the insert.
  const std::string sessionId = startSession(userId);
  json reply = accountReply(userId, sessionId);
  transaction.commit();
  return reply;
}

json Service::login(const Call& call) {
  // The username is not shape-checked; a malformed or unknown address finds no row. Rows without a
  // password hash, such as those made by oauthLogin, never match.
  const std::string email = call.form.text("username");
  const std::string digest = passwordDigest(call.form);
  int64_t userId = 0;
  crypto::PasswordHash stored;
  {
    sql::Statement st(db_,
                      "SELECT id, password_salt, password_hash, password_iterations FROM users "
                      "WHERE email = ? AND password_hash IS NOT NULL");
    st.bindAll(email);
    if (st.step()) {
      userId = st.integer(0);
      // The stored hash carries its own salt and iteration count, so rows hashed under another
      // passwordIterations_ still verify.
      stored = {st.blob(1), st.blob(2), static_cast<int>(st.integer(3))};
    }
  }
  // Accounts are never deleted and passwords never change, so what was read stays true meanwhile.
  if (userId == 0 || !unlocked(call, [&] { return crypto::verifyPassword(digest, stored); })) {
    // An unknown address (userId stays 0, so verification is skipped) and a wrong password get the
    // same refusal.
    throw Refusal{kWrongCredentials, "邮箱或密码错误"};
  }
  sql::Transaction transaction(db_);
  const std::string sessionId = startSession(userId);
  json reply = accountReply(userId, sessionId);
  transaction.commit();
  return reply;
}

// The account is the open id of a live access token of the QQ side; a token that is unknown, expired
// or of another open id is refused.
json Service::oauthLogin(const Call& call) {
  const std::string openId = call.form.nonEmpty("open_id");
  const std::string token = call.form.nonEmpty("access_token");
  const std::string name = call.form.text("name");
  if (call.form.text("platform") != "1") throw Refusal{kBadRequest, "不支持的登录平台"};
  // An unknown or expired token gives an empty optional, which never equals openId, so it is
  // refused here like a token of another open id.
  if (qqTokenOpenId(token) != openId) throw Refusal{kWrongCredentials, "QQ授权已失效,请重新登录"};
  sql::Transaction transaction(db_);
  // One statement creates or updates the user. The nickname is the sent name if non-empty, else
  // the qq_accounts nickname for this open id, else empty. A repeat login keeps its row and takes
  // that computed nickname.
  sql::Statement(db_,
                 "INSERT INTO users(qq_open_id, nickname, education_phase, created_at) "
                 "VALUES(?1, COALESCE(NULLIF(?2, ''), (SELECT nickname FROM qq_accounts WHERE open_id = ?1), ''), ?3, ?4) "
                 "ON CONFLICT(qq_open_id) DO UPDATE SET nickname = excluded.nickname")
      .bindAll(openId, name, educationPhase_, now())
      .run();
  // The id is read back by open id because on the update path the insert made no new rowid.
  const int64_t userId = [&] {
    sql::Statement user(db_, "SELECT id FROM users WHERE qq_open_id = ?");
    user.bindAll(openId).step();
    return user.integer(0);
  }();
  const std::string sessionId = startSession(userId);
  json reply = accountReply(userId, sessionId);
  transaction.commit();
  return reply;
}

// Every well-formed address gets the same answer, so the reply does not tell who has an account.
json Service::forgetPassword(const Call& call) {
  const std::string email = call.form.nonEmpty("email");
  // user_id is NULL when no account has the address, and a row is written either way.
  sql::Statement(db_,
                 "INSERT INTO password_resets(email, user_id, received_at) "
                 "VALUES(?1, (SELECT id FROM users WHERE email = ?1), ?2)")
      .bindAll(email, now())
      .run();
  return json::object();
}

json Service::recordFeedback(const Call& call) {
  const std::string contact = call.form.nonEmpty("contact");
  const std::string content = call.form.nonEmpty("feedback_content");
  sql::Statement(db_, "INSERT INTO feedback(user_id, contact, content, received_at) VALUES(?, ?, ?, ?)")
      .bindAll(call.userId, contact, content, now())
      .run();
  return json::object();
}

json Service::issueUploadToken(const Call& call) {
  // Only the SHA-256 of the token is stored, so the plain token exists only in this reply.
  const std::string token = crypto::randomHex(20);
  sql::Statement(db_, "INSERT INTO upload_tokens(token_hash, user_id, issued_at) VALUES(?, ?, ?)")
      .bindAll(crypto::sha256Hex(token), call.userId, now())
      .run();
  return json{{"upload_token", token}};
}

}  // namespace devserver
