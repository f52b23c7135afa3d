/*
 * Runs an authorisation-code login with PKCE against the configured open platform, and routes
 * opened callback URLs to the client made last. authorize() makes a random state and verifier,
 * sets waiting_ and opens the page. handleOpenUrl() accepts only a redirect-URI URL with the
 * matching state, then trades the code and the verifier at /token for the access token and the
 * open id. send() POSTs form fields on one shared transport and gives the handler the reply's JSON
 * object or null. The factory, the opener and the weakly held current client live in
 * function-local statics.
 */
#include "platform/services/qq_login_client.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <map>

#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/request.h"
#include "platform/net/transport.h"

namespace services {
namespace {

// Empty until a test installs one; make() then uses it instead of the real client.
QQLoginClientFactory& factorySlot() {
  static QQLoginClientFactory factory;
  return factory;
}

// Weak, so routing URLs never keeps a finished client alive; make() overwrites it, so only the
// latest client is reached.
std::weak_ptr<QQLoginClient>& currentClient() {
  static std::weak_ptr<QQLoginClient> client;
  return client;
}

BrowserOpener& openerSlot() {
  static BrowserOpener opener;
  return opener;
}

void openInBrowser(const std::string& url) {
  // An installed opener takes the URL instead of GIO.
  if (const auto& opener = openerSlot()) return opener(url);
  GError* error = nullptr;
  // On failure GIO fills error, which is logged and freed; no login event is reported.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    foundation::debugLog(std::string("QQ login: no browser to open the authorisation page: ") +
                         (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
  }
}

net::Transport& transport() {
  // One transport made on first use and shared by every request of every client.
  static net::Transport instance(2);
  return instance;
}

// Writes two hex digits per random byte, so 16 bytes give 32 characters. It returns the empty
// string when RAND_bytes fails, and authorize() treats that as a failed start.
std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), int(bytes)) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// base64url without padding of SHA-256(text): the PKCE S256 challenge.
std::string pkceChallenge(const std::string& verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Each 3-byte group gives four 6-bit characters, a short last group gives fewer, and no '=' is
  // added. SHA-256's 32 bytes make ten full groups (40 characters) and one group of two bytes (3
  // characters): 43 in all.
  for (unsigned int i = 0; i < size; i += 3) {
    const unsigned n = (digest[i] << 16) | ((i + 1 < size ? digest[i + 1] : 0) << 8) | (i + 2 < size ? digest[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    if (i + 1 < size) out += kAlphabet[(n >> 6) & 63];
    if (i + 2 < size) out += kAlphabet[n & 63];
  }
  return out;
}

// The query parameters of a URL, percent-decoded; the first value of a name wins.
std::map<std::string, std::string> queryOf(const std::string& url) {
  std::map<std::string, std::string> params;
  const auto question = url.find('?');
  if (question == std::string::npos) return params;
  // The fragment after '#' is dropped before the query is split on '&'.
  std::string query = url.substr(question + 1);
  query = query.substr(0, query.find('#'));
  size_t start = 0;
  // The <= lets the piece after the last '&' be read even when empty: "a=1&" gives "a=1" and "",
  // and the empty one is skipped for its empty name.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const auto equals = pair.find('=');
    std::string name = pair.substr(0, equals), value = equals == std::string::npos ? "" : pair.substr(equals + 1);
    for (auto* part : {&name, &value}) {
      // '+' becomes a space before percent-decoding, so an encoded %2B still decodes to '+'.
      for (char& c : *part) c = c == '+' ? ' ' : c;
      // GLib returns null for an escape it refuses, such as %00, and the part then keeps its
      // undecoded text.
      if (char* decoded = g_uri_unescape_string(part->c_str(), nullptr)) {
        *part = decoded;
        g_free(decoded);
      }
    }
    // emplace keeps the existing entry, so for "?a=1&a=2" the value of a is "1".
    if (!name.empty()) params.emplace(std::move(name), std::move(value));
    start = end + 1;
  }
  return params;
}

// The JSON object of a 2xx JSON reply, else null.
nlohmann::json jsonObjectOf(const net::HttpResponse& response) {
  // A reply that did not arrive, or whose status is outside 200-299, yields null; 404 gives 404 /
  // 100 = 4.
  if (!response.arrived() || response.status / 100 != 2) return nullptr;
  auto parsed = nlohmann::json::parse(response.body, nullptr, false);
  // A parse failure (a discarded value), an array or a scalar all become null.
  return parsed.is_object() ? parsed : nlohmann::json(nullptr);
}

std::string textOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // A missing or non-string value reads as empty, which the callers treat as absent.
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Must be owned by a shared_ptr, because its posted tasks and requests capture shared_from_this(),
// which keeps the client alive until they run.
class OAuthQQLoginClient final : public QQLoginClient, public std::enable_shared_from_this<OAuthQQLoginClient> {
 public:
  OAuthQQLoginClient(std::string appId, QQLoginEvents events)
      : appId_(std::move(appId)), events_(std::move(events)), base_(qqOpenPlatformUrl()) {}

  void authorize(const std::vector<std::string>& permissions, bool) override {
    // A new authorisation replaces state and verifier, so a callback of an earlier one fails the
    // state check.
    state_ = randomHex(16);
    verifier_ = randomHex(32);
    // waiting_ is set only when both random values were made; otherwise didNotLogin(false) is
    // posted and no page opens.
    waiting_ = !state_.empty() && !verifier_.empty();
    if (!waiting_) return post([self = shared_from_this()] { self->report(false); });
    std::string scope;
    // Permissions are joined with commas: {"a", "b"} gives "a,b", and none gives an empty scope.
    for (const auto& permission : permissions) scope += (scope.empty() ? "" : ",") + permission;
    // The page gets only the challenge; the verifier stays in the client until the token exchange.
    openInBrowser(base_ + "/authorize?" + net::urlEncodeForm({{"response_type", "code"},
                                                               {"client_id", appId_},
                                                               {"redirect_uri", redirectUri()},
                                                               {"scope", scope},
                                                               {"state", state_},
                                                               {"code_challenge", pkceChallenge(verifier_)},
                                                               {"code_challenge_method", "S256"}}));
  }

  std::string accessToken() const override { return accessToken_; }
  std::string openId() const override { return openId_; }

  void getUserInfo() override {
    // With no token nothing is sent; didGetUserInfo gets null on a later run-loop turn, through a
    // copy of the events.
    if (accessToken_.empty()) return post([events = events_] {
      if (events.didGetUserInfo) events.didGetUserInfo(nullptr);
    });
    send("/user/get_user_info", {{"access_token", accessToken_}, {"oauth_consumer_key", appId_}, {"openid", openId_}},
         [](OAuthQQLoginClient& self, const nlohmann::json& reply) {
           // A missing "ret" reads as -1, so only an object whose ret is 0 reaches the screen;
           // anything else arrives as null.
           const bool good = reply.is_object() && reply.value("ret", -1) == 0;
           if (self.events_.didGetUserInfo) self.events_.didGetUserInfo(good ? reply : nlohmann::json(nullptr));
         });
  }

  bool handleOpenUrl(const std::string& url) override {
    // waiting_ is false before authorize() and after a callback was taken, so every URL is refused
    // then.
    if (!waiting_ || !url.starts_with(redirectUri())) return false;
    const auto params = queryOf(url);
    auto field = [&params](const char* name) {
      auto it = params.find(name);
      return it == params.end() ? std::string() : it->second;
    };
    if (field("state") != state_) return false;  // not the answer to this authorisation
    // Cleared only once the state matches, so a URL with a wrong state does not end the wait, but
    // a second matching callback is refused.
    waiting_ = false;
    if (const auto error = field("error"); !error.empty()) {
      // Only "access_denied" counts as a cancellation; any other error reports didNotLogin(false).
      post([self = shared_from_this(), cancelled = error == "access_denied"] { self->report(cancelled); });
      return true;
    }
    const std::string code = field("code");
    if (code.empty()) {
      post([self = shared_from_this()] { self->report(false); });
      return true;
    }
    send("/token",
         {{"grant_type", "authorization_code"},
          {"client_id", appId_},
          {"code", code},
          {"redirect_uri", redirectUri()},
          {"code_verifier", verifier_}},
         [](OAuthQQLoginClient& self, const nlohmann::json& reply) {
           // Both values are needed; if either is missing, both are cleared, so accessToken() and
           // openId() never hold half a login.
           self.accessToken_ = reply.is_object() ? textOf(reply, "access_token") : std::string();
           self.openId_ = reply.is_object() ? textOf(reply, "openid") : std::string();
           if (self.accessToken_.empty() || self.openId_.empty()) {
             self.accessToken_.clear();
             self.openId_.clear();
             return self.report(false);
           }
           if (self.events_.didLogin) self.events_.didLogin();
         });
    return true;
  }

 private:
  // The same text goes to /authorize and /token, and is the prefix handleOpenUrl() checks.
  std::string redirectUri() const { return qqCallbackScheme(appId_) + "://qzapp/oauth"; }

  void report(bool cancelled) {
    if (events_.didNotLogin) events_.didNotLogin(cancelled);
  }

  static void post(std::function<void()> task) { foundation::RunLoop::main().post(std::move(task)); }

  void send(const std::string& path, const net::FormFields& fields,
            void (*handle)(OAuthQQLoginClient&, const nlohmann::json&)) {
    net::HttpCall call;
    call.url = base_ + path;
    call.formBody = net::urlEncodeForm(fields);
    call.timeout = net::requestTimeout();
    // Replies are capped at 64 × 1024 = 65536 bytes.
    call.maxBodyBytes = 64 * 1024;
    // The captured shared pointer keeps the client alive until the reply; the handler gets the
    // JSON object or null, never the raw response.
    transport().send(std::move(call), [self = shared_from_this(), handle](net::HttpResponse response) {
      handle(*self, jsonObjectOf(response));
    });
  }

  std::string appId_;
  QQLoginEvents events_;
  std::string base_;
  std::string state_, verifier_;
  bool waiting_ = false;
  std::string accessToken_, openId_;
};

}  // namespace

std::string qqOpenPlatformUrl() {
  std::string url = foundation::setting("QQ_OPEN_URL", "http://127.0.0.1:8700/qq");
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string qqCallbackScheme(const std::string& appId) { return "tencent" + appId; }

void installQQLoginClientFactory(QQLoginClientFactory factory) { factorySlot() = std::move(factory); }

void installBrowserOpener(BrowserOpener opener) { openerSlot() = std::move(opener); }

std::shared_ptr<QQLoginClient> QQLoginClient::make(const std::string& appId, QQLoginEvents events) {
  // The factory gets the events by move; whatever it returns, null included, becomes the current
  // client.
  std::shared_ptr<QQLoginClient> client = factorySlot() ? factorySlot()(appId, std::move(events))
                                                        : std::make_shared<OAuthQQLoginClient>(appId, std::move(events));
  currentClient() = client;
  return client;
}

bool QQLoginClient::handleOpenURL(const std::string& url) {
  auto client = currentClient().lock();
  // False once the last client has been released, or when none was made.
  return client && client->handleOpenUrl(url);
}

}  // namespace services
