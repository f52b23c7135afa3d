/*
 * Tests image encoding and decoding, the image factories, scaling, and the named-image bundle
 * loader. Helpers build a two-colour image and patch valid PNG and JPEG files so their headers
 * claim other sizes, which exercises the size limits without huge inputs. Decoded results are
 * checked by size and by exact or near pixel values, and every refused input must give a null
 * ImagePtr. The bundle tests point an environment variable at a per-process temporary folder
 * holding one good and one broken PNG. They clear it in TearDown so that the default folder is
 * seen again.
 */
#include "platform/graphics/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace graphics {
namespace {

// Left half opaque red, right half half-transparent blue.
ImagePtr twoColourImage(int width, int height) {
  // The buffer holds width × height words in row-major order, and x < width / 2 picks the left
  // half: with width 30, columns 0–14 are red and 15–29 blue.
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    // The right half stores blue equal to its alpha (0x80), and the PNG round trip expects blue
    // 255 at alpha 128 back, the straight colour the test name refers to.
    for (int x = 0; x < width; ++x) pixels[size_t(y * width + x)] = x < width / 2 ? 0xffff0000u : 0x80000080u;
  }
  // fromPixels gives null when the vector length is not width × height, so this helper passes that
  // null on for bad sizes.
  return Image::fromPixels(width, height, std::move(pixels));
}

// Bit-at-a-time CRC-32 in the reflected form PNG chunk checksums use: start from all ones, fold in
// each byte low bit first, and invert at the end.
uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  return ~crc;
}

// Writes value most significant byte first into bytes[at] to bytes[at + 3], the order of PNG's
// size and checksum fields; there is no bounds check, so at + 4 must not exceed the vector's size.
void putBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = uint8_t(value >> (24 - 8 * k));
}

// A valid PNG whose header (with a correct checksum) claims another size.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
  // Starting from a real 4×4 encoding keeps every chunk after IHDR valid, so only the claimed size
  // differs.
  std::vector<uint8_t> bytes = encodePng(*Image::filled(4, 4, Color::white()));
  putBigEndian32(bytes, 16, width);  // IHDR data starts after signature (8), length (4) and type (4)
  putBigEndian32(bytes, 20, height);
  // The checksum covers the chunk type and its 13 data bytes, 4 + 13 = 17 bytes from offset 12,
  // and sits right after them at 8 + 4 + 4 + 13 = 29; without it the decoder could refuse the file
  // for its checksum instead of for its size.
  putBigEndian32(bytes, 29, crc32(bytes.data() + 12, 17));
  return bytes;
}

// A valid JPEG whose frame header claims another size.
std::vector<uint8_t> jpegClaiming(uint16_t width, uint16_t height) {
  // Starting from a real encoding keeps everything but the frame header's size fields valid.
  std::vector<uint8_t> bytes = encodeJpeg(*Image::filled(16, 16, Color::white()), 0.8);
  // Scanning from 2 skips the start-of-image marker, and i + 8 < size keeps the width bytes at i +
  // 7 and i + 8 in range; 0xC0 and 0xC2 are the baseline and progressive start-of-frame markers,
  // whichever the encoder wrote.
  for (size_t i = 2; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xff && (bytes[i + 1] == 0xc0 || bytes[i + 1] == 0xc2)) {
      // After the marker come a two-byte length and a one-byte precision, so height sits at i + 5
      // and i + 6 and width at i + 7 and i + 8, each big-endian.
      bytes[i + 5] = uint8_t(height >> 8), bytes[i + 6] = uint8_t(height);
      bytes[i + 7] = uint8_t(width >> 8), bytes[i + 8] = uint8_t(width);
      return bytes;
    }
  }
  // ADD_FAILURE marks the test failed but lets it go on; the unchanged bytes are returned so the
  // caller still gets a decodable file.
  ADD_FAILURE() << "no frame header";
  return bytes;
}

// Pixel (0, 0) lies in the red half and (29, 19) in the blue half, so both colours are checked
// after the round trip.
TEST(ImageTest, PngRoundTripKeepsSizeAndStraightColours) {
  const ImagePtr original = twoColourImage(30, 20);
  const ImagePtr decoded = decodeImage(encodePng(*original));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), (Size{30, 20}));
  EXPECT_EQ(decoded->pixelAt(0, 0), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(decoded->pixelAt(29, 19), (Rgba8{0, 0, 255, 128}));
}

TEST(ImageTest, JpegRoundTripKeepsSizeAndApproximateColours) {
  const ImagePtr original = Image::filled(64, 48, Color::fromRGBA8(30, 160, 90));
  for (double quality : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(quality);
    const std::vector<uint8_t> bytes = encodeJpeg(*original, quality);
    const ImagePtr decoded = decodeImage(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (Size{64, 48}));
    const Rgba8 p = decoded->pixelAt(32, 24);
    EXPECT_NEAR(p.green, 160, 24);  // quality 0 is the coarsest the encoder has
    // JPEG stores no alpha, so the decoded pixels are opaque whatever the quality.
    EXPECT_EQ(p.alpha, 255);
  }
}

TEST(ImageTest, LowerJpegQualityGivesFewerBytes) {
  const ImagePtr image = twoColourImage(200, 200);
  EXPECT_LT(encodeJpeg(*image, 0.1).size(), encodeJpeg(*image, 1.0).size());
}

