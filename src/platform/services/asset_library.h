// Asset lookup: what a picked file holds, read off the main thread.
//
// A photo (JPEG or PNG) gives its full-screen image: the picture scaled down, keeping its aspect ratio, to
// fit the screen's size in pixels (never scaled up). A video gives its poster: its first frame, turned
// upright as its display matrix says (a phone held upright records sideways) and fitted the same way, and its
// duration. Every failure (the file vanished, cannot be read, is neither a photo
// nor a video, a video without a video stream or without a decodable frame, a picture over the image
// limits) is a lookup error with a description for the debug log; nothing is thrown.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

namespace services {

enum class AssetKind { Photo, Video };

struct Asset {
  AssetKind kind = AssetKind::Photo;
  std::filesystem::path file;
  graphics::ImagePtr fullScreenImage;  // the photo, or the video's poster
  double durationSeconds = 0;          // videos only
};

struct AssetLookup {
  std::optional<Asset> asset;
  std::string error;  // set when there is no asset
};

class AssetLibrary {
 public:
  using Completion = std::function<void(AssetLookup)>;
  using ImageCompletion = std::function<void(graphics::ImagePtr image, std::string error)>;

  virtual ~AssetLibrary() = default;

  // The library of the process: the installed one, else a FileAssetLibrary made on first use.
  static AssetLibrary& shared();
  static void install(std::shared_ptr<AssetLibrary> library);

  // Main thread. `done` runs on the main run loop, never inside the call.
  virtual void assetForFile(const std::filesystem::path& file, Completion done) = 0;
  // Main thread. The photo at full size (a camera's capture, for the cropper); none with an error otherwise.
  virtual void originalImage(const std::filesystem::path& file, ImageCompletion done) = 0;
};

// Decodes with our image layer and, for videos, FFmpeg (libavformat, libavcodec, libswscale).
class FileAssetLibrary final : public AssetLibrary {
 public:
  // `fullScreenPixels`: the screen's size in pixels (by default the main screen's size: one pixel a point).
  explicit FileAssetLibrary(std::optional<graphics::Size> fullScreenPixels = std::nullopt);

  void assetForFile(const std::filesystem::path& file, Completion done) override;
  void originalImage(const std::filesystem::path& file, ImageCompletion done) override;

  // The lookup itself, on the calling thread (the benchmark and the background block use it).
  AssetLookup lookUp(const std::filesystem::path& file) const;

 private:
  static AssetLookup lookUpFile(const std::filesystem::path& file, graphics::Size fullScreen);
  graphics::Size fullScreen_;
};

// Answers from a table the test fills; a file not in the table is a failed lookup. Answers are posted to
// the main run loop.
class ScriptedAssetLibrary final : public AssetLibrary {
 public:
  void set(const std::filesystem::path& file, AssetLookup answer) { answers_[file] = std::move(answer); }
  void assetForFile(const std::filesystem::path& file, Completion done) override;
  void originalImage(const std::filesystem::path& file, ImageCompletion done) override;
  const std::vector<std::filesystem::path>& requested() const { return requested_; }

 private:
  std::map<std::filesystem::path, AssetLookup> answers_;
  std::vector<std::filesystem::path> requested_;
};

// The size of a width × height picture scaled down to fit `bounds` keeping its aspect ratio (at least one
// pixel a side); the picture's own size when it already fits.
graphics::Size fittedSize(int width, int height, graphics::Size bounds);

}  // namespace services
