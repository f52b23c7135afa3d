/*
 * Turns a file into an asset: the first bytes decide between photo decoding and an FFmpeg video
 * probe, and either way the picture is fitted within the full-screen size. Photos are read whole
 * under a size cap and then scaled. Videos give their first decodable frame, turned upright by the
 * stream's display matrix, and the container's duration. FileAssetLibrary runs lookups on a
 * background queue and posts results to the main run loop, while ScriptedAssetLibrary answers from
 * its table.
 */
#include "platform/services/asset_library.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/ffmpeg_support.h"
#include "platform/services/installable.h"

namespace services {
namespace {

// A photo file larger than this is refused before it is read (no picture within the image limits needs it).
constexpr std::uintmax_t kMaxPhotoFileBytes = 256u * 1024 * 1024;

// A video whose first frame has not come out of the decoder after this many packets of its stream has none.
constexpr int kMaxPacketsForFirstFrame = 600;

AssetLookup failure(std::string error) { return AssetLookup{std::nullopt, std::move(error)}; }

enum class Signature { Unreadable, Vanished, Picture, Other };

Signature sniff(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // When the open fails, errno ENOENT marks the file as vanished; any other failure counts as
  // unreadable.
  if (!in) return errno == ENOENT ? Signature::Vanished : Signature::Unreadable;
  unsigned char head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const auto n = in.gcount();
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // JPEG needs its three-byte start marker and PNG its full eight-byte signature; anything else,
  // including short files, goes to the video path.
  if (n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) return Signature::Picture;
  if (n == 8 && std::memcmp(head, kPng, 8) == 0) return Signature::Picture;
  return Signature::Other;
}

// The decoded photo, or none with `error` set.
graphics::ImagePtr readPhoto(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    error = "the file cannot be read";
    return nullptr;
  }
  if (size > kMaxPhotoFileBytes) {
    error = "the photo file is too large";
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary);
  // The vector is sized from file_size, so a file that shrank after that call fails the read
  // instead of decoding padding.
  std::vector<uint8_t> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
    error = "the file cannot be read";
    return nullptr;
  }
  graphics::ImagePtr image = graphics::decodeImage(bytes);
  if (!image) error = "the photo cannot be decoded";
  return image;
}

graphics::ImagePtr fitImage(const graphics::ImagePtr& image, graphics::Size bounds) {
  const graphics::Size fitted = fittedSize(image->width(), image->height(), bounds);
  if (int(fitted.width) == image->width() && int(fitted.height) == image->height()) return image;
  return graphics::scaledImage(*image, int(fitted.width), int(fitted.height));
}

// Decodes frames of stream `index` until the first one comes out.
ffmpeg::Frame firstFrame(AVFormatContext* input, AVCodecContext* decoder, int index) {
  ffmpeg::Packet packet(av_packet_alloc());
  ffmpeg::Frame frame(av_frame_alloc());
  int packets = 0;
  // Only packets of the chosen stream count toward the limit, so a file interleaved with other
  // streams can read more than kMaxPacketsForFirstFrame packets in total.
  while (packets < kMaxPacketsForFirstFrame && av_read_frame(input, packet.get()) >= 0) {
    const bool ours = packet->stream_index == index;
    if (ours) {
      ++packets;
      avcodec_send_packet(decoder, packet.get());
    }
    av_packet_unref(packet.get());
    // One frame is asked for after each packet sent; a decoder that needs several packets before
    // its first output keeps answering EAGAIN until then.
    if (ours && avcodec_receive_frame(decoder, frame.get()) == 0) return frame;
  }
  // After the limit or the end of the file, the flush packet lets a decoder that buffers frames
  // give up the first one.
  avcodec_send_packet(decoder, nullptr);  // drain what the decoder still holds
  if (avcodec_receive_frame(decoder, frame.get()) == 0) return frame;
  return nullptr;
}

