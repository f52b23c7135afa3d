// The faults scripted per path, the requests held by them, and what each path received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/dev_server.h"
#include "server/fault.h"

namespace devserver {

class FaultBook {
 public:
  void script(const std::string& path, const Fault& fault);
  void clear();
  // The fault for the next request of the path, counting it; none when no fault is scripted.
  std::optional<Fault> take(const std::string& path);

  // Blocks the calling request until a release of the path (or shutdown()) lets it go.
  void hold(const std::string& path);
  // Blocks the calling request for `duration`, or until shutdown() lets it go.
  void delay(std::chrono::milliseconds duration);
  void release(const std::string& path, int count);
  int heldCount(const std::string& path) const;
  bool waitUntilHeld(const std::string& path, int count, std::chrono::milliseconds timeout) const;
  // Lets every held or delayed request go, now and from now on.
  void shutdown();

 private:
  struct Gate {
    int held = 0;
    int permits = 0;
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::deque<Fault>> faults_;
  std::map<std::string, Gate> gates_;
  bool shutdown_ = false;
};

// The most recent forms received per path, the count of requests per path, and the count of those
// the service has finished with (its action run, or a fault answered in its place).
class RequestLog {
 public:
  static constexpr std::size_t kKeptPerPath = 64;

  void record(const std::string& path, Form form);
  void recordAnswered(const std::string& path);
  std::vector<Form> received(const std::string& path) const;
  int count(const std::string& path) const;
  int answeredCount(const std::string& path) const;

 private:
  struct Entry {
    std::deque<Form> recent;
    int count = 0;
    int answered = 0;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace devserver
