// The QQ open platform's stand-in: an authorisation page with a code grant (PKCE, S256), the token
// exchange and the profile, so that the whole QQ login runs on this machine. Codes and access tokens are
// stored only as their SHA-256; a code is good once, for ten minutes, for the client, redirect URI and
// verifier it was issued to; a token for 90 days, for its open id.
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "server/crypto.h"
#include "server/service.h"

namespace devserver {

using nlohmann::json;

namespace {

// A code is live while issued_at > now - 600, so a code exactly 600 seconds old is refused.
constexpr int64_t kCodeLifetime = 600;               // seconds
// 7,776,000 seconds, also sent to the client as expires_in.
constexpr int64_t kTokenLifetime = 90 * 24 * 3600;   // seconds
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJsonType = "application/json";

// Escapes the five characters that could end a quoted attribute or start markup, so request values
// echoed into the page stay text.
std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Keeps letters, digits and - . _ ~, and writes every other byte as '%' plus its high and low
// nibble in uppercase hex: a space becomes %20, '/' becomes %2F.
std::string urlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// base64url without padding of SHA-256(verifier).
std::string s256(std::string_view verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // SHA-256 gives 32 bytes. Ten full groups make 40 characters, and the last group (i = 30) adds
  // three, because the fourth needs i + 2 < 32. That gives 43, the length qqRequestError demands.
  for (unsigned int i = 0; i < size; i += 3) {
    const unsigned n =
        (digest[i] << 16) | ((i + 1 < size ? digest[i + 1] : 0) << 8) | (i + 2 < size ? digest[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    if (i + 1 < size) out += kAlphabet[(n >> 6) & 63];
    if (i + 2 < size) out += kAlphabet[n & 63];
  }
  return out;
}

// An absent field and an empty one both read as empty text.
std::string field(const Form& form, const char* name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

bool isQQNumber(const std::string& text) {
  // 5 to 11 digits with no leading zero: "10001" passes, "01234" and "1000" fail.
  return text.size() >= 5 && text.size() <= 11 && text[0] != '0' &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Strips blanks and line ends at both ends, and all-blank text gives empty: "  12345 " becomes
// "12345".
std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Callers must escape any request text they put into body.
Service::WebReply page(int status, const std::string& body) {
  return {status, kHtml,
          "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>QQ登录</title>"
          "<meta name=\"viewport\" content=\"width=device-width\"><style>body{font-family:sans-serif;max-width:"
          "24em;margin:3em auto;padding:0 1em}input{display:block;width:100%;margin:.3em 0 1em;padding:.4em}"
          "button{padding:.5em 1.5em;margin-right:1em}.error{color:#c00}</style></head><body>" +
              body + "</body></html>",
          {}};
}

Service::WebReply jsonReply(int status, const json& body) { return {status, kJsonType, body.dump(), {}}; }

Service::WebReply redirect(const std::string& location) { return {302, kHtml, {}, location}; }

}  // namespace

// Returns the message of the first failing check, or empty text. It checks both the page request
// and the posted form.
std::string Service::qqRequestError(const Form& request) const {
  if (field(request, "client_id") != qqAppId_) return "未知的应用";
  if (!field(request, "redirect_uri").starts_with("tencent" + qqAppId_ + "://")) return "回调地址与应用不符";
  if (field(request, "response_type") != "code") return "不支持的授权方式";
  // Only S256 is accepted, and the challenge must be 43 characters long, the length s256 produces.
  if (field(request, "code_challenge_method") != "S256" || field(request, "code_challenge").size() != 43) {
    return "缺少授权校验码";
  }
  if (field(request, "state").empty()) return "缺少 state";
  return {};
}

Service::WebReply Service::qqAuthorizePage(const Form& request, const std::string& error) {
  // A bad request gets a 400 page with no form.
  if (const std::string refused = qqRequestError(request); !refused.empty()) {
    return page(400, "<h1>QQ登录</h1><p class=\"error\">" + htmlEscape(refused) + "</p>");
  }
  std::string hidden;
  // The original parameters ride along as hidden inputs, so the POST brings them back and they are
  // checked again.
  for (const char* name : {"client_id", "redirect_uri", "response_type", "scope", "state", "code_challenge",
                           "code_challenge_method"}) {
    hidden += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
              htmlEscape(field(request, name)) + "\">";
  }
  return page(200, "<h1>QQ登录</h1><p>墨岚 请求使用你的QQ帐号登录，并获得你的昵称、头像。</p>" +
                       (error.empty() ? std::string() : "<p class=\"error\">" + htmlEscape(error) + "</p>") +
                       "<form method=\"post\" action=\"authorize\">" + hidden +
                       "<label>QQ号码<input name=\"qq\" inputmode=\"numeric\" autofocus></label>"
                       "<label>昵称（新帐号）<input name=\"nickname\"></label>"
                       "<button name=\"decision\" value=\"allow\">授权并登录</button>"
                       "<button name=\"decision\" value=\"deny\">取消</button></form>");
}

Service::WebReply Service::qqAuthorize(const Form& form) {
  // A failing posted form gets the same 400 page.
  if (!qqRequestError(form).empty()) return qqAuthorizePage(form);
  const std::string redirectUri = field(form, "redirect_uri");
  const std::string state = "&state=" + urlEncode(field(form, "state"));
  // A redirect URI that already has a query gets the parameters added after '&', otherwise after
  // '?'.
  const std::string join = redirectUri.find('?') == std::string::npos ? "?" : "&";
  // Any decision other than "allow" is a denial, answered with error=access_denied and the state.
  if (field(form, "decision") != "allow") return redirect(redirectUri + join + "error=access_denied" + state);
  const std::string qq = trimmed(field(form, "qq"));
  if (!isQQNumber(qq)) return qqAuthorizePage(form, "请输入正确的QQ号码");
  std::string nickname = trimmed(field(form, "nickname"));
  // The limit counts bytes: 60 bytes hold 20 three-byte UTF-8 characters.
  if (nickname.size() > 60) return qqAuthorizePage(form, "昵称太长");

  std::lock_guard lock(mutex_);
  sql::Transaction transaction(db_);
  // A new number gets a random open id, and a known number keeps its open id. An empty nickname is
  // sent as "QQ用户" plus the last four digits: 12345678 gives QQ用户5678.
  sql::Statement(db_,
                 "INSERT INTO qq_accounts(qq_number, open_id, nickname) VALUES(?, ?, ?) "
                 "ON CONFLICT(qq_number) DO UPDATE SET nickname = excluded.nickname WHERE excluded.nickname != ''")
      .bindAll(qq, crypto::randomHex(16), nickname.empty() ? "QQ用户" + qq.substr(qq.size() - 4) : nickname)
      .run();
  sql::Statement account(db_, "SELECT open_id FROM qq_accounts WHERE qq_number = ?");
  account.bindAll(qq).step();
  // Only the SHA-256 of the code is stored, with the client, redirect URI and challenge it must be
  // redeemed with. The plain code appears only in the redirect.
  const std::string code = crypto::randomHex(16);
  sql::Statement(db_,
                 "INSERT INTO qq_codes(code_hash, open_id, client_id, redirect_uri, code_challenge, issued_at) "
                 "VALUES(?, ?, ?, ?, ?, ?)")
      .bindAll(crypto::sha256Hex(code), account.text(0), qqAppId_, redirectUri, field(form, "code_challenge"),
               now())
      .run();
  transaction.commit();
  return redirect(redirectUri + join + "code=" + code + state);
}

Service::WebReply Service::qqToken(const Form& form) {
  const json refused{{"error", "invalid_grant"}};
  // The grant type is checked before the lock, with its own error name.
  if (field(form, "grant_type") != "authorization_code") return jsonReply(400, {{"error", "unsupported_grant_type"}});
  std::lock_guard lock(mutex_);
  sql::Transaction transaction(db_);
  sql::Statement st(db_,
                    "SELECT open_id, client_id, redirect_uri, code_challenge, issued_at FROM qq_codes "
                    "WHERE code_hash = ?");
  st.bindAll(crypto::sha256Hex(field(form, "code")));
  // An unknown or already spent code gives the same invalid_grant as a mismatch below.
  if (!st.step()) return jsonReply(400, refused);
  const std::string openId = st.text(0);
  // All four must hold: the client and redirect URI used at issue, s256 of the verifier equal to
  // the stored challenge, and an age under kCodeLifetime.
  const bool good = st.text(1) == field(form, "client_id") && st.text(2) == field(form, "redirect_uri") &&
                    st.text(3) == s256(field(form, "code_verifier")) && st.integer(4) > now() - kCodeLifetime;
  // A code is spent by its first exchange, good or not.
  sql::Statement(db_, "DELETE FROM qq_codes WHERE code_hash = ?").bindAll(crypto::sha256Hex(field(form, "code"))).run();
  // Committing on the failure path too keeps the deletion, so a code redeemed wrongly cannot be
  // tried again.
  if (!good) {
    transaction.commit();
    return jsonReply(400, refused);
  }
  const std::string token = crypto::randomHex(24);
  sql::Statement(db_, "INSERT INTO qq_tokens(token_hash, open_id, client_id, issued_at) VALUES(?, ?, ?, ?)")
      .bindAll(crypto::sha256Hex(token), openId, qqAppId_, now())
      .run();
  transaction.commit();
  return jsonReply(200, {{"access_token", token}, {"openid", openId}, {"expires_in", kTokenLifetime}});
}

std::optional<std::string> Service::qqTokenOpenId(const std::string& token) {
  // Any app's token counts while issued_at > now - kTokenLifetime.
  sql::Statement st(db_, "SELECT open_id FROM qq_tokens WHERE token_hash = ? AND issued_at > ?");
  st.bindAll(crypto::sha256Hex(token), now() - kTokenLifetime);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

Service::WebReply Service::qqUserInfo(const Form& form) {
  std::lock_guard lock(mutex_);
  const auto openId = qqTokenOpenId(field(form, "access_token"));
  // Every failure answers HTTP 200 with ret 100016: an unknown or expired token, another open id,
  // a wrong consumer key, or no account row.
  if (!openId || *openId != field(form, "openid") || field(form, "oauth_consumer_key") != qqAppId_) {
    return jsonReply(200, {{"ret", 100016}, {"msg", "access token check failed"}});
  }
  sql::Statement st(db_, "SELECT nickname FROM qq_accounts WHERE open_id = ?");
  st.bindAll(*openId);
  if (!st.step()) return jsonReply(200, {{"ret", 100016}, {"msg", "access token check failed"}});
  // The avatar URL is built from qqBaseUrl_ and the open id.
  return jsonReply(200, {{"ret", 0},
                         {"msg", ""},
                         {"nickname", st.text(0)},
                         {"figureurl_2", qqBaseUrl_ + "/avatar/" + *openId + ".png"}});
}

}  // namespace devserver
