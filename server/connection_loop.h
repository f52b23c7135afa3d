// The socket side of the development service: one thread reads every request whole and writes every
// reply with poll(), and a fixed pool of workers runs the handlers, on complete requests only.
//
// A client that sends slowly, or stops sending, therefore costs a buffer and a poll entry, never a
// worker: it cannot starve the other clients. A request must arrive whole within `arrivalTimeout`
// of its connection (counted once, not per read, so a byte now and then does not keep it alive) or
// it gets 408; a reply must be taken within `sendTimeout`. Bodies need a Content-Length (411
// otherwise) of at most `maxBodyBytes` (413 otherwise, without reading it into memory). One
// request per connection; the connection closes after its reply.
//
// What a connection holds unsent is its reply as the worker made it (a file body stays in its file
// and is sent from it as the client takes it) and at most kSendBufferBytes in the kernel's buffer.
//
// Before a request reaches a worker, a "Range" header naming several ranges is left out (the
// request is then served whole, never as a body built of many ranges), an
// "Expect: 100-continue" is answered here and left out, and "Accept-Encoding" moves from the
// request to the exchange: the service compresses replies itself, only where it pays (the HTTP
// library would compress every JSON or text reply, whatever its size, with any coding named).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devserver {

// A reply body read from a file as the client takes it: `length` bytes from `offset`. Owns the descriptor.
struct FileBody {
  FileBody(int fd, std::size_t offset, std::size_t length) : fd(fd), offset(offset), length(length) {}
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;
  const int fd;
  std::size_t offset;
  std::size_t length;
};

// One request as received and its reply as the worker wrote it.
struct Exchange {
  int socket = -1;
  std::string request;  // the head and the body
  std::string acceptEncoding;  // the request's Accept-Encoding, empty when none
  std::string reply;    // the whole HTTP reply, or its head when the body is `fileBody`
  // Set: the reply's body, sent from the file after `reply` (files are never read into memory).
  std::shared_ptr<FileBody> fileBody;
  // End the connection after a head that promises a body: the client sees a transport failure.
  bool dropReply = false;
};

class ConnectionLoop {
 public:
  // The socket send buffer of every connection: what a client that stops reading leaves in the kernel.
  static constexpr int kSendBufferBytes = 256 * 1024;

  struct Limits {
    std::size_t maxBodyBytes = 32u << 20;
    std::chrono::milliseconds arrivalTimeout{30'000};
    std::chrono::milliseconds sendTimeout{30'000};
  };
  // Runs on a worker with a complete request and fills the exchange's reply.
  using Handler = std::function<void(Exchange&)>;
  // The JSON body of a refusal made by the loop itself (statuses 400, 408, 411, 413, 431).
  using RefusalBody = std::function<std::string(int status)>;

  ConnectionLoop(Limits limits, int workers, Handler handler, RefusalBody refusalBody);
  ~ConnectionLoop();  // shutdown()
  ConnectionLoop(const ConnectionLoop&) = delete;
  ConnectionLoop& operator=(const ConnectionLoop&) = delete;

  // Takes an accepted connection (closes it after shutdown()). Thread-safe.
  void adopt(int socket);
  // Closes the connections whose request has not arrived, lets the workers finish the requests
  // they have, sends those replies (each within sendTimeout) and stops. Idempotent.
  void shutdown();

 private:
  struct Connection;
  using Clock = std::chrono::steady_clock;

  void run();
  void takeInbox();
  void receive(Connection& c);
  void inspect(Connection& c);
  bool parseHead(Connection& c);
  void send(Connection& c);
  void linger(Connection& c);
  void refuse(Connection& c, int status);
  void startSending(Connection& c, std::string reply, bool lingerAfter);
  void expire(Connection& c);
  void close(Connection& c);
  void work();

  const Limits limits_;
  const Handler handler_;
  const RefusalBody refusalBody_;
  int wake_[2] = {-1, -1};  // a pipe: written to wake the loop

  std::mutex mutex_;
  std::condition_variable jobsChanged_;
  // Guarded by mutex_.
  std::vector<int> adopted_;
  std::vector<Connection*> answered_;  // replies the workers finished
  std::deque<Connection*> jobs_;
  bool stopping_ = false;
  bool workersDone_ = false;

  // The loop thread's own.
  std::map<int, std::unique_ptr<Connection>> connections_;
  bool closedArrivals_ = false;

  std::vector<std::thread> workers_;
  std::thread thread_;
  std::once_flag shutdownOnce_;
};

}  // namespace devserver
