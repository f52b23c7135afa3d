/*
 * Writes a page's HTML to a named file in the folder, replacing any file already there, and
 * returns its path.
 */
#include "support/web_support.h"

#include <fstream>

namespace testsupport {

std::filesystem::path writePage(const std::filesystem::path& folder, const std::string& name, const std::string& html) {
  const std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << html;
  return path;
}

}  // namespace testsupport
