/*
 * Builds each put as a multipart POST and sends it on one transport that every UploadClient
 * shares, made on first use with kMaxRequestsInFlight slots. The completion passes on only the
 * reply's status, and logs the key and transport error when no reply arrived.
 */
#include "platform/net/upload_client.h"

#include <utility>

#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/net/request.h"
#include "platform/net/transport.h"

namespace net {
namespace {

Transport& uploadTransport() {
  static Transport transport(kMaxRequestsInFlight);
  return transport;
}

}  // namespace

std::string uploadUrl() { return foundation::setting("UPLOAD_URL", "http://127.0.0.1:8700/upload"); }

UploadClient::UploadClient(std::string url) : url_(std::move(url)) {}

void UploadClient::put(std::vector<std::uint8_t> bytes, std::string key, std::string token,
                       Completion done) const {
  HttpCall call;
  call.url = url_.empty() ? uploadUrl() : url_;
  call.timeout = requestTimeout();
  call.maxBodyBytes = maxReplyBytes();
  // The key is copied, not moved, because it is also the file part's name and the text logged on
  // failure.
  call.parts = {
      {"token", std::move(token), ""},
      {"key", key, ""},
      {"file", std::string(bytes.begin(), bytes.end()), key},
  };
  uploadTransport().send(std::move(call), [key, done = std::move(done)](HttpResponse response) {
    if (!response.arrived()) {
      foundation::debugLogf("upload of %s failed: %s", key.c_str(), response.transportError.c_str());
    }
    if (done) done(response.status);
  });
}

}  // namespace net
