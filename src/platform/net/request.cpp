/*
 * Keeps the base URL override under a mutex and the timeout in an atomic, so both can be set from
 * any thread. start() builds a call from the request's path and fields with the current timeout
 * and reply limit, and sends it on one shared transport. Its completion stores status, reason and
 * body on the request before running exactly one block, with failureOf deciding which.
 */
#include "platform/net/request.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <mutex>
#include <optional>

#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/net/transport.h"

namespace net {
namespace {

std::mutex& baseUrlMutex() {
  static std::mutex m;
  return m;
}

std::optional<std::string>& baseUrlOverride() {
  static std::optional<std::string> url;
  return url;
}

// Atomic so setRequestTimeout and start() may run on different threads without a lock.
std::atomic<std::chrono::milliseconds::rep>& timeoutMs() {
  static std::atomic<std::chrono::milliseconds::rep> ms{60'000};
  return ms;
}

Transport& requestTransport() {
  static Transport transport(kMaxRequestsInFlight);
  return transport;
}

std::string joinUrl(std::string base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.append(path);
}

bool isJsonContentType(std::string_view contentType) {
  // Parameters after ";" are ignored, spaces trimmed and case folded: " Application/JSON;
  // charset=utf-8" matches.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.remove_suffix(1);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front()))) type.remove_prefix(1);
  constexpr std::string_view kJson = "application/json";
  if (type.size() != kJson.size()) return false;
  for (size_t i = 0; i < type.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(type[i])) != kJson[i]) return false;
  }
  return true;
}

// Empty when the reply is a success of the layer.
std::string failureOf(const HttpResponse& response) {
  // Checked in order: transport error, then status, then content type, so a 204 with "text/plain"
  // fails on its type.
  if (!response.arrived()) return response.transportError;
  if (response.status < 200 || response.status > 299) return "HTTP " + std::to_string(response.status);
  if (!isJsonContentType(response.contentType)) return "content type " + response.contentType;
  return {};
}

void appendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    // Unreserved bytes stay as written.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High nibble first: "&" (0x26) becomes "%26".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
}

}  // namespace

std::string apiEndpoint() { return foundation::setting("API_BASE_URL", "http://127.0.0.1:8700/api"); }

void setBaseUrl(std::string url) {
  std::lock_guard lock(baseUrlMutex());
  baseUrlOverride() = std::move(url);
}

std::string baseUrl() {
  {
    std::lock_guard lock(baseUrlMutex());
    // The lock covers only the override; apiEndpoint() is read outside it.
    if (baseUrlOverride()) return *baseUrlOverride();
  }
  return apiEndpoint();
}

std::string imageBaseUrl() {
  std::string url = foundation::setting("IMAGE_BASE_URL", "http://127.0.0.1:8700/images/");
  // A missing final slash is added; an empty setting gives "/".
  if (url.empty() || url.back() != '/') url.push_back('/');
  return url;
}

void setRequestTimeout(std::chrono::milliseconds timeout) { timeoutMs() = timeout.count(); }

std::chrono::milliseconds requestTimeout() { return std::chrono::milliseconds(timeoutMs().load()); }

std::size_t maxReplyBytes() {
  const std::string text = foundation::setting("MAX_REPLY_BYTES", "");
  std::size_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // Text with trailing junk such as "12abc", a negative or a zero number all fall back to the
  // default.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || bytes == 0) {
    return kDefaultMaxReplyBytes;
  }
  return bytes;
}

int requestsInFlight() { return requestTransport().inFlightCount(); }

int requestsWaiting() { return requestTransport().waitingCount(); }

std::string urlEncodeForm(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body.push_back('&');
    appendEncoded(body, name);
    body.push_back('=');
    appendEncoded(body, value);
  }
  return body;
}

void Request::start(Block success, Block failure) {
  // Captured in the completion, this keeps the request alive until a block has run.
  std::shared_ptr<Request> self = shared_from_this();
  // Copied for the failure log.
  std::string requestPath = path();
  HttpCall call;
  call.url = joinUrl(baseUrl(), requestPath);
  call.formBody = urlEncodeForm(formFields());
  call.timeout = requestTimeout();
  call.maxBodyBytes = maxReplyBytes();
  requestTransport().send(std::move(call), [self, requestPath, success = std::move(success),
                                            failure = std::move(failure)](HttpResponse response) {
    self->statusCode_ = response.status;
    self->failureReason_ = failureOf(response);
    self->responseString_ = std::move(response.body);
    if (self->failureReason_.empty()) {
      if (success) success(*self);
      return;
    }
    // Logs the path and reason only, never field values.
    foundation::debugLogf("request %s failed: %s", requestPath.c_str(), self->failureReason_.c_str());
    if (failure) failure(*self);
  });
}

}  // namespace net
