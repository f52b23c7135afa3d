/*
 * Serves the process-wide pasteboard from the installable slot, and keeps a MemoryPasteboard's
 * item as an optional URL and an optional text.
 */
#include "platform/services/pasteboard.h"

#include <utility>

#include "platform/services/installable.h"

namespace services {
Pasteboard& Pasteboard::general() {
  return Installable<Pasteboard>::get([] { return std::make_shared<MemoryPasteboard>(); });
}

void Pasteboard::install(std::shared_ptr<Pasteboard> pasteboard) { Installable<Pasteboard>::install(std::move(pasteboard)); }

void MemoryPasteboard::setUrl(std::string url) {
  // Copied before the move below empties url.
  string_ = url;
  url_ = std::move(url);
}

void MemoryPasteboard::setString(std::string text) {
  url_.reset();
  string_ = std::move(text);
}

}  // namespace services
