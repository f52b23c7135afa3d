#include "platform/foundation/environment.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/log.h"

namespace foundation {
namespace {

std::mutex& screenMutex() {
  static std::mutex m;
  return m;
}

std::optional<ScreenSize>& screenOverride() {
  static std::optional<ScreenSize> size;
  return size;
}

}  // namespace

void ensurePrivateFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    debugLogf("could not create %s: %s", dir.c_str(), ec.message().c_str());
    return;
  }
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
}

std::filesystem::path dataFolder() {
  std::filesystem::path dir;
  if (const char* home = std::getenv("VARNELO_HOME"); home && *home) {
    dir = home;
  } else {
    const char* userHome = std::getenv("HOME");
    dir = std::filesystem::path(userHome && *userHome ? userHome : ".") / ".local" / "share" / "varnelo";
  }
  ensurePrivateFolder(dir);
  return dir;
}

std::string setting(std::string_view name, std::string_view fallback) {
  std::string key = "VARNELO_" + std::string(name);
  const char* value = std::getenv(key.c_str());
  return value ? std::string(value) : std::string(fallback);
}

std::filesystem::path resourcesFolder() { return setting("RESOURCES", VARNELO_DEFAULT_RESOURCES); }

ScreenSize mainScreenSize() {
  {
    std::lock_guard lock(screenMutex());
    if (screenOverride()) return *screenOverride();
  }
  std::string text = setting("SCREEN_SIZE", "");
  double width = 0, height = 0;
  if (std::sscanf(text.c_str(), "%lfx%lf", &width, &height) == 2 && width > 0 && height > 0) {
    return ScreenSize{width, height};
  }
  return ScreenSize{};
}

void setMainScreenSize(std::optional<ScreenSize> size) {
  std::lock_guard lock(screenMutex());
  screenOverride() = size;
}

}  // namespace foundation