TEST(ImageTest, DecodingRefusesImagesOverTheLimitsBeforeAllocating) {
  // Each format's limit checks follow a patched file of the true size that must still decode, so a
  // refusal below can only come from the claimed size.
  ASSERT_TRUE(decodeImage(pngClaiming(4, 4)));  // the patching itself keeps a valid file
  // One over the side limit with a height of 1 checks the side limit apart from the pixel count.
  EXPECT_FALSE(decodeImage(pngClaiming(kMaxImageSide + 1, 1)));
  EXPECT_FALSE(decodeImage(pngClaiming(10'000, 6'000)));  // 60 million pixels
  // Multiplied in 32 bits, this width and height would wrap, and the decoder must still refuse
  // them.
  EXPECT_FALSE(decodeImage(pngClaiming(0x7fffffff, 0x7fffffff)));
  ASSERT_TRUE(decodeImage(jpegClaiming(16, 16)));
  EXPECT_FALSE(decodeImage(jpegClaiming(65'000, 10)));
  EXPECT_FALSE(decodeImage(jpegClaiming(8'000, 8'000)));  // 64 million pixels
}

TEST(ImageTest, DecodingGarbageOrTruncatedInputGivesNone) {
  // The last two inputs are the first halves of these valid files: their headers survive, but
  // their image data is cut.
  const std::vector<uint8_t> png = encodePng(*twoColourImage(40, 40));
  const std::vector<uint8_t> jpeg = encodeJpeg(*twoColourImage(40, 40), 0.5);
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0x00, 0x01, 0x02},
      std::vector<uint8_t>(1000, 0xab),
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3, 4},
      {0xff, 0xd8, 0xff, 0xe0, 0, 0},
      std::vector<uint8_t>(png.begin(), png.begin() + ptrdiff_t(png.size() / 2)),
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() / 2)),
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(decodeImage(inputs[i]));
  }
}

TEST(ImageTest, FactoriesRefuseEmptyAndOverLimitSizes) {
  EXPECT_FALSE(Image::filled(0, 10, Color::white()));
  EXPECT_FALSE(Image::filled(kMaxImageSide + 1, 1, Color::white()));
  // Three words cannot fill 2 × 2 = 4 pixels, so fromPixels must refuse the buffer.
  EXPECT_FALSE(Image::fromPixels(2, 2, std::vector<uint32_t>(3)));
  EXPECT_FALSE(scaledImage(*Image::filled(2, 2, Color::white()), 0, 5));
}

TEST(ImageTest, ScaledImageHasTheNewSizeAndKeepsItsRegions) {
  // Scaling 20×10 to 100×30 makes each source pixel 5 wide and 3 high; the corners must keep their
  // exact source colours, alpha included.
  const ImagePtr scaled = scaledImage(*twoColourImage(20, 10), 100, 30);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->size(), (Size{100, 30}));
  EXPECT_EQ(scaled->pixelAt(0, 0), (Rgba8{255, 0, 0, 255}));   // the edge does not fade
  EXPECT_EQ(scaled->pixelAt(99, 29), (Rgba8{0, 0, 255, 128}));
}

class BundleImageTest : public ::testing::Test {
 protected:
  // folder_ is a member, so its constructor has made the images subfolder before SetUp writes into
  // it.
  void SetUp() override {
    writePngFile(*Image::filled(3, 5, Color::white()), folder_.path() / "images" / "tile.png");
    // A file with a PNG name but text content, for the broken-name case.
    std::ofstream(folder_.path() / "images" / "broken.png") << "not a png";
  }
  // Only tests that call this see the temporary folder; the last argument 1 overwrites any value
  // already set.
  void useTestFolder() { setenv("VARNELO_RESOURCES", folder_.path().c_str(), 1); }
  // Unsetting after each test lets DefaultFolderIsTheSourceTreeResources see the default folder
  // even when it runs after a test that set the variable.
  void TearDown() override { unsetenv("VARNELO_RESOURCES"); }

  struct Folder {
    // The process id in the name keeps concurrent test processes from sharing, and deleting, one
    // folder.
    Folder() : path_(std::filesystem::temp_directory_path() / ("varnelo-bundle-" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(path_ / "images");
    }
    // remove_all deletes the folder and everything SetUp wrote when the fixture is destroyed.
    ~Folder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path path_;
  } folder_;
};

TEST_F(BundleImageTest, LoadsByNameFromTheResourceFolderAndSharesTheResult) {
  useTestFolder();
  const ImagePtr tile = bundleImage("tile");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->size(), (Size{3, 5}));
  EXPECT_EQ(tile->bundleName(), "tile");
  // A second lookup by the same name must give the same pointer, not a fresh decode.
  EXPECT_EQ(bundleImage("tile"), tile);
}

TEST_F(BundleImageTest, MissingBrokenOrPathLikeNamesGiveNone) {
  useTestFolder();
  // Besides a missing file and a broken one, the empty name and names with separators or dots must
  // be refused, even ../images/tile, which from the images folder would lead back to the real
  // tile.
  for (const char* name : {"nothing", "broken", "", "../images/tile", "images/tile", "..", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(bundleImage(name));
  }
}

TEST_F(BundleImageTest, DefaultFolderIsTheSourceTreeResources) {
  EXPECT_EQ(bundleImageFolder().filename(), "images");
  EXPECT_EQ(bundleImageFolder().parent_path().filename(), "resources");
  // Needs an image named back2 in the source tree's resources folder.
  EXPECT_TRUE(bundleImage("back2"));
}

}  // namespace
}  // namespace graphics
