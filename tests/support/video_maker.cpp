/*
 * Writes small synthetic videos with FFmpeg and reads back what a media file holds. makeVideo sets
 * up a muxer and optional MPEG-4 video and AAC audio encoders, writes the header, then feeds
 * painted pictures and sine-wave audio through drain(), which moves every finished packet into the
 * file. Both encoders are flushed before the trailer. The Muxer and Encoder holders free the
 * FFmpeg contexts when an error throws out. probeMedia and decodeAllVideoFrames open a file with
 * the demuxer: one summarises its streams, duration, video packets and top-level box order, the
 * other counts decoded video frames.
 */
#include "support/video_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

// Any negative FFmpeg result becomes a std::runtime_error whose message joins `what` with FFmpeg's
// text for the error code; zero or positive results pass through.
void check(int result, const char* what) {
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

struct Muxer {
  AVFormatContext* format = nullptr;
  ~Muxer() {
    if (!format) return;
    // pb is set only once avio_open succeeds, so an error thrown before the file was opened frees
    // just the context.
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

struct Encoder {
  AVCodecContext* context = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&context); }
};

// A null frame puts the encoder into flush mode, so the loop then collects every packet still
// buffered. Packets leave in the codec's time base and are rescaled to the stream's, which the
// muxer may have changed while writing the header.
void drain(AVFormatContext* format, Encoder& encoder, AVFrame* frame) {
  check(avcodec_send_frame(encoder.context, frame), "send frame");
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(encoder.context, packet) == 0) {
    av_packet_rescale_ts(packet, encoder.context->time_base, encoder.stream->time_base);
    packet->stream_index = encoder.stream->index;
    check(av_interleaved_write_frame(format, packet), "write packet");
  }
  av_packet_free(&packet);
}

void paintFrame(AVFrame* frame, int index, bool noise, uint32_t& seed) {
  // The encoder may still hold a reference to the previous frame's buffers, so the frame gets its
  // own writable copy before it is painted over.
  av_frame_make_writable(frame);
  const int w = frame->width;
  const int h = frame->height;
  for (int y = 0; y < h; ++y) {
    // Rows are reached through linesize, which can be wider than the width because of padding.
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < w; ++x) {
      if (index == 0) {
        row[x] = x < w / 2 ? 81 : 41;  // red | blue
      } else if (noise) {
        // The seed is carried from frame to frame, so each noise frame differs and the encoder
        // cannot compress them much.
        seed = seed * 1664525u + 1013904223u;
        row[x] = uint8_t(seed >> 24);
      } else {
        // The bar is centred at (index*7) % w, so it moves 7 pixels per frame and wraps at the
        // width. With w = 320 and index 3, the centre is 21, and pixels with |x - 21| < 32 (x 0 to
        // 52) are grey.
        row[x] = std::abs(x - (index * 7) % w) < w / 10 ? 128 : 145;  // green with a grey bar
      }
    }
  }
  // In YUV420P each chroma plane is half the width and half the height of the picture.
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* u = frame->data[1] + y * frame->linesize[1];
    uint8_t* v = frame->data[2] + y * frame->linesize[2];
    for (int x = 0; x < w / 2; ++x) {
      if (index == 0) {
        u[x] = x < w / 4 ? 90 : 240;
        v[x] = x < w / 4 ? 240 : 110;
      } else {
        u[x] = 54;
        v[x] = 34;
      }
    }
  }
  // The pts counts frames, in the codec time base of 1/fps.
  frame->pts = index;
}

}  // namespace

