// The REST API of the development service: accounts and sessions, sets, notes, review data,
// feedback, upload tokens and the knowledge library, kept in one SQLite file.
//
// answer() takes the path and form fields of one request and gives the ServerReply envelope
// {"response_code", "response_data", "response_error_message"} as JSON text. Handlers refuse bad
// input by throwing Refusal; nothing a client sends can make the service fail or change another
// user's records. All state access is serialised behind one mutex; slow work that touches no
// state (password hashing) runs with it released, so one request's hashing never stalls another.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/dev_server.h"
#include "server/sqlite.h"

namespace devserver {

// The system's wall clock in epoch seconds.
int64_t nowSeconds();

// A refused request: the reply code and a message for the user.
struct Refusal {
  int code;
  std::string message;
};

// Typed reads of one request's form fields; a missing or malformed field throws Refusal.
class FormReader {
 public:
  explicit FormReader(const Form& form) : form_(form) {}

  std::string text(const char* name) const;
  // Present and not empty.
  std::string nonEmpty(const char* name) const;
  std::optional<std::string> optionalText(const char* name) const;
  // A signed 32-bit decimal integer.
  int64_t int32(const char* name) const;

 private:
  const Form& form_;
};

class Service {
 public:
  // New accounts get `educationPhase`; their passwords are hashed with `passwordIterations` rounds.
  // An upload token is refused `uploadTokenLifetime` after it was issued; a session is ended (as by a
  // login elsewhere) once it has not been used for `sessionIdleLifetime`. `clock` gives the wall
  // clock in epoch seconds for every time stamp and lifetime (empty: nowSeconds).
  Service(const std::filesystem::path& databaseFile, int passwordIterations, std::string educationPhase,
          std::chrono::seconds uploadTokenLifetime, std::chrono::seconds sessionIdleLifetime = std::chrono::days(30),
          std::function<int64_t()> clock = {});

  // Where the service's images are served (ending in "/"); the library's entries refer to their
  // images under it. REQUIRES: called before the service answers its first request.
  void setImageBaseUrl(std::string url) { imageBaseUrl_ = std::move(url); }

  // The QQ open platform's stand-in (service_qq.cpp): the one application it knows and where it is
  // served. REQUIRES: called before the service answers its first request.
  void setQQOpenPlatform(std::string appId, std::string baseUrl) {
    qqAppId_ = std::move(appId);
    qqBaseUrl_ = std::move(baseUrl);
  }
  // A reply of the QQ side: a page, a redirect (status 302 with `location`) or JSON.
  struct WebReply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::string location;
  };
  // GET authorize: the authorisation page for a request of the known application (a 400 page for any
  // other request, which is never redirected).
  WebReply qqAuthorizePage(const Form& request, const std::string& error = {});
  // POST authorize: the user's decision; a redirect to the application's callback with a code (or
  // "error=access_denied"), or the page again with the error.
  WebReply qqAuthorize(const Form& form);
  // POST token: a code and its verifier for an access token and the open id.
  WebReply qqToken(const Form& form);
  // POST user/get_user_info: the profile of a token's account ("ret" 0), else "ret" 100016.
  WebReply qqUserInfo(const Form& form);

  bool knowsPath(std::string_view path) const;
  // REQUIRES: knowsPath(path).
  std::string answer(std::string_view path, const Form& form);
  // The envelope of a refusal, for callers outside the handlers (oversized requests).
  static std::string refusalText(int code, std::string_view message);

  // The object store's side of the database. A token is honoured while the session that obtained
  // it lasts and its lifetime has not passed.
  std::optional<int64_t> uploadTokenOwner(std::string_view token);
  // Records the key for the user; false when another user's object holds the key already.
  bool claimObject(const std::string& key, int64_t userId, std::size_t size);

