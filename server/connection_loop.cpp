/*
 * Implements ConnectionLoop. One poll thread owns every Connection in connections_ and moves it
 * through Receiving, Working, Sending and sometimes Lingering. Worker threads only run the handler
 * on a queued Connection. Connections cross threads as pointers through adopted_, jobs_ and
 * answered_ under mutex_, and each hand-over writes a byte to the wake pipe so that poll returns.
 * While a Connection is Working, poll and the timeouts skip it, so its worker is its only user
 * until it appears in answered_. Shutdown stops the workers first, then lets the loop send the
 * remaining replies and return once connections_ is empty.
 */
#include "server/connection_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace devserver {

namespace {

// The check runs after each read, so an unfinished head can grow by up to one kReadChunk past this
// limit before it is refused with 431.
constexpr std::size_t kMaxHeadBytes = 64u << 10;
constexpr std::size_t kReadChunk = 64u << 10;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// What a dropped reply sends: a head promising a body that never comes.
constexpr std::string_view kDroppedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n";

// Gives reason phrases only for the statuses refuse is called with; any other status gets "Error".
const char* reasonOf(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Trims only spaces and tabs, the whitespace HTTP allows around a header value.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// FileBody cannot be copied, so each descriptor is closed by exactly one destructor.
FileBody::~FileBody() { ::close(fd); }

struct ConnectionLoop::Connection {
  enum class State { Receiving, Working, Sending, Lingering };

  int fd = -1;
  State state = State::Receiving;
  // Holds the arrival deadline while Receiving; startSending and the lingering step replace it
  // with a send deadline.
  Clock::time_point deadline;
  std::size_t headEnd = 0;  // 0 until the head's blank line has arrived; then the body's offset
  std::size_t bodyLength = 0;
  Exchange exchange;        // request (while Receiving) and reply (from Working on)
  // Counts bytes of `exchange.reply` already written; bytes of the file body are tracked in
  // FileBody itself.
  std::size_t sent = 0;
  bool lingerAfter = false;  // refused before the whole request was read: read it away, then close
};

ConnectionLoop::ConnectionLoop(Limits limits, int workers, Handler handler, RefusalBody refusalBody)
    : limits_(limits), handler_(std::move(handler)), refusalBody_(std::move(refusalBody)) {
  // The pipe is non-blocking, so a wake write never blocks when the pipe is full and the drain
  // loop in run ends on EAGAIN.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("devserver: no pipe");
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
  thread_ = std::thread([this] { run(); });
}

ConnectionLoop::~ConnectionLoop() {
  shutdown();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void ConnectionLoop::adopt(int socket) {
  {
    std::lock_guard lock(mutex_);
    // Once stopping_ is set the socket is closed instead of queued. stopping_ and adopted_ are
    // read together under the lock in takeInbox, so no connection arrives after the arrivals were
    // closed.
    if (!stopping_) {
      ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
      ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
      adopted_.push_back(socket);
      // -1 marks the socket as handed over, so the code below neither closes it nor skips the
      // wake.
      socket = -1;
    }
  }
  if (socket >= 0) {
    ::close(socket);
    return;
  }
  const char byte = 0;
  (void)!::write(wake_[1], &byte, 1);
}

void ConnectionLoop::shutdown() {
  std::call_once(shutdownOnce_, [this] {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // Wakes every idle worker so each one sees stopping_ and returns once jobs_ is empty.
    jobsChanged_.notify_all();
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    // workersDone_ is set only after every worker has joined, so no worker can push to answered_
    // after the loop decides to return.
    for (std::thread& worker : workers_) worker.join();
    {
      std::lock_guard lock(mutex_);
      workersDone_ = true;
    }
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
  });
}

void ConnectionLoop::work() {
  for (;;) {
    Connection* c = nullptr;
    {
      std::unique_lock lock(mutex_);
      jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Even after stopping, workers keep taking jobs until the queue is empty, so every request
      // that reached a worker gets its reply.
      if (jobs_.empty()) return;  // stopping, and every request taken is answered
      c = jobs_.front();
      jobs_.pop_front();
    }
    // Runs without the lock. The loop does not touch a Working connection, so the handler has the
    // exchange to itself.
    handler_(c->exchange);
    {
      std::lock_guard lock(mutex_);
      answered_.push_back(c);
    }
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
  }
}

void ConnectionLoop::run() {
  std::vector<pollfd> polled;
  std::vector<Connection*> byIndex;
  for (;;) {
    // Taking the inbox first lets new connections and finished replies join this round's poll set.
    takeInbox();
    bool workersDone = false;
    {
      std::lock_guard lock(mutex_);
      workersDone = workersDone_;
    }
    if (workersDone && connections_.empty()) return;

    // Entry 0 is always the wake pipe; byIndex runs in parallel with polled and maps each later
    // entry to its connection.
    polled.assign(1, pollfd{wake_[0], POLLIN, 0});
    byIndex.assign(1, nullptr);
    std::optional<Clock::time_point> nearest;
    for (auto& [fd, c] : connections_) {
      short events = 0;
      switch (c->state) {
        case Connection::State::Receiving:
        case Connection::State::Lingering: events = POLLIN; break;
        // A refused sender is also read while its reply goes out, so its leftover upload cannot
        // fill the buffers and stall the reply.
        case Connection::State::Sending: events = static_cast<short>(POLLOUT | (c->lingerAfter ? POLLIN : 0)); break;
        case Connection::State::Working: continue;
      }
      polled.push_back(pollfd{fd, events, 0});
      byIndex.push_back(c.get());
      if (!nearest || c->deadline < *nearest) nearest = c->deadline;
    }
    int timeout = -1;
    if (nearest) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*nearest - Clock::now()).count();
      // Waits until the nearest deadline, rounded up. A deadline 1.2 ms away gives 2, a past one
      // gives 0, none gives -1 (wait forever), and the wait is capped at 60 seconds.
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    // On EINTR every revents is still the 0 it was set to above, so this round handles nothing and
    // goes on to the deadline check.
    if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
      throw std::runtime_error("devserver: poll failed");
    }
    if (polled[0].revents != 0) {
      char drain[256];
      // Empties the pipe so that many wake bytes cause one wake-up, not a busy loop.
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    for (std::size_t i = 1; i < polled.size(); ++i) {
      Connection& c = *byIndex[i];
      const short revents = polled[i].revents;
      if (revents == 0) continue;
      switch (c.state) {
        case Connection::State::Receiving: receive(c); break;
        case Connection::State::Sending:
          if (c.lingerAfter && (revents & POLLIN)) linger(c);
          // linger may already have closed and erased this connection, so the map is checked
          // before c is used again.
          if (connections_.count(polled[i].fd) && (revents & (POLLOUT | POLLERR | POLLHUP))) send(c);
          break;
        case Connection::State::Lingering: linger(c); break;
        case Connection::State::Working: break;
      }
    }
    const auto now = Clock::now();
    std::vector<Connection*> expired;
    for (auto& [fd, c] : connections_) {
      // Expired connections are collected first because expire erases from connections_, which
      // would break this iteration.
      if (c->state != Connection::State::Working && c->deadline <= now) expired.push_back(c.get());
    }
    for (Connection* c : expired) expire(*c);
  }
}

// New connections, finished replies, and at shutdown the end of every request still arriving.
void ConnectionLoop::takeInbox() {
  std::vector<int> adopted;
  std::vector<Connection*> answered;
  bool stopping = false;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock keeps the critical section short; sockets and replies are handled
    // after it is released.
    adopted.swap(adopted_);
    answered.swap(answered_);
    stopping = stopping_;
  }
  const auto now = Clock::now();
  for (int fd : adopted) {
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->exchange.socket = fd;
    // The arrival deadline is set once, at adoption; later reads never extend it.
    c->deadline = now + limits_.arrivalTimeout;
    connections_[fd] = std::move(c);
  }
  for (Connection* c : answered) {
    // A dropped reply sends a fixed head and discards any file body, so the body it promises never
    // follows.
    std::string reply = c->exchange.dropReply ? std::string(kDroppedHead) : std::move(c->exchange.reply);
    if (c->exchange.dropReply) c->exchange.fileBody.reset();
    // A worker's reply comes after the whole request was read, so nothing remains to be drained
    // before closing.
    startSending(*c, std::move(reply), false);
  }
  // Runs only once, on the first pass after shutdown began; connections still receiving or
  // draining are closed instead of answered.
  if (stopping && !closedArrivals_) {
    closedArrivals_ = true;
    std::vector<Connection*> arriving;
    for (auto& [fd, c] : connections_) {
      if (c->state == Connection::State::Receiving || c->state == Connection::State::Lingering) {
        arriving.push_back(c.get());
      }
    }
    for (Connection* c : arriving) close(*c);
  }
}

void ConnectionLoop::receive(Connection& c) {
  std::string& in = c.exchange.request;
  const std::size_t before = in.size();
  // Grows the buffer by one chunk for recv, then trims it back to the bytes actually read.
  in.resize(before + kReadChunk);
  const ssize_t n = ::recv(c.fd, in.data() + before, kReadChunk, 0);
  in.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  // Zero means the peer closed. Other errors close too. EAGAIN and EINTR just wait for the next
  // poll.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return close(c);
  if (n > 0) inspect(c);
}

void ConnectionLoop::inspect(Connection& c) {
  std::string& in = c.exchange.request;
  if (c.headEnd == 0) {
    const std::size_t blank = in.find("\r\n\r\n");
    if (blank == std::string::npos) {
      // No blank line yet; a head that has grown past kMaxHeadBytes is refused with 431.
      if (in.size() > kMaxHeadBytes) refuse(c, 431);
      return;
    }
    c.headEnd = blank + 4;
    // parseHead rewrites the request and headEnd, or has already refused or closed the connection.
    if (!parseHead(c)) return;
  }
  // Still waiting for the rest of the body.
  if (in.size() < c.headEnd + c.bodyLength) return;
  in.resize(c.headEnd + c.bodyLength);  // one request per connection: anything after it is not read
  c.state = Connection::State::Working;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(&c);
  }
  // One job means one worker is enough to wake.
  jobsChanged_.notify_one();
}