void makeVideo(const std::filesystem::path& file, const VideoParams& params) {
  // Only errors are logged, which keeps the encoders' routine messages out of test output.
  av_log_set_level(AV_LOG_ERROR);
  Muxer muxer;
  check(avformat_alloc_output_context2(&muxer.format, nullptr, nullptr, file.c_str()), "container");
  // Containers that set this flag expect codec setup data in the header, so each encoder is asked
  // to produce it separately.
  const bool globalHeader = muxer.format->oformat->flags & AVFMT_GLOBALHEADER;

  Encoder video;
  if (params.video) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    video.context = avcodec_alloc_context3(codec);
    video.context->width = params.width;
    video.context->height = params.height;
    video.context->pix_fmt = AV_PIX_FMT_YUV420P;
    video.context->time_base = AVRational{1, params.fps};
    video.context->framerate = AVRational{params.fps, 1};
    video.context->gop_size = 12;
    // With QSCALE, global_quality sets a fixed quantiser instead of a bit rate, scaled to lambda
    // units by FF_QP2LAMBDA.
    video.context->flags |= AV_CODEC_FLAG_QSCALE;
    video.context->global_quality = FF_QP2LAMBDA * params.quality;
    if (globalHeader) video.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(video.context, codec, nullptr), "video encoder");
    video.stream = avformat_new_stream(muxer.format, nullptr);
    avcodec_parameters_from_context(video.stream->codecpar, video.context);
    // Set before the header is written. The muxer may replace it, which is why drain() rescales
    // each packet.
    video.stream->time_base = video.context->time_base;
    if (params.displayRotation != 0) {
      auto* matrix = reinterpret_cast<int32_t*>(
          av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      av_display_rotation_set(matrix, double(params.displayRotation));  // this call takes the clockwise angle
    }
  }
  Encoder audio;
  if (params.audio) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    audio.context = avcodec_alloc_context3(codec);
    audio.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio.context->sample_rate = 44100;
    av_channel_layout_default(&audio.context->ch_layout, 2);
    audio.context->bit_rate = 64000;
    audio.context->time_base = AVRational{1, 44100};
    if (globalHeader) audio.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(audio.context, codec, nullptr), "audio encoder");
    audio.stream = avformat_new_stream(muxer.format, nullptr);
    avcodec_parameters_from_context(audio.stream->codecpar, audio.context);
    audio.stream->time_base = audio.context->time_base;
  }
  // The file is opened only after all streams exist, because the header written next has to
  // describe them all.
  check(avio_open(&muxer.format->pb, file.c_str(), AVIO_FLAG_WRITE), "open");
  check(avformat_write_header(muxer.format, nullptr), "header");

  AVFrame* picture = av_frame_alloc();
  AVFrame* sound = av_frame_alloc();
  if (params.video) {
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = params.width;
    picture->height = params.height;
    check(av_frame_get_buffer(picture, 0), "picture");
  }
  if (params.audio) {
    sound->format = AV_SAMPLE_FMT_FLTP;
    // AAC takes a fixed number of samples per frame, which the encoder reports once opened.
    sound->nb_samples = audio.context->frame_size;
    sound->sample_rate = 44100;
    av_channel_layout_copy(&sound->ch_layout, &audio.context->ch_layout);
    check(av_frame_get_buffer(sound, 0), "sound");
  }
  uint32_t seed = 7;
  int64_t samples = 0;
  for (int i = 0;; ++i) {
    // After `frames`, frames keep being added while the bytes written so far are under
    // minimumBytes.
    const bool more = i < params.frames || (params.minimumBytes > 0 && avio_tell(muxer.format->pb) < params.minimumBytes);
    if (!more) break;
    if (params.video) {
      paintFrame(picture, i, params.noise, seed);
      drain(muxer.format, video, picture);
    }
    // Audio up to the end of this frame's time.
    while (params.audio && samples < int64_t(i + 1) * 44100 / params.fps) {
      av_frame_make_writable(sound);
      for (int c = 0; c < 2; ++c) {
        auto* data = reinterpret_cast<float*>(sound->data[c]);
        // The phase comes from the running sample count, so the sine continues across frame edges.
        // Both channels carry the same signal.
        for (int s = 0; s < sound->nb_samples; ++s) data[s] = 0.2f * std::sin(float(samples + s) * 0.0627f);
      }
      sound->pts = samples;
      samples += sound->nb_samples;
      drain(muxer.format, audio, sound);
    }
  }
  // Flushing sends out the packets the encoders still hold, so the file is complete before the
  // trailer.
  if (params.video) drain(muxer.format, video, nullptr);
  if (params.audio) drain(muxer.format, audio, nullptr);
  av_frame_free(&picture);
  av_frame_free(&sound);
  check(av_write_trailer(muxer.format), "trailer");
}

MediaInfo probeMedia(const std::filesystem::path& file) {
  AVFormatContext* format = nullptr;
  check(avformat_open_input(&format, file.c_str(), nullptr, nullptr), "open");
  // The holder closes the input on every exit, including when a later check throws.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> holder(format, [](AVFormatContext* f) {
    avformat_close_input(&f);
  });
  check(avformat_find_stream_info(format, nullptr), "streams");
  MediaInfo info;
  info.container = format->iformat->name;
  if (auto* brand = av_dict_get(format->metadata, "major_brand", nullptr, 0)) info.majorBrand = brand->value;
  // The duration is in AV_TIME_BASE units; when it is unknown, 0 is reported.
  info.durationSeconds = format->duration == AV_NOPTS_VALUE ? 0 : double(format->duration) / AV_TIME_BASE;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    const std::string codec = avcodec_get_name(p->codec_id);
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      info.streams.push_back("video " + codec + " " + std::to_string(p->width) + "x" + std::to_string(p->height));
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      info.streams.push_back("audio " + codec + " " + std::to_string(p->sample_rate));
    } else {
      info.streams.push_back("other " + codec);
    }
  }
  AVPacket* packet = av_packet_alloc();
  // Reads every packet to the end of the file, counting those of any video stream.
  while (av_read_frame(format, packet) >= 0) {
    if (format->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++info.videoPackets;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);

  // The order of the top-level boxes of a QuickTime-family file.
  std::ifstream in(file, std::ios::binary);
  for (;;) {
    unsigned char header[8];
    if (!in.read(reinterpret_cast<char*>(header), 8)) break;
    // A box starts with a big-endian 32-bit size, followed by a 4-character type.
    const uint64_t size = (uint64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    const std::string type(reinterpret_cast<char*>(header + 4), 4);
    if (type == "moov") {
      info.indexAtFront = true;
      break;
    }
    // A box size under 8 cannot be stepped over, so the walk stops there. For other containers the
    // walk ends when a read fails, and indexAtFront stays false unless a moov header is met before
    // mdat.
    if (type == "mdat" || size < 8) break;
    in.seekg(std::streamoff(size - 8), std::ios::cur);
  }
  return info;
}

int decodeAllVideoFrames(const std::filesystem::path& file) {
  AVFormatContext* format = nullptr;
  check(avformat_open_input(&format, file.c_str(), nullptr, nullptr), "open");
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> holder(format, [](AVFormatContext* f) {
    avformat_close_input(&f);
  });
  check(avformat_find_stream_info(format, nullptr), "streams");
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  // av_find_best_stream returns a negative error code when there is no video stream, so this
  // throws.
  check(index, "video stream");
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
  check(avcodec_open2(decoder, codec, nullptr), "decoder");
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int frames = 0;
  // Collects every frame the decoder has ready; it stops when the decoder needs more input or is
  // drained.
  auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) ++frames;
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(decoder, packet);
      receive();
    }
    av_packet_unref(packet);
  }
  // A null packet puts the decoder into flush mode, so frames it was still holding are counted
  // too.
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  return frames;
}

}  // namespace testsupport
