/*
 * Resolves the application's data folder, named settings and the screen size. Each lookup first
 * checks an override held in process memory under its own mutex, then the environment, then a
 * default. The overrides live in function-local statics, so they are built on first use.
 */
#include "platform/foundation/environment.h"

#include <cstdlib>
#include <map>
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

std::mutex& overridesMutex() {
  static std::mutex m;
  return m;
}

// std::less<> allows find() with a string_view without building a std::string.
std::map<std::string, std::string, std::less<>>& overrides() {
  static std::map<std::string, std::string, std::less<>> values;
  return values;
}

std::string environmentKey(std::string_view name) { return "VARNELO_" + std::string(name); }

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
    // With HOME unset or empty this gives ./.local/share/varnelo, relative to the working
    // directory. The folder is created and restricted again on every call.
    dir = std::filesystem::path(userHome && *userHome ? userHome : ".") / ".local" / "share" / "varnelo";
  }
  ensurePrivateFolder(dir);
  return dir;
}

std::string setting(std::string_view name, std::string_view fallback) {
  {
    std::lock_guard lock(overridesMutex());
    if (auto found = overrides().find(name); found != overrides().end()) return found->second;
  }
  const char* value = std::getenv(environmentKey(name).c_str());
  // A variable that is set but empty yields an empty text, not fallback. Only an unset variable
  // falls back.
  return value ? std::string(value) : std::string(fallback);
}

bool settingInEnvironment(std::string_view name) { return std::getenv(environmentKey(name).c_str()) != nullptr; }

void overrideSetting(std::string_view name, std::optional<std::string> value) {
  std::lock_guard lock(overridesMutex());
  if (value) {
    overrides().insert_or_assign(std::string(name), std::move(*value));
  } else if (auto found = overrides().find(name); found != overrides().end()) {
    overrides().erase(found);
  }
}

std::filesystem::path resourcesFolder() { return setting("RESOURCES", VARNELO_DEFAULT_RESOURCES); }

ScreenSize mainScreenSize() {
  {
    std::lock_guard lock(screenMutex());
    if (screenOverride()) return *screenOverride();
  }
  std::string text = setting("SCREEN_SIZE", "");
  double width = 0, height = 0;
  // Both numbers must parse and be positive. For example, "414x896" gives 414 by 896, while "",
  // "0x5" or "abc" fall to ScreenSize's defaults, 375 by 667.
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
