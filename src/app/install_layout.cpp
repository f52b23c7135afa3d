#include "app/install_layout.h"

#include <system_error>

std::optional<std::filesystem::path> installedResourcesFolder(const std::filesystem::path& executable) {
  const std::filesystem::path bin = executable.parent_path();
  if (bin.filename() != "bin") return std::nullopt;
  std::filesystem::path resources = bin.parent_path() / "share" / "varnelo" / "resources";
  std::error_code error;
  // The editor page is the one resource every copy has; a folder without it is not ours.
  if (!std::filesystem::is_regular_file(resources / "editor" / "editor.html", error)) return std::nullopt;
  return resources;
}
