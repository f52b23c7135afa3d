/*
 * Remuxes a video without decoding it: the source is opened with libavformat, the muxer of its own
 * container is chosen, its video and audio streams (not attached pictures) are copied into a new
 * output, and every packet is passed across with rescaled timestamps. Output goes to a mkstemp
 * file beside the destination, which is synced and renamed over the destination only after the
 * trailer and close succeed; any earlier return lets TemporaryFile unlink it.
 * FfmpegVideoExporter::exportPassthrough runs this on a dispatch queue and posts progress and the
 * outcome to the main run loop; ScriptedVideoExporter only records requests and posts what the
 * test asks for.
 */
#include "platform/services/video_export.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/ffmpeg_support.h"
#include "platform/services/installable.h"

namespace services {
namespace {

// Progress below 1.0 is reported in steps of at least this much.
constexpr double kProgressStep = 0.01;

ExportOutcome failed(std::string error) { return ExportOutcome{false, {}, std::move(error)}; }

struct OutputDeleter {
  // avformat_free_context does not close the I/O context, so an opened output file is closed
  // first.
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;

// A file beside the destination, removed unless kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& destination) {
    // A hidden name in the destination's own folder, so the final rename stays within one file
    // system: /v/out.mp4 gives /v/.out.mp4.XXXXXX.
    std::string pattern = (destination.parent_path() / ("." + destination.filename().string() + ".XXXXXX")).string();
    // mkstemp fills in the X's inside pattern's buffer and creates the file; errno is kept for the
    // failure message.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      error_ = errno;
      return;
    }
    ::close(fd);
    path_ = pattern;
  }
  ~TemporaryFile() {
    // Runs on every early return of run(); keep() is called only once the rename has succeeded.
    if (!path_.empty() && !kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool made() const { return !path_.empty(); }
  int error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  int error_ = 0;
  bool kept_ = false;
};

bool isQuickTimeFamily(const AVFormatContext& input) {
  // The QuickTime demuxer's name is a comma-separated list that contains "mov", so a substring
  // test is used.
  return std::strstr(input.iformat->name, "mov") != nullptr;
}

// The muxer of the source's own container type.
const AVOutputFormat* ownContainerType(const AVFormatContext& input) {
  if (isQuickTimeFamily(input)) {
    // One demuxer reads QuickTime and MP4; the major brand tells them apart ("qt  " or none: QuickTime).
    const AVDictionaryEntry* brand = av_dict_get(input.metadata, "major_brand", nullptr, 0);
    // A brand such as "isom" picks the mp4 muxer; "qt  " or no brand picks mov.
    const bool quickTime = brand == nullptr || std::strncmp(brand->value, "qt", 2) == 0;
    return av_guess_format(quickTime ? "mov" : "mp4", nullptr, nullptr);
  }
  const std::string name = input.iformat->name;
  // Other demuxer names can also be lists; the first entry names the muxer ("matroska,webm" gives
  // "matroska"). An unknown name gives null, which run() reports.
  return av_guess_format(name.substr(0, name.find(',')).c_str(), nullptr, nullptr);
}

bool copyStream(const AVStream& in, AVFormatContext& output) {
  AVStream* out = avformat_new_stream(&output, nullptr);
  // Codec parameters are copied as they are and no codec is opened, which is what keeps the export
  // free of re-encoding.
  if (!out || avcodec_parameters_copy(out->codecpar, in.codecpar) < 0) return false;
  out->time_base = in.time_base;
  out->disposition = in.disposition;
  av_dict_copy(&out->metadata, in.metadata, 0);
  for (int i = 0; i < in.nb_side_data; ++i) {
    const AVPacketSideData& data = in.side_data[i];
    uint8_t* copy = av_stream_new_side_data(out, data.type, data.size);
    // Side data whose allocation fails is skipped, not treated as an error.
    if (copy) std::memcpy(copy, data.data, data.size);
  }
  return true;
}

// Reports rising progress below 1.0 in steps.
class ProgressReporter {
 public:
  // Both values are in AV_TIME_BASE units; an unknown one becomes 0, and a zero duration turns
  // reporting off.
  ProgressReporter(const VideoExporter::Progress& progress, const AVFormatContext& input)
      : progress_(progress),
        start_(input.start_time == AV_NOPTS_VALUE ? 0 : input.start_time),
        duration_(input.duration == AV_NOPTS_VALUE ? 0 : input.duration) {}

  void packet(const AVPacket& packet, AVRational timeBase) {
    const int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (!progress_ || duration_ <= 0 || time == AV_NOPTS_VALUE) return;
    // With start 0 and a duration of 10 s, a packet at 2.5 s gives 0.25.
    const double position = double(av_rescale_q(time, timeBase, AV_TIME_BASE_Q) - start_) / double(duration_);
    // Capped at 0.99, so 1.0 is left to run(), after the rename.
    const double fraction = std::clamp(position, 0.0, 1.0 - kProgressStep);
    // After 0.25 is reported, 0.255 is skipped and 0.26 is reported; times that fall back (audio
    // trailing video) report nothing.
    if (fraction < reported_ + kProgressStep) return;
    reported_ = fraction;
    progress_(fraction);
  }

 private:
  const VideoExporter::Progress& progress_;
  int64_t start_;
  int64_t duration_;
  double reported_ = 0;
};

std::string writeError(int code) { return "the video cannot be written (" + ffmpeg::errorText(code) + ")"; }

}  // namespace

VideoExporter& VideoExporter::shared() {
  return Installable<VideoExporter>::get([] { return std::make_shared<FfmpegVideoExporter>(); });
}

void VideoExporter::install(std::shared_ptr<VideoExporter> exporter) {
  Installable<VideoExporter>::install(std::move(exporter));
}

ExportOutcome FfmpegVideoExporter::run(const std::filesystem::path& source, const std::filesystem::path& destination,
                                       const Progress& progress) {
  std::string error;
  ffmpeg::Input input = ffmpeg::openMediaFile(source, error);
  if (!input) return failed(error);
  const AVOutputFormat* format = ownContainerType(*input);
  if (!format) return failed("the video's container type cannot be written");

  // Made before the output context, so every later failure removes the partial file.
  TemporaryFile temporary(destination);
  if (!temporary.made()) return failed(std::string("the folder cannot be written: ") + std::strerror(temporary.error()));
  const std::string url = "file:" + temporary.path().string();

  AVFormatContext* rawOutput = nullptr;
  if (avformat_alloc_output_context2(&rawOutput, format, nullptr, url.c_str()) < 0) {
    return failed("the video's container type cannot be written");
  }
  Output output(rawOutput);

  // Video and audio are copied; other streams (data, subtitles, cover pictures) are left out.
  std::vector<int> streamMap(input->nb_streams, -1);
  bool hasVideo = false;
  int copied = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream& stream = *input->streams[i];
    const AVMediaType type = stream.codecpar->codec_type;
    // Cover pictures are video-typed streams, so they are told apart by their disposition.
    const bool video = type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
    if (!video && type != AVMEDIA_TYPE_AUDIO) continue;
    if (!copyStream(stream, *output)) return failed("the video's streams cannot be copied");
    // Maps input to output indexes: inputs video, data, audio map to 0, -1, 1.
    streamMap[i] = copied++;
    hasVideo = hasVideo || video;
  }
  if (!hasVideo) return failed("the file has no video stream");
  av_dict_copy(&output->metadata, input->metadata, 0);

