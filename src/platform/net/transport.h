// The HTTP engine under the request layer and the upload client: one network thread per transport
// runs its transfers through libcurl, at most `maxInFlight` at a time; later calls wait in order.
//
// Every completion runs on the main run loop. From send() until its completion has run, a call holds
// foundation::PendingWork, so RunLoop::runUntilIdle() waits for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {

// One part of a multipart/form-data body. A part with a file name is sent as a file.
struct MultipartPart {
  std::string name;
  std::string value;
  std::string fileName;  // empty: a plain field
};

enum class HttpMethod { Post, Get };

// A POST to `url` with either a URL-encoded form body or a multipart body, or a GET of `url`.
struct HttpCall {
  HttpMethod method = HttpMethod::Post;
  std::string url;
  std::string formBody;               // POST only; used when `parts` is empty
  std::vector<MultipartPart> parts;   // POST only; non-empty: multipart/form-data
  std::chrono::milliseconds timeout{60'000};
  // The longest reply body accepted, counted after gzip inflation; a longer one (announced or
  // received) ends the call with a transport error as soon as it is known, without reading the
  // rest. 0: no limit.
  std::size_t maxBodyBytes = 0;
  // Asked on the network thread once the reply's head has arrived (before any of its body is kept):
  // false ends the transfer at once, and the response is `refused`. Empty: every reply is taken.
  std::function<bool(int status, const std::string& contentType)> acceptReply;
};

struct HttpResponse {
  int status = 0;            // 0 when no HTTP reply arrived
  std::string contentType;   // as the server sent it, empty when absent
  std::string body;          // held once: never copied while it arrives (see transport.cpp)
  std::string transportError;  // libcurl's description; empty when a reply arrived
  bool refused = false;        // the call's acceptReply turned the reply down (status and type are set)

  bool arrived() const { return transportError.empty() && !refused; }
};

class Transport {
 public:
  using Completion = std::function<void(HttpResponse)>;

  // REQUIRES: maxInFlight >= 1.
  explicit Transport(int maxInFlight);
  // Stops the network thread; calls still waiting or in flight are dropped without completion.
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Thread-safe. Queues the call; `done` runs on the main run loop with the outcome.
  void send(HttpCall call, Completion done);

  // Thread-safe snapshots, for diagnostics and tests.
  int inFlightCount() const;
  int waitingCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