// Reads the body's length from the head and leaves out the headers answered here. False when the
// request was refused.
bool ConnectionLoop::parseHead(Connection& c) {
  std::string& in = c.exchange.request;
  std::string head;
  head.reserve(c.headEnd);
  std::optional<std::size_t> length;
  bool expectsContinue = false;
  std::size_t lineStart = 0;
  for (bool first = true;; first = false) {
    // The loop always ends at the empty line, because inspect found "\r\n\r\n" before calling
    // this. The first line, the request line, is copied through as it is.
    const std::size_t lineEnd = in.find("\r\n", lineStart);
    const std::string_view line(in.data() + lineStart, lineEnd - lineStart);
    const std::size_t next = lineEnd + 2;
    if (line.empty()) break;
    lineStart = next;
    const std::size_t colon = line.find(':');
    // Lines without a colon are copied through unparsed.
    if (first || colon == std::string_view::npos) {
      head.append(line).append("\r\n");
      continue;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    // Chunked bodies are refused with 411, so a body's length always comes from Content-Length.
    if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      refuse(c, 411);
      return false;
    }
    if (equalsIgnoringCase(name, "Content-Length")) {
      std::size_t parsed = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      // Repeated Content-Length headers are accepted only when their values are equal. "12abc",
      // "-5" or an empty value give 400; a number too large for size_t, such as twenty nines,
      // gives 413.
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || (length && *length != parsed)) {
        refuse(c, ec == std::errc::result_out_of_range ? 413 : 400);
        return false;
      }
      length = parsed;
    } else if (equalsIgnoringCase(name, "Expect") && equalsIgnoringCase(value, "100-continue")) {
      expectsContinue = true;
      continue;
    } else if (equalsIgnoringCase(name, "Range") && value.find(',') != std::string_view::npos) {
      continue;
    } else if (equalsIgnoringCase(name, "Accept-Encoding")) {
      std::string& codings = c.exchange.acceptEncoding;
      // Repeated Accept-Encoding headers are joined: "gzip" then "br" become "gzip, br".
      codings.append(codings.empty() ? "" : ", ").append(value);
      continue;
    }
    head.append(line).append("\r\n");
  }
  head.append("\r\n");
  c.bodyLength = length.value_or(0);
  // The limit is checked before the body is read, so an oversized body is never gathered.
  if (c.bodyLength > limits_.maxBodyBytes) {
    refuse(c, 413);
    return false;
  }
  // Puts the filtered head in place of the original; body bytes already read stay after it, and
  // headEnd moves so that it points at them.
  in.replace(0, c.headEnd, head);
  c.headEnd = head.size();
  // The interim 100 reply is sent only when the body has not fully arrived yet.
  if (expectsContinue && in.size() < c.headEnd + c.bodyLength) {
    // The socket's buffer is empty before the reply, so the few bytes go out at once.
    if (::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kContinue.size())) {
      // A partial write of the 100 reply closes the connection rather than send the rest later.
      close(c);
      return false;
    }
  }
  return true;
}

