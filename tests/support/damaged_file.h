#pragma once
// Files as tests of a damaged store see them: the bytes of a file, and garbage written into one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// The whole file's bytes (empty when it cannot be read).
inline std::string fileContents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Overwrites `size` bytes at `offset` with a fixed pseudo-random pattern that no page SQLite writes would hold.
inline void overwriteWithGarbage(const std::filesystem::path& file, size_t offset, size_t size) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(std::streamoff(offset));
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out.put(char(x & 0xff));
  }
}

}  // namespace testsupport
