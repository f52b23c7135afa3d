// A loopback HTTP server for tests of the request layer and the request classes: it listens on
// 127.0.0.1 with a port of its own choosing, records every request it receives and answers each path
// with a scripted reply. Replies can be held until the test releases them, so tests can observe
// requests in flight without sleeping.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class RecordingServer {
 public:
  using Fields = std::vector<std::pair<std::string, std::string>>;

  struct Received {
    std::string method;
    std::string path;
    std::string contentType;
    Fields fields;  // form or multipart fields, sorted by name (the wire order carries no meaning)
    std::string acceptEncoding;  // the Accept-Encoding header, empty when absent
  };

  struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body = R"({"response_code":10000,"response_data":{}})";
  };

  RecordingServer();
  ~RecordingServer();  // releases held replies, stops the server
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const;

  // The reply for `path` (the default Reply for paths not set).
  void setReply(const std::string& path, Reply reply);

  // While holding, each request waits in its handler until released (in arrival order).
  void holdReplies();
  void releaseOne();
  void releaseAll();  // and stops holding
  // Waits (real time, bounded by `limit`) until `count` requests are held. Returns whether they are.
  bool waitUntilHeld(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits (real time, bounded by `limit`) until `count` requests have arrived in all.
  bool waitUntilReceived(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

  std::vector<Received> received() const;
  // The largest number of requests the server had in its handlers at the same time.
  int maxConcurrent() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
