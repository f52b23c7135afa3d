/*
 * Keeps observers as id-tagged entries under one mutex. A post snapshots the matching observers,
 * then calls each one outside the lock after confirming that its entry still exists. The returned
 * token's deleter removes the entry by id.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Observer observer) {
  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    // The observer sits in a shared_ptr so post() can call it outside the lock, even if its entry
    // is removed meanwhile.
    entries_.push_back(Entry{id, std::move(name), std::make_shared<Observer>(std::move(observer))});
  }
  // The token's deleter unregisters; it holds no pointer that outlives the (immortal) centre.
  return ObserverToken(reinterpret_cast<void*>(static_cast<uintptr_t>(id)), [this, id](void*) { remove(id); });
}

void NotificationCenter::remove(uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void NotificationCenter::post(const std::string& name, std::any object) {
  std::vector<std::pair<uint64_t, std::shared_ptr<Observer>>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (e.name == name) targets.emplace_back(e.id, e.observer);
    }
  }
  Notification note{name, std::move(object)};
  // The entry is re-checked before each call, so a token dropped by an earlier observer in this
  // post stops later delivery. Observers added during the post are absent from the snapshot.
  for (auto& [id, observer] : targets) {
    bool stillRegistered;
    {
      std::lock_guard lock(mutex_);
      stillRegistered = std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    }
    if (stillRegistered) (*observer)(note);
  }
}

}  // namespace foundation
