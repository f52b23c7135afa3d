// Reads the quality a JPEG was written at, as its first quantization table: at quality 50 the encoder
// writes the standard luminance table (16, 11, 12, 14, ... in zig-zag order), at quality 100 all ones.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

// The first `count` entries of the first 8-bit quantization table (marker FF DB); empty when there is
// none.
inline std::vector<int> firstQuantizationEntries(std::span<const uint8_t> jpeg, size_t count = 4) {
  for (size_t i = 2; i + 5 + count <= jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDB) continue;
    if ((jpeg[i + 4] >> 4) != 0) return {};  // 16-bit entries
    return std::vector<int>(jpeg.begin() + long(i) + 5, jpeg.begin() + long(i + 5 + count));
  }
  return {};
}

inline const std::vector<int> kQuality50Entries = {16, 11, 12, 14};
inline const std::vector<int> kQuality100Entries = {1, 1, 1, 1};

}  // namespace testsupport
