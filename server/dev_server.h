// The development service: the application's whole REST API, upload tokens, the object-store
// upload endpoint and image serving, on 127.0.0.1, with its state in SQLite under a data folder.
//
// Tests start it in-process (port 0 picks a free port, an empty data folder makes a temporary one
// that the destructor removes), talk to it over real HTTP, script faults per path and read back
// what it received and what it holds. The program varnelo-devserver runs the same service.
//
// The data folder holds every account's notes and credentials: it and everything in it are
// readable by their owner only (a folder given that exists is made so too).
//
// URLs: the API at apiBaseUrl() + a path of the API ("/user/login", ...); uploads are POSTed as
// multipart/form-data ("token", "key", "file") to uploadUrl(); a stored object is served at
// imageBaseUrl() + its key. Fault and inspection paths are the API paths themselves, and
// kUploadPath / kImagePath for the object store.
//
// Thread safety: every member function may be called from any thread while the service runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/fault.h"

namespace devserver {

// The reply codes of the service (response_code).
enum ReplyCode : int {
  kOk = 10000,
  kBadRequest = 10001,         // a field is missing or malformed, or the request is too large
  kNotLoggedIn = 10002,        // no session, or a session the service does not know
  kSignedInElsewhere = 10003,  // the session was ended by a later login of the same account
  kNotFound = 10004,           // no such record of this user (also: another user's record)
  kAccountExists = 10005,
  kWrongCredentials = 10006,
  kServerError = 10009,
};

struct Options {
  std::filesystem::path dataFolder;  // empty: a fresh temporary folder, removed by the destructor
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::size_t maxFormBytes = 4u << 20;      // larger API requests are refused with kBadRequest
  std::size_t maxUploadBytes = 32u << 20;   // larger requests of any kind get HTTP 413
  // A request must arrive whole within this time of its connection (408 otherwise), and its reply
  // be taken within it. A slow client never holds a worker meanwhile.
  std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
  int passwordIterations = 100000;          // PBKDF2 rounds for newly stored passwords
  std::chrono::seconds uploadTokenLifetime = std::chrono::hours(24);  // then a token is refused
  // A session not used for this long is ended: its requests get kSignedInElsewhere.
  std::chrono::seconds sessionIdleLifetime = std::chrono::days(30);
  // The service's wall clock in epoch seconds (record time stamps, token and session lifetimes);
  // empty: the system clock. Called with the service's lock held, from any of its threads.
  std::function<int64_t()> clock;
  std::string educationPhase = "3";         // the phase of new accounts: "2", "3" or "4"
  // The one application the QQ side knows; its callback URLs start with "tencent" + this + "://".
  std::string qqAppId = "101474621";
};

// Form fields of one request as received (for the upload endpoint: its parts, the file's bytes
// included).
using Form = std::map<std::string, std::string>;

// Read-only views of the service's state, for tests.
struct StoredSet {
  std::string nativeSetId, setName, courseId, createTime;
  int64_t lastEditTime = 0;
  bool discarded = false;
};

struct StoredNote {
  std::string memoId, userId, nativeMemoId, nativeSetId, title, content, createTime, planUpdateTime, dueTime,
      allowReview;
  std::optional<std::string> img;
  int64_t reviewedTimes = 0, planReviewedTimes = 0, forgottenTimes = 0, lastEditTime = 0;
  bool discarded = false;
};

struct StoredFeedback {
  std::string userId, contact, content;
};

class DevServer {
 public:
  static constexpr const char* kUploadPath = "/upload";
  static constexpr const char* kImagePath = "/images";
  // The QQ open platform's stand-in: GET/POST <kQQPath>/authorize, POST /token, POST /user/get_user_info.
  static constexpr const char* kQQPath = "/qq";

  // Opens (or creates) the data folder and the database. Throws std::runtime_error when it cannot,
  // std::invalid_argument for an education phase other than "2", "3" or "4".
  explicit DevServer(Options options = {});
  ~DevServer();  // stop()
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds and starts serving on a thread of its own. Throws std::runtime_error when it cannot
  // bind or open its data folder. REQUIRES: not started yet.
  void start();
  // Lets every held or delayed request go, stops serving and joins the server thread. Idempotent.
  void stop();

  int port() const;
  std::string baseUrl() const;      // "http://127.0.0.1:<port>"
  std::string apiBaseUrl() const;   // baseUrl() + "/api"
  std::string uploadUrl() const;    // baseUrl() + kUploadPath
  std::string imageBaseUrl() const; // baseUrl() + kImagePath + "/", ends in "/"
  std::string qqOpenPlatformUrl() const;  // baseUrl() + kQQPath
  const std::filesystem::path& dataFolder() const;

  // Fault scripting (see Fault).
  void script(const std::string& path, const Fault& fault);
  void clearFaults();
  // Lets `count` requests held by Fault::hold() on the path go on, those waiting now first and
  // then later ones.
  void release(const std::string& path, int count = 1);
  int heldCount(const std::string& path) const;
  // Waits (at most `timeout`) until `count` requests of the path are held; false on timeout.
  bool waitUntilHeld(const std::string& path, int count, std::chrono::milliseconds timeout) const;

  // What a path received: the forms of its most recent requests (at most 64), oldest first, and
  // the number of requests since the start.
  std::vector<Form> received(const std::string& path) const;
  int receivedCount(const std::string& path) const;
  // The requests of a path the service has finished with: their change applied (or refused, or a
  // scripted fault answered instead), whether or not their reply reached the client.
  int answeredCount(const std::string& path) const;

  // The service's state.
  std::optional<std::string> userIdForEmail(const std::string& email) const;
  std::optional<std::string> userIdForOpenId(const std::string& openId) const;
  std::string educationPhase(const std::string& userId) const;
  int setCount(const std::string& userId) const;   // live sets
  int noteCount(const std::string& userId) const;  // live notes
  std::vector<StoredSet> sets(const std::string& userId) const;     // discarded ones included
  std::vector<StoredNote> notes(const std::string& userId) const;   // discarded ones included
  std::optional<StoredNote> note(const std::string& memoId) const;
  int reviewLogCount(const std::string& userId) const;
  std::vector<StoredFeedback> feedback() const;
  std::vector<std::string> passwordResetRequests() const;  // the addresses, oldest first
  std::optional<std::string> object(const std::string& key) const;  // the stored bytes

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
