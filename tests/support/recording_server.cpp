/*
 * Records every GET and POST a client sends to an httplib server on a background thread and
 * answers from a table of replies keyed by path. All shared data lives in State behind one mutex.
 * A condition variable wakes the waitUntil calls and any held handlers. After holdReplies, each
 * handler takes an arrival ticket and blocks. releaseOne frees tickets oldest first, and
 * releaseAll lets every handler go.
 */
#include "support/recording_server.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace testsupport {

struct RecordingServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, Reply> replies;
  std::vector<Received> received;
  bool holding = false;
  int held = 0;
  int releases = 0;      // releases granted to held handlers, taken in arrival order
  int nextTicket = 0;    // arrival order of held handlers
  int concurrent = 0;
  int maxConcurrent = 0;

  // Query or form parameters and uploaded file contents go into one list, sorted so comparisons do
  // not depend on the client's field order.
  static Received record(const httplib::Request& request) {
    Received r{request.method, request.path, request.get_header_value("Content-Type"), {},
               request.get_header_value("Accept-Encoding")};
    for (const auto& [name, value] : request.params) r.fields.emplace_back(name, value);
    for (const auto& [name, file] : request.files) r.fields.emplace_back(name, file.content);
    std::sort(r.fields.begin(), r.fields.end());
    return r;
  }

  void handle(const httplib::Request& request, httplib::Response& response) {
    Reply reply;
    {
      std::unique_lock lock(mutex);
      received.push_back(record(request));
      changed.notify_all();
      // concurrent counts handlers in flight; its peak is kept for maxConcurrent.
      maxConcurrent = std::max(maxConcurrent, ++concurrent);
      if (holding) {
        int ticket = nextTicket++;
        ++held;
        // Notifies so that waitUntilHeld sees the new held count.
        changed.notify_all();
        // releases is cumulative: ticket 0 runs once releases reaches 1, ticket 1 once it reaches
        // 2, and so on. Clearing holding frees all of them.
        changed.wait(lock, [&] { return !holding || releases > ticket; });
        --held;
      }
      // The reply is looked up after any hold, so a setReply made while a request waits still
      // applies. An unknown path gets a default Reply.
      auto it = replies.find(request.path);
      if (it != replies.end()) reply = it->second;
      --concurrent;
    }
    response.status = reply.status;
    // The response is filled in outside the lock.
    response.set_content(reply.body, reply.contentType.c_str());
  }
};

RecordingServer::RecordingServer() : state_(std::make_unique<State>()) {
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    state_->handle(request, response);
  };
  // One request per connection: a kept-alive connection would hold stop() for the keep-alive timeout.
  state_->server.set_keep_alive_max_count(1);
  state_->server.Post(".*", handler);
  state_->server.Get(".*", handler);
  // Binds a free loopback port chosen at run time and keeps its number for url.
  state_->port = state_->server.bind_to_any_port("127.0.0.1");
  state_->thread = std::thread([this] { state_->server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs; wait for it so the destructor cannot miss it.
  while (!state_->server.is_running()) std::this_thread::yield();
}

RecordingServer::~RecordingServer() {
  // Frees held handlers first; otherwise stop and join could wait on requests that never finish.
  releaseAll();
  state_->server.stop();
  state_->thread.join();
}

std::string RecordingServer::url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

void RecordingServer::setReply(const std::string& path, Reply reply) {
  std::lock_guard lock(state_->mutex);
  state_->replies[path] = std::move(reply);
}

void RecordingServer::holdReplies() {
  std::lock_guard lock(state_->mutex);
  state_->holding = true;
}

// The count rises under the lock and waiters are woken after it, so each waiting handler re-checks
// its own ticket.
void RecordingServer::releaseOne() {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->releases;
  }
  state_->changed.notify_all();
}

void RecordingServer::releaseAll() {
  {
    std::lock_guard lock(state_->mutex);
    state_->holding = false;
  }
  state_->changed.notify_all();
}

// Returns false if the limit passes before `count` handlers are held at once.
bool RecordingServer::waitUntilHeld(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->held >= count; });
}

// Counts every request received so far, including ones already answered.
bool RecordingServer::waitUntilReceived(int count, std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return static_cast<int>(state_->received.size()) >= count; });
}

// Returns a copy taken under the lock, so the caller can read it while handlers keep appending.
std::vector<RecordingServer::Received> RecordingServer::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

int RecordingServer::maxConcurrent() const {
  std::lock_guard lock(state_->mutex);
  return state_->maxConcurrent;
}

}  // namespace testsupport
