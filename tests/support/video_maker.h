// Small videos made for tests and benchmarks with FFmpeg's own encoders (MPEG-4 part 2 video, AAC audio),
// in the container that the file name's extension names (.mov, .mp4, .mkv ...), and a reader of what a
// media file holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct VideoParams {
  int width = 320;
  int height = 240;
  int frames = 30;
  int fps = 30;
  bool video = true;
  bool audio = true;
  // MPEG-4 quantiser, 2 (largest, best) to 31.
  int quality = 5;
  // Fills frames with noise (large frames, for size targets) instead of smooth pictures.
  bool noise = false;
  // When above 0, frames are added beyond `frames` until the file reaches this size.
  int64_t minimumBytes = 0;
  // The clockwise turn (0, 90, 180, 270) a player applies to show the video upright (its display matrix).
  int displayRotation = 0;
};

// The first frame is red on its left half and blue on its right half; every later frame is green with a
// moving grey bar, so a poster taken from any other frame is told apart. Throws std::runtime_error.
void makeVideo(const std::filesystem::path& file, const VideoParams& params);

struct MediaInfo {
  std::vector<std::string> streams;  // "video mpeg4 320x240", "audio aac 44100" in stream order
  double durationSeconds = 0;
  int videoPackets = 0;
  std::string container;  // the demuxer's name
  std::string majorBrand;
  bool indexAtFront = false;  // for QuickTime-family files: "moov" before "mdat"
};

// Throws std::runtime_error when the file cannot be opened as media.
MediaInfo probeMedia(const std::filesystem::path& file);

// Decodes every video frame of the file; returns how many came out.
int decodeAllVideoFrames(const std::filesystem::path& file);

}  // namespace testsupport
