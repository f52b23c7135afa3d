// Named notifications delivered synchronously on the posting thread.
//
// An observer stays registered while its token is alive; dropping the token unregisters it, also from
// inside its own callback. Observers registered during a post do not receive that post.
// Dropping a token does not wait for a delivery already running on another thread: an observer that
// other threads post to must not capture what its owner destroys with the token. Posting and adding
// observers are thread-safe. A centre other than defaultCenter() must outlive its tokens.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

struct Notification {
  std::string name;
  std::any object;  // empty when posted without one
};

using ObserverToken = std::shared_ptr<void>;

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  [[nodiscard]] ObserverToken addObserver(std::string name, Observer observer);
  void post(const std::string& name, std::any object = {});

 private:
  struct Entry {
    uint64_t id;
    std::string name;
    std::shared_ptr<Observer> observer;
  };
  void remove(uint64_t id);

  std::mutex mutex_;
  std::vector<Entry> entries_;
  uint64_t nextId_ = 1;
};

}  // namespace foundation
