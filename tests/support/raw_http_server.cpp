/*
 * A loopback HTTP server on its own thread. The constructor binds a port the kernel chooses and
 * starts serve. serve waits on the listener and a stop pipe and answers one connection at a time.
 * answer reads the request, copies the reply for its path under the mutex, and writes the head and
 * then the body as given, whole or in chunks. The destructor writes to the stop pipe and joins the
 * thread before closing the descriptors.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace testsupport {
namespace {

// send may write only part of the bytes, so this loops. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE. A zero or failed send returns false.
bool sendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Every status other than 200 gets the reason phrase "Status".
std::string reasonOf(int status) { return status == 200 ? "OK" : "Status"; }

}  // namespace

RawHttpServer::RawHttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address was bound with port 0, so getsockname reads back the port the kernel picked.
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("RawHttpServer: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
  const char stop = 's';
  (void)!::write(stopPipe_[1], &stop, 1);
  // Joins before closing, so serve never polls or accepts on a closed descriptor.
  thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string RawHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RawHttpServer::setReply(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

namespace {

// Deflates what `next` hands over (an empty view: the end) into one gzip stream.
template <class Next>
std::string gzipStream(Next&& next) {
  z_stream stream{};
  // A windowBits of 15 + 16 makes deflate write a gzip header and trailer instead of a zlib
  // wrapper.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string output;
  char buffer[64 * 1024];
  int flush = Z_NO_FLUSH;
  do {
    const std::string_view input = next();
    flush = input.empty() ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    // Keeps deflating while the 64 KiB buffer comes back full, since more output may still be
    // pending.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      output.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return output;
}

}  // namespace

std::string RawHttpServer::gzip(std::string_view text) {
  return gzipStream([&text] {
    // Hands the text over in 1 MiB pieces: 2.5 MiB gives pieces of 1, 1 and 0.5 MiB, then an empty
    // view that finishes the stream.
    const std::string_view piece = text.substr(0, 1 << 20);
    text.remove_prefix(piece.size());
    return piece;
  });
}

std::string RawHttpServer::gzipOf(std::size_t size, char byte) {
  // Reuses one 1 MiB block: a size of 3 MiB yields three full pieces, then an empty view, so
  // memory stays at 1 MiB.
  const std::string block(1 << 20, byte);
  return gzipStream([&size, &block] {
    const std::string_view piece = std::string_view(block).substr(0, size);
    size -= piece.size();
    return piece;
  });
}

void RawHttpServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // A failed poll (for example one interrupted by a signal) is simply retried.
    if (::poll(fds, 2, -1) < 0) continue;
    // The stop pipe is checked before accepting, so stopping wins even with connections waiting.
    if (fds[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // A client that stops reading cannot hold the server past this.
    const timeval limit{10, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    answer(connection);
    ::close(connection);
  }
}

void RawHttpServer::answer(int connection) {
  // The request: its head, then as many body bytes as Content-Length says (ignored).
  std::string request;
  char buffer[16 * 1024];
  std::size_t headEnd = std::string::npos;
  // Reads until the blank line ending the head; a connection closed earlier gets no reply.
  while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  std::size_t bodyLength = 0;
  std::string head = request.substr(0, headEnd);
  // Lowercases only a copy of the head, so header names match in any case while the path keeps its
  // case.
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
    // 17 is the length of "\r\ncontent-length:"; stoul skips the spaces that follow.
    bodyLength = std::stoul(head.substr(at + 17));
  }
  // Body bytes already read past the 4-byte separator.
  std::size_t have = request.size() - headEnd - 4;
  while (have < bodyLength) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    have += static_cast<std::size_t>(got);
  }
  // The path lies between the first two spaces of the request line, query string included: "POST
  // /a?b=1 HTTP/1.1" gives "/a?b=1".
  const std::size_t pathStart = request.find(' ') + 1;
  const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);

  Reply reply;
  {
    std::lock_guard lock(mutex_);
    // Copies the Reply under the lock; the body is a shared_ptr, so a large body is not copied.
    if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
  }
  if (!reply.body) reply.body = std::make_shared<const std::string>(R"({"response_code":10000,"response_data":{}})");
  std::string replyHead = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) +
                          "\r\nContent-Type: " + reply.contentType + "\r\nConnection: close\r\n";
  if (!reply.contentEncoding.empty()) replyHead += "Content-Encoding: " + reply.contentEncoding + "\r\n";
  replyHead += reply.chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                             : "Content-Length: " + std::to_string(reply.body->size()) + "\r\n\r\n";
  if (!sendAll(connection, replyHead)) return;
  const std::string_view body = *reply.body;
  if (!reply.chunked) {
    sendAll(connection, body);
    return;
  }
  constexpr std::size_t kChunk = 64 * 1024;
  // Each chunk size is written in hex: 70000 bytes go out as "10000" (65536 bytes), then "1170"
  // (4464 bytes).
  for (std::size_t at = 0; at < body.size(); at += kChunk) {
    const std::string_view chunk = body.substr(at, kChunk);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    if (!sendAll(connection, size) || !sendAll(connection, chunk) || !sendAll(connection, "\r\n")) return;
  }
  // The zero-length chunk ends the body.
  sendAll(connection, "0\r\n\r\n");
}

}  // namespace testsupport
