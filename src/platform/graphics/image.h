// Immutable bitmap images at scale 1 (one pixel per point), their decoding and encoding, and bundle images.
//
// Pixel layout: cairo's ARGB32 — one 32-bit native-endian word per pixel, 0xAARRGGBB, colour components
// premultiplied by alpha, rows of width() words with no padding. Images are shared, never changed after
// creation: hold them by ImagePtr; "none" is a null ImagePtr.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"

namespace graphics {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

// Any image whose width × height exceeds this, or either of whose sides exceeds kMaxImageSide, is refused
// by every decoder and factory: the result is none, not an allocation of attacker-chosen size.
inline constexpr int64_t kMaxImagePixels = 50'000'000;
inline constexpr int kMaxImageSide = 32'767;
// True when a width × height bitmap is allowed: both sides positive and within the limits above.
bool withinImageLimits(int64_t width, int64_t height);

// One pixel with straight (not premultiplied) components, for inspection.
struct Rgba8 {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
  bool operator==(const Rgba8&) const = default;
};

class Image {
 public:
  // None when a side is not positive, the size is over the limits or pixels.size() != width * height.
  // `bundleName` is for bundle images only.
  static ImagePtr fromPixels(int width, int height, std::vector<uint32_t> pixels, std::string bundleName = {});
  // A width × height image of one colour; none as for fromPixels.
  static ImagePtr filled(int width, int height, Color color);

  int width() const { return width_; }
  int height() const { return height_; }
  // The size in points (equal to the pixel size: every image has scale 1).
  Size size() const { return Size{double(width_), double(height_)}; }
  std::span<const uint32_t> pixels() const { return pixels_; }
  // REQUIRES: 0 <= x < width(), 0 <= y < height().
  Rgba8 pixelAt(int x, int y) const;
  // The bundle name the image was loaded under ("" for other images); lets tests see what is on screen.
  const std::string& bundleName() const { return bundleName_; }

  // Only the factories can make the key, so every Image has passed their checks.
  class Key {
    friend class Image;
    Key() = default;
  };
  Image(Key, int width, int height, std::vector<uint32_t> pixels, std::string bundleName);

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
  std::string bundleName_;
};

// Decodes a JPEG or PNG (recognised by its signature). None for any other, truncated, corrupt or
// over-limit input; never throws.
ImagePtr decodeImage(std::span<const uint8_t> bytes);
// Reads and decodes a file; none when it cannot be read or decoded.
ImagePtr loadImageFile(const std::filesystem::path& path);

// JPEG (no alpha: transparent pixels come out over black, as premultiplied data does) at a quality in 0..1
// (clamped; the phone's "quality 0.5" is 0.5). Empty on failure.
std::vector<uint8_t> encodeJpeg(const Image& image, double quality);
// PNG with alpha. Empty on failure.
std::vector<uint8_t> encodePng(const Image& image);
// Writes the PNG form of the image; false when it cannot be encoded or written.
bool writePngFile(const Image& image, const std::filesystem::path& path);

// The image drawn into a new width × height bitmap, scaled to fill it (bilinear); none for a non-positive
// or over-limit size.
ImagePtr scaledImage(const Image& image, int width, int height);

// The folder of bundle images: the setting RESOURCES (VARNELO_RESOURCES) + "/images", by default the
// source tree's resources folder.
std::filesystem::path bundleImageFolder();
// resources/images/<name>.png, decoded once and then shared; none for a missing or undecodable file and
// for a name that is not a plain file name (empty, or holding "/", "\" or "..").
ImagePtr bundleImage(std::string_view name);

}  // namespace graphics
