// The records whose requests are on the wire, so that passes that overlap never send one record
// twice at once (a note added twice would be created twice on a server that does not deduplicate).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/store/context.h"

// Thread-safe. A record is in flight from a successful claim() until release() has been called once
// for the claim and once for every retain().
class InFlightRegistry {
 public:
  // Marks `id` in flight; false, and nothing changes, when it is in flight already.
  bool claim(store::ObjectID id);
  // One more request of a claimed record.
  void retain(store::ObjectID id);
  // Ends the claim or one retained request.
  void release(store::ObjectID id);
  bool contains(store::ObjectID id) const;
  // Runs `done` once `id` is no longer in flight: at once (on the calling thread) when it is not, else
  // on the thread of the release that ends its last hold, after that release.
  void whenReleased(store::ObjectID id, std::function<void()> done);

 private:
  using Key = std::pair<const store::EntityDescription*, int64_t>;
  static Key key(store::ObjectID id) { return {id.entity, id.rowid}; }

  mutable std::mutex mutex_;
  std::map<Key, int> holds_;
  std::multimap<Key, std::function<void()>> waiters_;
};