void ConnectionLoop::refuse(Connection& c, int status) {
  const std::string body = refusalBody_(status);
  // Refusals always carry "Connection: close"; lingerAfter is true because the rest of the request
  // may still be arriving.
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body;
  startSending(c, std::move(reply), true);
}

void ConnectionLoop::startSending(Connection& c, std::string reply, bool lingerAfter) {
  c.exchange.reply = std::move(reply);
  c.exchange.request.clear();
  // The request is freed before sending, so a connection holds only its reply while the client
  // reads it.
  c.exchange.request.shrink_to_fit();
  c.sent = 0;
  c.lingerAfter = lingerAfter;
  c.state = Connection::State::Sending;
  c.deadline = Clock::now() + limits_.sendTimeout;
  // Sends at once, so a reply that fits the socket buffer is finished without waiting for poll.
  send(c);
}

void ConnectionLoop::send(Connection& c) {
  const std::string& out = c.exchange.reply;
  while (c.sent < out.size()) {
    const ssize_t n = ::send(c.fd, out.data() + c.sent, out.size() - c.sent, MSG_NOSIGNAL);
    // Socket buffer full: poll resumes this with POLLOUT, and `sent` keeps the position.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return close(c);
    c.sent += static_cast<std::size_t>(n);
  }
  for (FileBody* file = c.exchange.fileBody.get(); file && file->length > 0;) {
    // From the file straight into the socket, as much as its buffer takes.
    off_t offset = static_cast<off_t>(file->offset);
    // sendfile advances the local offset copy; the FileBody fields are advanced by n below, which
    // keeps them right across partial writes.
    const ssize_t n = ::sendfile(c.fd, file->fd, &offset, file->length);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return close(c);  // an error, or the file ended early
    file->offset += static_cast<std::size_t>(n);
    file->length -= static_cast<std::size_t>(n);
  }
  if (c.exchange.dropReply) {
    ::shutdown(c.fd, SHUT_RDWR);
    return close(c);
  }
  // During shutdown the loop does not wait for refused clients to finish sending.
  if (!c.lingerAfter || closedArrivals_) return close(c);
  // The client may still be sending what was refused; closing now would reset the connection and
  // could lose the reply. Stop writing, read the rest away, and close when the client does.
  ::shutdown(c.fd, SHUT_WR);
  c.state = Connection::State::Lingering;
  c.deadline = Clock::now() + limits_.sendTimeout;
}

// Reads and discards until the socket runs dry, then waits for poll. End of input while still
// Sending stops reading but keeps the reply going; end of input while Lingering, or any error,
// closes.
void ConnectionLoop::linger(Connection& c) {
  char scratch[16384];
  for (;;) {
    const ssize_t n = ::recv(c.fd, scratch, sizeof scratch, 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n == 0 && c.state == Connection::State::Sending) {
      c.lingerAfter = false;  // the client has sent everything and still reads the reply
      return;
    }
    return close(c);
  }
}

void ConnectionLoop::expire(Connection& c) {
  // A request that is still arriving gets a 408 reply with a fresh send deadline; a connection in
  // any other state is closed.
  if (c.state == Connection::State::Receiving) return refuse(c, 408);
  close(c);
}

void ConnectionLoop::close(Connection& c) {
  const int fd = c.fd;
  ::close(fd);
  // Erasing destroys the Connection and its exchange; the FileBody's descriptor closes when the
  // last shared_ptr to it goes away.
  connections_.erase(fd);
}

}  // namespace devserver
