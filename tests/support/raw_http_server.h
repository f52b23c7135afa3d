// A loopback HTTP server that answers each path with bytes the test chose, sent as they are: a body
// already gzip-compressed (with "Content-Encoding: gzip"), a body without Content-Length (chunked), or a
// large body shared with the test rather than copied. For tests of what a client does with replies a
// regular server library would rewrite (compress again, frame its own way). Every request is read
// whole and answered; the connection is then closed.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace testsupport {

class RawHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string contentEncoding;  // sent as Content-Encoding when not empty; the body is sent as given
    bool chunked = false;         // true: no Content-Length, the body in chunks of 64 KiB
    std::shared_ptr<const std::string> body;
  };

  RawHttpServer();
  ~RawHttpServer();  // stops serving; replies being sent are cut off
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const;
  // The reply for `path`; a path without one gets {"response_code":10000,"response_data":{}}.
  void setReply(const std::string& path, Reply reply);

  // The gzip stream of `text`.
  static std::string gzip(std::string_view text);
  // A gzip stream of `size` repetitions of `byte`: a small body that inflates to `size` bytes.
  static std::string gzipOf(std::size_t size, char byte);

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::thread thread_;
};

}  // namespace testsupport