  int result = avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE);
  if (result < 0) return failed(writeError(result));
  AVDictionary* options = nullptr;
  // With faststart, the mov/mp4 muxer moves the index to the front when the trailer is written.
  if (isQuickTimeFamily(*input)) av_dict_set(&options, "movflags", "+faststart", 0);
  // Writing the header may change the output streams' time bases, so packets are rescaled to them
  // only after this call.
  result = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  if (result < 0) return failed(writeError(result));

  ProgressReporter reporter(progress, *input);
  ffmpeg::Packet packet(av_packet_alloc());
  for (;;) {
    result = av_read_frame(input.get(), packet.get());
    if (result == AVERROR_EOF) break;
    if (result < 0) return failed("the video cannot be read (" + ffmpeg::errorText(result) + ")");
    // A stream index beyond the map counts as a dropped stream.
    const int target = packet->stream_index < int(streamMap.size()) ? streamMap[packet->stream_index] : -1;
    if (target < 0) {
      // Dropped packets are unreferenced here; written ones are taken by
      // av_interleaved_write_frame.
      av_packet_unref(packet.get());
      continue;
    }
    const AVRational inBase = input->streams[packet->stream_index]->time_base;
    reporter.packet(*packet, inBase);
    av_packet_rescale_ts(packet.get(), inBase, output->streams[target]->time_base);
    packet->stream_index = target;
    // A byte position in the source means nothing in the output.
    packet->pos = -1;
    result = av_interleaved_write_frame(output.get(), packet.get());  // takes the packet's data
    if (result < 0) return failed(writeError(result));
  }
  result = av_write_trailer(output.get());
  if (result < 0) return failed(writeError(result));
  result = avio_closep(&output->pb);
  // A pb still set after avio_closep means the file was not closed.
  if (result < 0 || output->pb != nullptr) return failed(writeError(result));

  // On disk before it takes the destination's name.
  const int fd = ::open(temporary.path().c_str(), O_RDONLY | O_CLOEXEC);
  // Synced before the rename, so the destination's name never points at data not yet on disk.
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) return failed(std::string("the video cannot be written: ") + std::strerror(errno));
  // rename replaces an existing destination in one step, since both names are in the same folder.
  if (::rename(temporary.path().c_str(), destination.c_str()) != 0) {
    return failed(std::string("the video cannot be put in place: ") + std::strerror(errno));
  }
  temporary.keep();
  // Progress reaches 1.0 only here, after the rename, and only on success.
  if (progress) progress(1.0);
  return ExportOutcome{true, destination, ""};
}