// The clockwise turn (0, 90, 180 or 270 degrees) that shows the stream upright, from its display matrix.
int displayRotation(const AVStream& stream) {
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!matrix) return 0;
  const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(counterClockwise)) return 0;
  // av_display_rotation_get gives counterclockwise degrees, so the sign is flipped: -90 becomes
  // quarter +1, a 90° clockwise turn; lround snaps other angles to the nearest quarter.
  const int quarter = int(std::lround(-counterClockwise / 90.0));
  // The double modulo keeps negatives in range: quarter -1 gives ((-1 % 4) + 4) % 4 = 3, so 270.
  return ((quarter % 4) + 4) % 4 * 90;
}

// `pixels` (width × height) turned clockwise by `degrees`.
std::vector<uint32_t> rotated(const std::vector<uint32_t>& pixels, int width, int height, int degrees) {
  if (degrees == 0) return pixels;
  std::vector<uint32_t> out(pixels.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      switch (degrees) {
        case 90:
          // Turned 90° clockwise, the image is height pixels wide, and source (x, y) lands at row
          // x, column height-1-y. For a 2×1 image, pixel (1,0) goes to out[1], row 1, column 0.
          out[size_t(x) * height + (height - 1 - y)] = p;
          break;
        case 180:
          out[size_t(height - 1 - y) * width + (width - 1 - x)] = p;
          break;
        default:  // 270
          out[size_t(width - 1 - x) * height + y] = p;
          break;
      }
    }
  }
  return out;
}

// The frame turned upright and fitted into `bounds`.
graphics::ImagePtr frameImage(const AVFrame& frame, int rotation, graphics::Size bounds) {
  const bool sideways = rotation == 90 || rotation == 270;
  const graphics::Size fitted =
      sideways ? fittedSize(frame.height, frame.width, bounds) : fittedSize(frame.width, frame.height, bounds);
  // The size to scale to before turning.
  const int width = int(sideways ? fitted.height : fitted.width);
  const int height = int(sideways ? fitted.width : fitted.height);
  ffmpeg::Scaler scaler(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), width, height,
                                       AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return nullptr;
  // AV_PIX_FMT_RGB32 is native-endian 0xAARRGGBB with opaque alpha: the image layer's layout.
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  // sws_scale returns the number of output rows written; anything short of the full height counts
  // as failure.
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != height) return nullptr;
  return graphics::Image::fromPixels(int(fitted.width), int(fitted.height), rotated(pixels, width, height, rotation));
}

AssetLookup lookUpVideo(const std::filesystem::path& file, graphics::Size bounds) {
  std::string error;
  ffmpeg::Input input = ffmpeg::openMediaFile(file, error);
  if (!input) return failure(error);
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  // A stream marked as an attached picture is cover art, not video, and is refused.
  if (index < 0 || (input->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    return failure(index == AVERROR_DECODER_NOT_FOUND ? "the video's codec is not supported"
                                                      : "the file has no video stream");
  }
  const AVCodecParameters* parameters = input->streams[index]->codecpar;
  // Checked before a decoder is opened, so an oversized stream is refused cheaply; the decoded
  // frame's own size is checked again below.
  if (!graphics::withinImageLimits(parameters->width, parameters->height)) {
    return failure("the video's frame size is not supported");
  }
  ffmpeg::Codec decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return failure("the video's decoder cannot be opened");
  }
  ffmpeg::Frame frame = firstFrame(input.get(), decoder.get(), index);
  if (!frame || !graphics::withinImageLimits(frame->width, frame->height)) {
    return failure("the video has no frame that can be decoded");
  }
  graphics::ImagePtr poster = frameImage(*frame, displayRotation(*input->streams[index]), bounds);
  if (!poster) return failure("the video's first frame cannot be converted");
  Asset asset{AssetKind::Video, file, std::move(poster), 0};
  // An unknown or non-positive container duration leaves durationSeconds at 0; dividing by
  // AV_TIME_BASE converts from microseconds.
  if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
    asset.durationSeconds = double(input->duration) / AV_TIME_BASE;
  }
  return AssetLookup{std::move(asset), ""};
}

template <typename Result, typename Done>
void runOffMain(std::function<Result()> work, Done done) {
  foundation::dispatch::async(foundation::dispatch::Priority::Default,
                              [work = std::move(work), done = std::move(done)]() mutable {
                                auto result = std::make_shared<Result>(work());
                                foundation::RunLoop::main().post([result, done = std::move(done)] { done(*result); });
                              });
}

}  // namespace

