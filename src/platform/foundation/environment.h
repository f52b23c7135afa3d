// Where the application keeps its files, and the few settings that replace a phone's fixed facts.
//
// Settings come from the environment: "VARNELO_<NAME>" (for example VARNELO_HOME), so tests and the
// run command can point the application elsewhere without code changes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// VARNELO_HOME, or ~/.local/share/varnelo; created on first use with owner-only permissions.
std::filesystem::path dataFolder();
// Creates `dir` (and parents) when missing and gives it owner-only permissions.
void ensurePrivateFolder(const std::filesystem::path& dir);

// The value of the setting `name`: the process's own override when one is set, else the environment
// variable "VARNELO_" + name, else `fallback`. Any thread.
std::string setting(std::string_view name, std::string_view fallback);
// True when the environment variable "VARNELO_" + name is set (even to an empty text).
bool settingInEnvironment(std::string_view name);
// Sets the value the setting `name` answers from now on, over the environment (nullopt removes the
// override). For the run command, which points the application at the service it starts itself
// without touching the process's environment while threads run. Any thread.
void overrideSetting(std::string_view name, std::optional<std::string> value);

// The folder of bundle resources (images, the editor page): the setting RESOURCES (VARNELO_RESOURCES),
// by default the source tree's resources/.
std::filesystem::path resourcesFolder();

struct ScreenSize {
  double width = 375;
  double height = 667;
};
// The main screen's size in points: VARNELO_SCREEN_SIZE ("375x667"), unless a test set another.
ScreenSize mainScreenSize();
void setMainScreenSize(std::optional<ScreenSize> size);  // nullopt: back to the setting

}  // namespace foundation