void FfmpegVideoExporter::exportPassthrough(const std::filesystem::path& source,
                                            const std::filesystem::path& destination, Progress progress,
                                            Completion done) {
  foundation::dispatch::async(
      foundation::dispatch::Priority::Default,
      [source, destination, progress = std::move(progress), done = std::move(done)]() mutable {
        Progress onMain;
        if (progress) {
          // Each report is posted to the main run loop, before the outcome is posted, so the order
          // of progress then completion holds.
          onMain = [progress](double fraction) {
            foundation::RunLoop::main().post([progress, fraction] { progress(fraction); });
          };
        }
        ExportOutcome outcome = run(source, destination, onMain);
        // Drops this thread's copy of the caller's progress before the final post.
        onMain = nullptr;
        // The callers' blocks (which may hold screens) are handed to the main thread and end there.
        foundation::RunLoop::main().post(
            [done = std::move(done), progress = std::move(progress), outcome = std::move(outcome)] {
              if (done) done(outcome);
            });
      });
}

void ScriptedVideoExporter::exportPassthrough(const std::filesystem::path& source,
                                              const std::filesystem::path& destination, Progress progress,
                                              Completion done) {
  // Only recorded; nothing is posted until the test calls reportProgress, complete or fail.
  requests_.push_back(Request{source, destination, std::move(progress), std::move(done)});
}

void ScriptedVideoExporter::reportProgress(size_t index, double fraction) {
  // Copied, so the posted block does not refer into requests_.
  auto progress = requests_.at(index).progress;
  if (progress) foundation::RunLoop::main().post([progress, fraction] { progress(fraction); });
}

void ScriptedVideoExporter::complete(size_t index) {
  // Progress 1.0 is posted before the outcome, as run() and exportPassthrough order them.
  reportProgress(index, 1.0);
  const Request& request = requests_.at(index);
  auto done = request.done;
  ExportOutcome outcome{true, request.destination, ""};
  if (done) foundation::RunLoop::main().post([done, outcome] { done(outcome); });
}

void ScriptedVideoExporter::fail(size_t index, std::string error) {
  // No progress is posted, matching the real exporter, which never reports 1.0 on a failure.
  auto done = requests_.at(index).done;
  ExportOutcome outcome{false, {}, std::move(error)};
  if (done) foundation::RunLoop::main().post([done, outcome] { done(outcome); });
}

}  // namespace services
