// Internal: the deleter of every record a context hands out. It ties the record to its context and
// row and carries its change mark (field.h), so that the context learns of every write and a record
// dropped with unsaved changes keeps them pending in its context.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/store/field.h"

namespace store {

class EntityDescription;

namespace detail {

struct ContextState;

// Called when the last reference to `record` goes away, before it is destroyed; `changed` is its mark.
void recordReleased(const std::weak_ptr<ContextState>& context, const EntityDescription* entity, int64_t rowid,
                    bool changed, const void* record) noexcept;

struct Reaper : Tracker {
  Reaper(std::weak_ptr<ContextState> c, const EntityDescription* e, int64_t r)
      : context(std::move(c)), entity(e), rowid(r) {}

  std::weak_ptr<ContextState> context;
  const EntityDescription* entity = nullptr;
  // The row's id in its table; 0 while the record has never been saved, -1 once its row is gone.
  int64_t rowid = 0;

  template <class R>
  void operator()(R* record) const noexcept {
    recordReleased(context, entity, rowid, changed, record);
    delete record;
  }
};

}  // namespace detail
}  // namespace store
