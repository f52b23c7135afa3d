// Internal: the deleter of every record a context hands out. It ties the record to its context and
// row, so that a record dropped with unsaved changes keeps them pending in its context.
#pragma once

#include <cstdint>
#include <memory>

namespace store {

class EntityDescription;

namespace detail {

struct ContextState;

// Called when the last reference to `record` goes away, before it is destroyed.
void recordReleased(const std::weak_ptr<ContextState>& context, const EntityDescription* entity, int64_t rowid,
                    const void* record) noexcept;

struct Reaper {
  std::weak_ptr<ContextState> context;
  const EntityDescription* entity = nullptr;
  // The row's id in its table; 0 while the record has never been saved.
  int64_t rowid = 0;

  template <class R>
  void operator()(R* record) const noexcept {
    recordReleased(context, entity, rowid, record);
    delete record;
  }
};

}  // namespace detail
}  // namespace store
