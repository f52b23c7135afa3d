// Pieces of the tests that run real web views.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Writes `html` to a file in `folder` and returns its path.
std::filesystem::path writePage(const std::filesystem::path& folder, const std::string& name, const std::string& html);

}  // namespace testsupport
