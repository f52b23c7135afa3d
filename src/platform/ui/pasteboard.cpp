/*
 * Keeps the process-wide pasteboard in a static slot, in memory at first; setGeneral swaps it, so
 * the slot is never left empty.
 */
#include "platform/ui/pasteboard.h"

namespace ui {
namespace {

std::shared_ptr<Pasteboard>& generalSlot() {
  static std::shared_ptr<Pasteboard> general = std::make_shared<MemoryPasteboard>();
  return general;
}

}  // namespace

Pasteboard& Pasteboard::general() { return *generalSlot(); }

void Pasteboard::setGeneral(std::shared_ptr<Pasteboard> pasteboard) {
  generalSlot() = pasteboard ? std::move(pasteboard) : std::make_shared<MemoryPasteboard>();
}

}  // namespace ui
