// Running real web views in tests: the GLib main context (where WebKitGTK reports) and the main run loop
// together, until a condition holds or a wall-time bound has passed.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

bool runWebUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds bound = std::chrono::seconds(10));

// Writes `html` to a file in `folder` and returns its path.
std::filesystem::path writePage(const std::filesystem::path& folder, const std::string& name, const std::string& html);

}  // namespace testsupport
