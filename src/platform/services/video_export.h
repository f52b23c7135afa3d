// The pass-through export of a picked video: its video and audio streams copied, without re-encoding, into
// a new file of the source's own container type, with the index at the front (for playing over the
// network), as the temporary-folder copy the note refers to.
//
// Progress (0..1, rising) and the completion arrive on the main run loop, in that order: the progress
// reaches 1.0 exactly once, just before a successful completion, and never on a failure. The file is
// written under a temporary name beside the destination and renamed into place only when whole, so a
// failed export (a source that cannot be read or has no video stream, a missing or unwritable folder, a
// full disk) leaves no file behind and reports why.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace services {

struct ExportOutcome {
  bool completed = false;
  std::filesystem::path file;  // the destination, when completed
  std::string error;           // why not, otherwise
};

class VideoExporter {
 public:
  using Progress = std::function<void(double fraction)>;
  using Completion = std::function<void(const ExportOutcome& outcome)>;

  virtual ~VideoExporter() = default;

  // The exporter of the process: the installed one, else an FfmpegVideoExporter made on first use.
  static VideoExporter& shared();
  static void install(std::shared_ptr<VideoExporter> exporter);

  // Main thread. An existing destination file is replaced only by a completed export.
  virtual void exportPassthrough(const std::filesystem::path& source, const std::filesystem::path& destination,
                                 Progress progress, Completion done) = 0;
};

// libavformat remux on a dispatch queue.
class FfmpegVideoExporter final : public VideoExporter {
 public:
  void exportPassthrough(const std::filesystem::path& source, const std::filesystem::path& destination,
                         Progress progress, Completion done) override;

  // The export itself, on the calling thread; `progress` is called on that thread (the benchmark uses it).
  static ExportOutcome run(const std::filesystem::path& source, const std::filesystem::path& destination,
                           const Progress& progress);
};

// Records each export for the test to drive: progress, completion or failure, each posted to the main loop.
class ScriptedVideoExporter final : public VideoExporter {
 public:
  struct Request {
    std::filesystem::path source;
    std::filesystem::path destination;
    Progress progress;
    Completion done;
  };

  void exportPassthrough(const std::filesystem::path& source, const std::filesystem::path& destination,
                         Progress progress, Completion done) override;

  const std::vector<Request>& requests() const { return requests_; }
  // REQUIRES: index < requests().size().
  void reportProgress(size_t index, double fraction);
  void complete(size_t index);  // progress 1.0, then a completion
  void fail(size_t index, std::string error);

 private:
  std::vector<Request> requests_;
};

}  // namespace services
