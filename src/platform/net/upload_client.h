// The cloud object-store upload client: puts bytes under a key with an upload token.
//
// Wire form: POST <upload URL> as multipart/form-data with the fields "token", "key" and "file" (the
// bytes); the store answers 200 (with a JSON body {"key": ...}) when it has stored the object, which
// is then served at imageBaseUrl() followed by the key. Uploads share the request layer's timeout,
// run at most kMaxRequestsInFlight at a time on a transport of their own, and hold
// foundation::PendingWork while in flight. A reply body longer than the request layer's maxReplyBytes()
// ends the put as if no reply arrived (status 0). The token is never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace net {

// The setting "UPLOAD_URL" (default http://127.0.0.1:8700/upload).
std::string uploadUrl();

class UploadClient {
 public:
  // The HTTP status of the store's reply; 200 means stored, 0 that no reply arrived.
  using Completion = std::function<void(int status)>;

  // Puts to uploadUrl() as the setting is at each put (the application's client: an endpoint set after
  // the client was made, such as an embedded service's, is the one used).
  UploadClient() = default;
  // Puts to `url`.
  explicit UploadClient(std::string url);

  // Thread-safe. `done` runs on the main run loop.
  void put(std::vector<std::uint8_t> bytes, std::string key, std::string token, Completion done) const;

 private:
  std::string url_;  // empty: uploadUrl()
};

}  // namespace net
