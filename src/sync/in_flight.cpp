#include "sync/in_flight.h"

bool InFlightRegistry::claim(store::ObjectID id) {
  std::lock_guard lock(mutex_);
  return holds_.emplace(key(id), 1).second;
}

void InFlightRegistry::retain(store::ObjectID id) {
  std::lock_guard lock(mutex_);
  ++holds_[key(id)];
}

void InFlightRegistry::release(store::ObjectID id) {
  std::lock_guard lock(mutex_);
  auto it = holds_.find(key(id));
  if (it != holds_.end() && --it->second == 0) holds_.erase(it);
}

bool InFlightRegistry::contains(store::ObjectID id) const {
  std::lock_guard lock(mutex_);
  return holds_.contains(key(id));
}
