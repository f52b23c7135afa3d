// The HTTP request layer: a request object states its path and its form fields; start() joins the
// path to the global base URL and POSTs the fields as a URL-encoded form.
//
// Contract of every request:
//   - at most kMaxRequestsInFlight requests are on the wire at once; later ones wait, in order;
//   - each times out after requestTimeout() (60 s unless changed);
//   - a reply body longer than maxReplyBytes() once inflated is a failure, found as its bytes arrive:
//     the rest is not read and nothing of it is kept;
//   - a reply counts as a success only with a 2xx status and a JSON content type ("application/json",
//     with or without parameters); a transport error, any other status or content type is a failure;
//   - exactly one of the two blocks runs, on the main run loop, with the request object, whose reply
//     (statusCode(), responseString()) it reads;
//   - a request in flight holds foundation::PendingWork, so RunLoop::runUntilIdle() waits for it.
// The layer logs paths and outcomes, never a field's value.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Form fields in the order the request declares them.
using FormFields = std::vector<std::pair<std::string, std::string>>;

inline constexpr int kMaxRequestsInFlight = 4;

// The API endpoint, the setting "API_BASE_URL" (default http://127.0.0.1:8700/api, the development
// service run on port 8700).
std::string apiEndpoint();
// The global base URL every path is appended to; apiEndpoint() until set. Thread-safe.
void setBaseUrl(std::string url);
std::string baseUrl();
// Where note images are served, the setting "IMAGE_BASE_URL" (default http://127.0.0.1:8700/images/);
// always ends in "/", so an image's address is imageBaseUrl() followed by its key.
std::string imageBaseUrl();

// The time after which a request (or an upload) fails; 60 s unless changed (tests shorten it).
void setRequestTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds requestTimeout();

// The longest reply body a request takes, counted after gzip inflation: the setting "MAX_REPLY_BYTES"
// (a decimal number of bytes; 256 MiB when absent, empty or not a positive number), read at each start().
inline constexpr std::size_t kDefaultMaxReplyBytes = std::size_t{256} << 20;
std::size_t maxReplyBytes();

// Diagnostics: requests on the wire and requests waiting for a slot.
int requestsInFlight();
int requestsWaiting();

// "a=1&b=x+y" with every byte outside [A-Za-z0-9-._~] percent-encoded (space as "+").
std::string urlEncodeForm(const FormFields& fields);

class Request : public std::enable_shared_from_this<Request> {
 public:
  using Block = std::function<void(Request&)>;

  Request() = default;
  virtual ~Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // The path appended to the base URL, for example "/memo/add_memo".
  virtual std::string path() const = 0;
  // The fields to send; built once per start(), on the thread that calls start().
  virtual FormFields formFields() const = 0;

  // REQUIRES: *this is owned by a std::shared_ptr (the layer keeps it alive until a block has run).
  // Thread-safe. Every request is a POST.
  void start(Block success, Block failure);

  // The latest reply; read them on the main thread, in the blocks or after.
  int statusCode() const { return statusCode_; }          // 0 when no HTTP reply arrived
  const std::string& responseString() const { return responseString_; }
  // Hands the latest reply text over and leaves the request's empty, so that a large reply is held
  // once by whoever reads it.
  std::string takeResponseString() { return std::exchange(responseString_, std::string()); }
  // Why the latest start failed ("timeout ...", "HTTP 500", "content type text/html"); empty on success.
  const std::string& failureReason() const { return failureReason_; }

 private:
  int statusCode_ = 0;
  std::string responseString_;
  std::string failureReason_;
};

}  // namespace net
