#include "platform/services/pasteboard.h"

#include <utility>

namespace services {
namespace {

std::shared_ptr<Pasteboard>& installed() {
  static std::shared_ptr<Pasteboard> pasteboard;
  return pasteboard;
}

}  // namespace

Pasteboard& Pasteboard::general() {
  auto& p = installed();
  if (!p) p = std::make_shared<MemoryPasteboard>();
  return *p;
}

void Pasteboard::install(std::shared_ptr<Pasteboard> pasteboard) { installed() = std::move(pasteboard); }

void MemoryPasteboard::setUrl(std::string url) {
  string_ = url;
  url_ = std::move(url);
}

void MemoryPasteboard::setString(std::string text) {
  url_.reset();
  string_ = std::move(text);
}

}  // namespace services