AssetLibrary& AssetLibrary::shared() {
  return Installable<AssetLibrary>::get([] { return std::make_shared<FileAssetLibrary>(); });
}

void AssetLibrary::install(std::shared_ptr<AssetLibrary> library) {
  Installable<AssetLibrary>::install(std::move(library));
}

graphics::Size fittedSize(int width, int height, graphics::Size bounds) {
  // Bounds are doubles, so the divisions are floating-point; a scale of 1 or more means the
  // picture already fits and is never enlarged. For example, 4000×3000 in 1000×1000 gives scale
  // 0.25 and 1000×750, and each side stays at least 1 after rounding.
  const double scale = std::min({1.0, bounds.width / width, bounds.height / height});
  if (scale >= 1.0) return graphics::Size{double(width), double(height)};
  return graphics::Size{std::max(1.0, std::round(width * scale)), std::max(1.0, std::round(height * scale))};
}

FileAssetLibrary::FileAssetLibrary(std::optional<graphics::Size> fullScreenPixels) {
  if (fullScreenPixels) {
    fullScreen_ = *fullScreenPixels;
  } else {
    const auto screen = foundation::mainScreenSize();
    fullScreen_ = graphics::Size{screen.width, screen.height};
  }
}

AssetLookup FileAssetLibrary::lookUp(const std::filesystem::path& file) const { return lookUpFile(file, fullScreen_); }

AssetLookup FileAssetLibrary::lookUpFile(const std::filesystem::path& file, graphics::Size fullScreen) {
  // A file that opens but is neither JPEG nor PNG goes to the video lookup, which reports whatever
  // FFmpeg makes of it.
  switch (sniff(file)) {
    case Signature::Vanished:
      return failure("the file no longer exists");
    case Signature::Unreadable:
      return failure("the file cannot be read");
    case Signature::Picture: {
      std::string error;
      graphics::ImagePtr image = readPhoto(file, error);
      if (!image) return failure(error);
      graphics::ImagePtr fitted = fitImage(image, fullScreen);
      if (!fitted) return failure("the photo cannot be scaled");
      return AssetLookup{Asset{AssetKind::Photo, file, std::move(fitted), 0}, ""};
    }
    case Signature::Other:
      break;
  }
  return lookUpVideo(file, fullScreen);
}

void FileAssetLibrary::assetForFile(const std::filesystem::path& file, Completion done) {
  // Bounds are captured by value, so the background work does not touch the library object.
  runOffMain<AssetLookup>([file, bounds = fullScreen_] { return lookUpFile(file, bounds); }, std::move(done));
}

void FileAssetLibrary::originalImage(const std::filesystem::path& file, ImageCompletion done) {
  using Result = std::pair<graphics::ImagePtr, std::string>;
  runOffMain<Result>(
      [file] {
        // Only a JPEG or PNG signature counts; the original is returned unscaled, with readPhoto's
        // error on failure.
        if (sniff(file) != Signature::Picture) return Result{nullptr, "not a photo"};
        std::string error;
        graphics::ImagePtr image = readPhoto(file, error);
        return Result{image, error};
      },
      [done = std::move(done)](const Result& result) { done(result.first, result.second); });
}

void ScriptedAssetLibrary::assetForFile(const std::filesystem::path& file, Completion done) {
  requested_.push_back(file);
  auto it = answers_.find(file);
  AssetLookup answer = it == answers_.end() ? AssetLookup{std::nullopt, "no such asset"} : it->second;
  // The answer is posted rather than given at once, so done runs from the main run loop rather
  // than inside this call, as the file library's completions do.
  foundation::RunLoop::main().post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

void ScriptedAssetLibrary::originalImage(const std::filesystem::path& file, ImageCompletion done) {
  requested_.push_back(file);
  auto it = answers_.find(file);
  // The image is the scripted asset's full-screen image; a missing entry, or an entry without an
  // asset, answers null and "no such asset".
  graphics::ImagePtr image = it != answers_.end() && it->second.asset ? it->second.asset->fullScreenImage : nullptr;
  foundation::RunLoop::main().post([done = std::move(done), image] { done(image, image ? "" : "no such asset"); });
}

}  // namespace services
