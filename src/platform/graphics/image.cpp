/*
 * Builds and shares immutable ARGB32 images: factories check the size limits, helpers convert
 * between images and cairo surfaces, and file helpers read, write and cache bundle images. Every
 * Image is made by fromPixels, since only Image can create the Key its constructor takes, so a bad
 * size or a pixel count that disagrees with it always gives none. scaledImage borrows the source
 * pixels as a cairo surface, paints into a new surface and copies the result back. Bundle images
 * are decoded once per path and kept in a process-wide cache behind a mutex.
 */
#include "platform/graphics/image.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/foundation/environment.h"
#include "platform/graphics/cairo_support.h"

namespace graphics {

// The product is only reached once both sides are at most 32,767, and it is taken in 64 bits, so
// it cannot overflow.
bool withinImageLimits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

namespace detail {

// Clamps each component to 0..1 and multiplies the colour by alpha before rounding to bytes: red 1
// at alpha 0.5 gives 0x80800000.
uint32_t premultipliedWord(Color color) {
  const auto channel = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  const double alpha = std::clamp(color.alpha, 0.0, 1.0);
  return channel(alpha) << 24 | channel(color.red * alpha) << 16 | channel(color.green * alpha) << 8 |
         channel(color.blue * alpha);
}

// The surface points at the image's own pixels without copying, so the image must outlive it; the
// stride is width * 4 because image rows have no padding.
SurfacePtr surfaceViewing(const Image& image) {
  // cairo takes a mutable pointer, but a surface used only as a source never writes through it.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels().data()));
  return SurfacePtr(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.width(),
                                                        image.height(), image.width() * 4));
}

SurfacePtr newSurface(int width, int height) {
  return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

// Flushes pending drawing, then copies row by row, because cairo's stride may exceed width * 4
// while image rows are packed; none for a failed surface, no data, or an over-limit size.
ImagePtr imageFromSurface(cairo_surface_t* surface) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (data == nullptr || !withinImageLimits(width, height)) return nullptr;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    std::copy(row, row + width, pixels.begin() + ptrdiff_t(y) * width);
  }
  return Image::fromPixels(width, height, std::move(pixels));
}

}  // namespace detail

Image::Image(Key, int width, int height, std::vector<uint32_t> pixels, std::string bundleName)
    : width_(width), height_(height), pixels_(std::move(pixels)), bundleName_(std::move(bundleName)) {}

ImagePtr Image::fromPixels(int width, int height, std::vector<uint32_t> pixels, std::string bundleName) {
  if (!withinImageLimits(width, height) || pixels.size() != size_t(width) * size_t(height)) return nullptr;
  return std::make_shared<const Image>(Key(), width, height, std::move(pixels), std::move(bundleName));
}

ImagePtr Image::filled(int width, int height, Color color) {
  if (!withinImageLimits(width, height)) return nullptr;
  return fromPixels(width, height,
                    std::vector<uint32_t>(size_t(width) * size_t(height), detail::premultipliedWord(color)));
}

// Undoes premultiplication with rounding (adding alpha / 2) and caps at 255: 0x80800000 gives red
// (128 * 255 + 64) / 128 = 255; a pixel with alpha 0 reads as all zero.
Rgba8 Image::pixelAt(int x, int y) const {
  const uint32_t word = pixels_[size_t(y) * size_t(width_) + size_t(x)];
  const uint32_t alpha = word >> 24;
  const auto straight = [alpha](uint32_t premultiplied) {
    return uint8_t(alpha == 0 ? 0 : std::min<uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha));
  };
  return Rgba8{straight(word >> 16 & 0xff), straight(word >> 8 & 0xff), straight(word & 0xff), uint8_t(alpha)};
}

ImagePtr scaledImage(const Image& image, int width, int height) {
  if (!withinImageLimits(width, height)) return nullptr;
  detail::SurfacePtr target = detail::newSurface(width, height);
  detail::SurfacePtr source = detail::surfaceViewing(image);
  detail::ContextPtr cr(cairo_create(target.get()));
  // Scaling by the size ratios makes the source, painted at the origin, cover the whole target:
  // 100 × 50 into 50 × 50 scales x by 0.5 and y by 1.
  cairo_scale(cr.get(), double(width) / image.width(), double(height) / image.height());
  cairo_set_source_surface(cr.get(), source.get(), 0, 0);
  // Padding keeps the edge pixels opaque instead of fading them into the transparent outside.
  cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  cairo_paint(cr.get());
  return detail::imageFromSurface(target.get());
}

// Reads every byte before decoding; a stream error during the read gives none.
ImagePtr loadImageFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return nullptr;
  return decodeImage(bytes);
}

// False when encoding yields nothing or when opening, writing or flushing fails; an existing file
// is truncated first.
bool writePngFile(const Image& image, const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = encodePng(image);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

std::filesystem::path bundleImageFolder() {
  return foundation::resourcesFolder() / "images";
}

namespace {

// Refuses names that could reach outside the images folder: path separators, any "..", and
// embedded NULs.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

ImagePtr bundleImage(std::string_view name) {
  if (!isPlainFileName(name)) return nullptr;
  const std::filesystem::path path = bundleImageFolder() / (std::string(name) + ".png");
  // The lock is released while decoding, so other lookups are not held up; two threads may
  // therefore decode the same file at once.
  static std::mutex mutex;
  static std::map<std::filesystem::path, ImagePtr> cache;
  {
    std::lock_guard lock(mutex);
    if (auto found = cache.find(path); found != cache.end()) return found->second;
  }
  ImagePtr decoded = loadImageFile(path);
  if (!decoded) return nullptr;  // not cached: a file added later is found then
  // The pixels are copied into a new image because an image cannot be changed after creation, so
  // this is the only way to attach the bundle name.
  ImagePtr named = Image::fromPixels(decoded->width(), decoded->height(),
                                     std::vector<uint32_t>(decoded->pixels().begin(), decoded->pixels().end()),
                                     std::string(name));
  std::lock_guard lock(mutex);
  // emplace keeps an entry another thread stored meanwhile, so each caller gets the same shared
  // image for a path.
  return cache.emplace(path, std::move(named)).first->second;
}

}  // namespace graphics