  // Inspection for tests (see DevServer).
  std::optional<std::string> userIdForEmail(const std::string& email);
  std::optional<std::string> userIdForOpenId(const std::string& openId);
  std::string educationPhase(const std::string& userId);
  int setCount(const std::string& userId);
  int noteCount(const std::string& userId);
  std::vector<StoredSet> sets(const std::string& userId);
  std::vector<StoredNote> notes(const std::string& userId);
  std::optional<StoredNote> note(const std::string& memoId);
  int reviewLogCount(const std::string& userId);
  std::vector<StoredFeedback> feedback();
  std::vector<std::string> passwordResetRequests();

 private:
  std::string imageBaseUrl_;
  std::string qqAppId_ = "101474621";
  std::string qqBaseUrl_;
  std::string qqRequestError(const Form& request) const;
  // The open id of a live access token. REQUIRES: the lock is held.
  std::optional<std::string> qqTokenOpenId(const std::string& token);
  struct Call {
    FormReader form;
    std::unique_lock<std::mutex>& lock;  // the service-wide lock, held while a handler runs
    int64_t userId = 0;                  // 0 on paths without a session
  };
  // Runs `work` with the service-wide lock released and gives its result; the lock is held
  // again when it returns or throws. REQUIRES: `work` reads and writes no state of the service.
  template <typename Work>
  static auto unlocked(const Call& call, Work&& work) {
    call.lock.unlock();
    struct Relock {
      std::unique_lock<std::mutex>& lock;
      ~Relock() { lock.lock(); }
    } relock{call.lock};
    return work();
  }
  using Handler = nlohmann::json (Service::*)(const Call&);
  struct Route {
    std::string_view path;
    bool needsSession;
    Handler handler;
  };
  static const Route* findRoute(std::string_view path);

  void createSchema();
  int64_t now() const { return clock_ ? clock_() : nowSeconds(); }
  // The user of a live session; refuses a missing, unknown, superseded or idle one. A use moves
  // the session's idle time on.
  int64_t sessionUser(const FormReader& form);
  // Ends the user's sessions (and revokes the upload tokens they obtained) and starts a new one.
  std::string startSession(int64_t userId);
  nlohmann::json accountReply(int64_t userId, const std::string& sessionId);
  // The row id of the user's live or discarded note with this server id; refuses another
  // user's note and an unknown id alike.
  struct OwnedNote {
    int64_t row;
    bool discarded;
  };
  OwnedNote ownedNote(int64_t userId, const std::string& memoId);
  OwnedNote liveOwnedNote(int64_t userId, const std::string& memoId);

  // Accounts (service_accounts.cpp).
  nlohmann::json registerUser(const Call& call);
  nlohmann::json login(const Call& call);
  nlohmann::json oauthLogin(const Call& call);
  nlohmann::json forgetPassword(const Call& call);
  nlohmann::json recordFeedback(const Call& call);
  nlohmann::json issueUploadToken(const Call& call);

  // Sets and notes (service_memos.cpp).
  nlohmann::json allSets(const Call& call);
  nlohmann::json saveSet(const Call& call);
  nlohmann::json discardSet(const Call& call);
  nlohmann::json allMemos(const Call& call);
  nlohmann::json addMemo(const Call& call);
  nlohmann::json modifyMemo(const Call& call);
  nlohmann::json updateAllFields(const Call& call);
  nlohmann::json discardMemo(const Call& call);
  nlohmann::json changeReviewStatus(const Call& call);
  nlohmann::json updateReview(const Call& call);
  nlohmann::json logReviews(const Call& call);

  // Knowledge library (service_library.cpp).
  nlohmann::json subjectList(const Call& call);
  nlohmann::json tagList(const Call& call);
  nlohmann::json wikiList(const Call& call);

  std::mutex mutex_;
  sql::Database db_;
  int passwordIterations_;
  std::string educationPhase_;
  std::chrono::seconds uploadTokenLifetime_;
  std::chrono::seconds sessionIdleLifetime_;
  std::function<int64_t()> clock_;
};

}  // namespace devserver
