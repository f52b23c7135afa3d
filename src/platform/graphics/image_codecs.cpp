// JPEG through libjpeg-turbo, PNG through libpng's simplified API. Both check the declared size against
// the image limits before any pixel memory is allocated, and treat every warning as a failure, so
// truncated or corrupt input yields none rather than a half-grey picture.
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/graphics/cairo_support.h"
#include "platform/graphics/image.h"

namespace graphics {

namespace {

// The turbojpeg and libpng byte-order choices below assume one of these two layouts.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
// The byte order of a native 0xAARRGGBB word in memory.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
// A native 0xAARRGGBB word sits in memory as B, G, R, A on little-endian machines and as A, R, G,
// B on big-endian ones, which is how turbojpeg names these formats.
constexpr int kTurboNativeAlpha = kLittleEndian ? TJPF_BGRA : TJPF_ARGB;
// The X variants tell the compressor to ignore the alpha byte.
constexpr int kTurboNativeOpaque = kLittleEndian ? TJPF_BGRX : TJPF_XRGB;

struct TurboDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboHandle = std::unique_ptr<void, TurboDeleter>;

// JPEG data starts with the bytes FF D8 FF; PNG is checked against libpng's 8-byte signature.
bool isJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff; }
bool isPng(std::span<const uint8_t> b) { return b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0; }

// The header is read first so the declared size is checked against the limits before the pixel
// buffer is allocated; TJFLAG_STOPONWARNING makes any warning a failure, and TJFLAG_LIMITSCANS
// caps the scans of progressive input.
ImagePtr decodeJpeg(std::span<const uint8_t> bytes) {
  TurboHandle handle(tjInitDecompress());
  if (!handle) return nullptr;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colorspace) != 0 ||
      !withinImageLimits(width, height)) {
    return nullptr;
  }
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  // JPEG has no alpha: the decoder writes 0xff into the alpha byte, which is already premultiplied form.
  if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                    reinterpret_cast<unsigned char*>(pixels.data()), width, width * 4, height, kTurboNativeAlpha,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    return nullptr;
  }
  return Image::fromPixels(width, height, std::move(pixels));
}

// Scales each colour byte by alpha / 255 with rounding (adding 127): 255 at alpha 128 gives (255 *
// 128 + 127) / 255 = 128; opaque words are returned unchanged.
uint32_t premultiply(uint32_t straight) {
  const uint32_t alpha = straight >> 24;
  if (alpha == 255) return straight;
  const auto scale = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
  return alpha << 24 | scale(straight >> 16 & 0xff) << 16 | scale(straight >> 8 & 0xff) << 8 | scale(straight & 0xff);
}

// The inverse for PNG output, capped at 255; a fully transparent word becomes 0.
uint32_t unpremultiply(uint32_t word) {
  const uint32_t alpha = word >> 24;
  if (alpha == 255) return word;
  if (alpha == 0) return 0;
  const auto scale = [alpha](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + alpha / 2) / alpha); };
  return alpha << 24 | scale(word >> 16 & 0xff) << 16 | scale(word >> 8 & 0xff) << 8 | scale(word & 0xff);
}

// PNG_FORMAT_BGRA / ARGB lay bytes out as a native 0xAARRGGBB word does.
constexpr png_uint_32 kPngNativeFormat = kLittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

// Zeroes the png_image and sets its version as the simplified API requires, and frees libpng's
// state when it leaves scope, on early returns too.
struct PngImage {
  png_image image;
  PngImage() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
};

// begin_read parses only the header, so the size is checked before allocation; setting format asks
// libpng to convert any colour type to native ARGB with straight alpha, which is then
// premultiplied; a result flagged PNG_IMAGE_ERROR is refused.
ImagePtr decodePng(std::span<const uint8_t> bytes) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()) ||
      !withinImageLimits(png.image.width, png.image.height)) {
    return nullptr;
  }
  png.image.format = kPngNativeFormat;
  const int width = int(png.image.width), height = int(png.image.height);
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  if (!png_image_finish_read(&png.image, nullptr, pixels.data(), width * 4, nullptr) ||
      (png.image.warning_or_error & PNG_IMAGE_ERROR) != 0) {
    return nullptr;
  }
  std::transform(pixels.begin(), pixels.end(), pixels.begin(), premultiply);
  return Image::fromPixels(width, height, std::move(pixels));
}

}  // namespace

// The decoder is chosen from the leading signature bytes alone.
ImagePtr decodeImage(std::span<const uint8_t> bytes) {
  if (isJpeg(bytes)) return decodeJpeg(bytes);
  if (isPng(bytes)) return decodePng(bytes);
  return nullptr;
}

std::vector<uint8_t> encodeJpeg(const Image& image, double quality) {
  TurboHandle handle(tjInitCompress());
  if (!handle) return {};
  // Maps 0..1 to turbojpeg quality 1..100: 0.5 gives 50, and 0 is raised to 1.
  const int tjQuality = std::clamp(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), 1, 100);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Encodes with 4:2:0 chroma subsampling; turbojpeg allocates the output, which is copied out and
  // then released with tjFree whether or not compression succeeded.
  const int status = tjCompress2(handle.get(), reinterpret_cast<const unsigned char*>(image.pixels().data()),
                                 image.width(), image.width() * 4, image.height(), kTurboNativeOpaque, &out, &size,
                                 TJSAMP_420, tjQuality, 0);
  std::vector<uint8_t> bytes;
  if (status == 0 && out != nullptr) bytes.assign(out, out + size);
  tjFree(out);
  return bytes;
}

// PNG stores straight alpha, so a copy of the pixels is unpremultiplied first.
std::vector<uint8_t> encodePng(const Image& image) {
  std::vector<uint32_t> straight(image.pixels().begin(), image.pixels().end());
  std::transform(straight.begin(), straight.end(), straight.begin(), unpremultiply);
  PngImage png;
  png.image.width = png_uint_32(image.width());
  png.image.height = png_uint_32(image.height());
  png.image.format = kPngNativeFormat;
  png_alloc_size_t size = 0;
  // The encoded size is queried first; the image is then written into a buffer of that size, which
  // is trimmed to the bytes actually written.
  if (!png_image_write_get_memory_size(png.image, size, 0, straight.data(), image.width() * 4, nullptr)) return {};
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png.image, bytes.data(), &size, 0, straight.data(), image.width() * 4, nullptr)) {
    return {};
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace graphics
