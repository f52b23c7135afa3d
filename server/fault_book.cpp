/*
 * Keeps the per-path queues of scripted faults, the gates that park held requests, and the
 * per-path request log, each behind its own mutex. A request takes its path's next fault with
 * take(), then blocks in hold() or delay() as that fault asks. Tests let it go with release() or
 * shutdown() and watch for it with waitUntilHeld(). One condition variable serves every wait, so
 * each change a waiter could care about notifies all of them, and each waiter rechecks its own
 * condition.
 */
#include "server/fault_book.h"

namespace devserver {

Fault Fault::replyCode(int code, std::string message) {
  Fault fault(Kind::ReplyCode);
  fault.code_ = code;
  fault.text_ = std::move(message);
  return fault;
}

Fault Fault::httpStatus(int status, std::string body, std::string contentType) {
  Fault fault(Kind::HttpStatus);
  fault.status_ = status;
  fault.text_ = std::move(body);
  fault.contentType_ = std::move(contentType);
  return fault;
}

Fault Fault::body(std::string body, std::string contentType) {
  Fault fault(Kind::Body);
  fault.text_ = std::move(body);
  fault.contentType_ = std::move(contentType);
  return fault;
}

Fault Fault::hold() { return Fault(Kind::Hold); }

Fault Fault::delay(std::chrono::milliseconds duration) {
  Fault fault(Kind::Delay);
  fault.duration_ = duration;
  return fault;
}

Fault Fault::dropReply() { return Fault(Kind::DropReply); }

Fault Fault::times(int count) const {
  Fault copy = *this;
  copy.count_ = count;
  return copy;
}

void FaultBook::script(const std::string& path, const Fault& fault) {
  // Rejected before locking: a count of 0, or a negative count other than kAlways, would never
  // apply, so nothing is queued.
  if (fault.count() <= 0 && fault.count() != Fault::kAlways) return;
  std::lock_guard lock(mutex_);
  faults_[path].push_back(fault);
}

void FaultBook::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultBook::take(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(path);
  if (it == faults_.end() || it->second.empty()) return std::nullopt;
  Fault& front = it->second.front();
  // The copy keeps the count as it was when taken; only the stored fault is counted down. For
  // example, a times(2) fault becomes times(1) and is then popped, so the next scripted fault
  // applies to the following request. A kAlways fault is never popped, so faults scripted after it
  // on the path wait until clear().
  Fault taken = front;
  if (front.count() != Fault::kAlways) {
    front = front.times(front.count() - 1);
    if (front.count() == 0) it->second.pop_front();
  }
  return taken;
}

void FaultBook::hold(const std::string& path) {
  std::unique_lock lock(mutex_);
  // References into a std::map stay valid across insertions, so `gate` is still right after the
  // wait below releases and retakes the lock.
  Gate& gate = gates_[path];
  ++gate.held;
  changed_.notify_all();
  changed_.wait(lock, [&] { return shutdown_ || gate.permits > 0; });
  // After shutdown a request may leave with no permit, so a permit is spent only if one is there.
  // Permits released before any hold let later holds pass at once.
  if (gate.permits > 0) --gate.permits;
  --gate.held;
  changed_.notify_all();
}

void FaultBook::delay(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, duration, [this] { return shutdown_; });
}

void FaultBook::release(const std::string& path, int count) {
  std::lock_guard lock(mutex_);
  gates_[path].permits += count;
  changed_.notify_all();
}

int FaultBook::heldCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = gates_.find(path);
  return it == gates_.end() ? 0 : it->second.held;
}

bool FaultBook::waitUntilHeld(const std::string& path, int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    auto it = gates_.find(path);
    return it != gates_.end() && it->second.held >= count;
  });
}

void FaultBook::shutdown() {
  std::lock_guard lock(mutex_);
  shutdown_ = true;
  changed_.notify_all();
}

void RequestLog::record(const std::string& path, Form form) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[path];
  ++entry.count;
  entry.recent.push_back(std::move(form));
  if (entry.recent.size() > kKeptPerPath) entry.recent.pop_front();
}

void RequestLog::recordAnswered(const std::string& path) {
  std::lock_guard lock(mutex_);
  ++entries_[path].answered;
}

int RequestLog::answeredCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(path);
  return it == entries_.end() ? 0 : it->second.answered;
}

std::vector<Form> RequestLog::received(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return {};
  return {it->second.recent.begin(), it->second.recent.end()};
}

int RequestLog::count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(path);
  return it == entries_.end() ? 0 : it->second.count;
}

}  // namespace devserver
