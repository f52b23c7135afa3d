/*
 * Opens a picked file through libavformat for the video lookup, quieting FFmpeg's log once per
 * process and turning error codes into text. openMediaFile allows only the file protocol and the
 * listed demuxers, opens the "file:"-prefixed path, then reads stream information. On any failure
 * it sets `error` and returns null.
 */
#include "platform/services/ffmpeg_support.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace services::ffmpeg {
namespace {

// Container formats a phone or camera writes video in.
constexpr const char* kVideoDemuxers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg,asf";

void quietLibraries() {
  static std::once_flag once;
  // call_once applies the level change once, even when several threads open files at the same
  // time.
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

}  // namespace

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Input openMediaFile(const std::filesystem::path& file, std::string& error) {
  quietLibraries();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kVideoDemuxers, 0);
  AVFormatContext* raw = nullptr;
  // "file:" keeps a name that looks like another protocol ("http:x.mov") a local file name.
  const std::string url = "file:" + file.string();
  int result = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  // The options dictionary is freed whether or not the open succeeded.
  av_dict_free(&options);
  if (result < 0) {
    // A vanished file gets its own message; every other failure carries FFmpeg's text.
    error = result == AVERROR(ENOENT) ? "the file no longer exists" : "not a video that can be read (" + errorText(result) + ")";
    return nullptr;
  }
  // Held from here, so returning on a stream-info failure closes the context.
  Input input(raw);
  result = avformat_find_stream_info(input.get(), nullptr);
  if (result < 0) {
    error = "the video's streams cannot be read (" + errorText(result) + ")";
    return nullptr;
  }
  return input;
}

}  // namespace services::ffmpeg
