// Private to the services: RAII holders for FFmpeg's objects and the one safe way to open a media file.
// Included by .cpp files only.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>
#include <string>

namespace services::ffmpeg {

struct InputDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Scaler = std::unique_ptr<SwsContext, ScaleDeleter>;

// FFmpeg's text for an error code.
std::string errorText(int code);

// Opens a picked file as a container of one of the usual video formats, reading the local file only: no
// other protocol and no demuxer that would open further files or URLs named inside it (playlists,
// concatenation lists) is allowed. Stream information is read. Null with `error` set on failure.
Input openMediaFile(const std::filesystem::path& file, std::string& error);

}  // namespace services::ffmpeg
