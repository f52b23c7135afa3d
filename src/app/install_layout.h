// Where an installed copy of the application finds its bundle resources: `cmake --install` puts the
// program in <prefix>/bin and the resources in <prefix>/share/varnelo/resources, so an installed
// program finds them next to itself wherever the prefix is. A program run from the build tree has no
// such folder and keeps the source tree's resources.
#pragma once

#include <filesystem>
#include <optional>

// The installed resources folder for the program at `executable`, when it is an installed program.
std::optional<std::filesystem::path> installedResourcesFolder(const std::filesystem::path& executable);
