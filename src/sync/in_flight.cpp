/*
 * Counts holds per record, keyed by entity and row id, under one mutex; callbacks waiting on a
 * record sit in a multimap until the release that drops its count to zero.
 */
#include "sync/in_flight.h"

bool InFlightRegistry::claim(store::ObjectID id) {
  std::lock_guard lock(mutex_);
  // emplace fails on an existing key, so a second claim returns false and leaves the count as it
  // was.
  return holds_.emplace(key(id), 1).second;
}

void InFlightRegistry::retain(store::ObjectID id) {
  std::lock_guard lock(mutex_);
  ++holds_[key(id)];
}

void InFlightRegistry::release(store::ObjectID id) {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    auto it = holds_.find(key(id));
    // Releasing an id that is not held does nothing.
    if (it == holds_.end() || --it->second != 0) return;
    holds_.erase(it);
    auto [first, last] = waiters_.equal_range(key(id));
    for (auto w = first; w != last; ++w) ready.push_back(std::move(w->second));
    waiters_.erase(first, last);
  }
  // Callbacks run after the lock is dropped, so they can call back into the registry without
  // deadlocking the non-recursive mutex.
  for (auto& done : ready) done();
}

bool InFlightRegistry::contains(store::ObjectID id) const {
  std::lock_guard lock(mutex_);
  return holds_.contains(key(id));
}

void InFlightRegistry::whenReleased(store::ObjectID id, std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    if (holds_.contains(key(id))) {
      waiters_.emplace(key(id), std::move(done));
      return;
    }
  }
  done();
}
