// Asset lookup, pass-through export and the pickers, on videos the tests make with FFmpeg's encoders.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <ostream>

#include "platform/foundation/run_loop.h"
#include "platform/services/asset_library.h"
#include "platform/services/media_picker.h"
#include "platform/services/video_export.h"
#include "support/environment_fixture.h"
#include "support/video_maker.h"

namespace {

namespace fs = std::filesystem;
using services::AssetKind;
using services::AssetLookup;
using services::ExportOutcome;

// Fixture for this file's tests. Each helper starts an asynchronous call, drives the main loop
// with runUntilIdle and returns what the callbacks left behind.
class MediaTest : public testsupport::AppTest {
 protected:
  // Resolves a bare name inside dataFolder(), where every file the tests make or export lands.
  fs::path file(const std::string& name) const { return dataFolder() / name; }

  // Returns the lookup result once the main loop is idle. If the callback never runs it returns no
  // asset with the error "no answer", so the test fails on the missing asset rather than on an
  // empty optional.
  AssetLookup lookUp(const fs::path& path) {
    std::optional<AssetLookup> result;
    library.assetForFile(path, [&](AssetLookup lookup) {
      // Checked inside the callback, so it tests the thread the library answers on, not the test's
      // own thread.
      EXPECT_TRUE(foundation::RunLoop::isMainThread());
      result = std::move(lookup);
    });
    // An empty result right after assetForFile returns shows the answer comes later through the
    // run loop, never inside the call.
    EXPECT_FALSE(result) << "answered inside the call";
    runUntilIdle();
    return result.value_or(AssetLookup{std::nullopt, "no answer"});
  }

  // Everything one export produced, with checks gathered while its callbacks ran so the tests can
  // assert on them afterwards.
  struct ExportRun {
    ExportOutcome outcome;
    std::vector<double> progress;
    // Becomes false if any progress callback arrives after the completion callback has run.
    bool completedAfterProgress = true;
    // Stays true only if every progress and completion callback ran on the main thread.
    bool onMainThread = true;
    int completions = 0;
  };

  // Runs a pass-through export with a fresh exporter, records each callback into an ExportRun and
  // returns once the main loop is idle.
  ExportRun exportVideo(const fs::path& source, const fs::path& destination) {
    ExportRun run;
    services::FfmpegVideoExporter exporter;
    exporter.exportPassthrough(
        source, destination,
        [&](double fraction) {
          // Combined with &&, so a single off-thread callback makes the flag false for the whole
          // run.
          run.onMainThread = run.onMainThread && foundation::RunLoop::isMainThread();
          // completions is still 0 for every progress call made before completion, so this flips
          // only on late progress.
          run.completedAfterProgress = run.completedAfterProgress && run.completions == 0;
          run.progress.push_back(fraction);
        },
        [&](const ExportOutcome& outcome) {
          run.onMainThread = run.onMainThread && foundation::RunLoop::isMainThread();
          ++run.completions;
          run.outcome = outcome;
        });
    runUntilIdle();
    // Exactly one completion is expected for success and failure alike: zero means no answer
    // arrived, and two means a double answer.
    EXPECT_EQ(run.completions, 1);
    return run;
  }

  // Every name in the data folder.
  std::set<std::string> folderContents() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dataFolder())) {
      // Names are relative to the data folder and the walk is recursive, so a leftover file in a
      // subfolder also changes the set.
      names.insert(fs::relative(entry.path(), dataFolder()).string());
    }
    return names;
  }

  // Images are fitted to a 375 x 667 screen, and the sizes the tests expect follow from it.
  services::FileAssetLibrary library{graphics::Size{375, 667}};
};

TEST_F(MediaTest, PosterIsTheFirstFrameFittedToTheScreen) {
  testsupport::makeVideo(file("clip.mov"), {.width = 1280, .height = 720, .frames = 45});
  AssetLookup lookup = lookUp(file("clip.mov"));
  ASSERT_TRUE(lookup.asset) << lookup.error;
  EXPECT_EQ(lookup.asset->kind, AssetKind::Video);
  // 45 frames in an expected 1.5 s is 30 frames a second, checked to within 0.1 s.
  EXPECT_NEAR(lookup.asset->durationSeconds, 1.5, 0.1);
  const auto& poster = lookup.asset->fullScreenImage;
  ASSERT_TRUE(poster);
  // Width limits the fit: 375 / 1280 = 0.293, and 720 x 0.293 = 210.9, which rounds to 211, well
  // under 667.
  EXPECT_EQ(poster->width(), 375);
  EXPECT_EQ(poster->height(), 211);
  // The first frame is red on the left and blue on the right; later frames are green.
  auto left = poster->pixelAt(90, 105);
  // Both samples lie on the middle row (105 of 211), one in each half of the 375-pixel width.
  auto right = poster->pixelAt(280, 105);
  EXPECT_GT(left.red, 180);
  EXPECT_LT(left.green, 80);
  EXPECT_GT(right.blue, 180);
  EXPECT_LT(right.green, 80);
  // Alpha 255 means the poster is fully opaque.
  EXPECT_EQ(left.alpha, 255);
}

// A phone held upright records its picture sideways with a display matrix that turns it back.
TEST_F(MediaTest, PosterIsTurnedUprightAndTheExportKeepsTheTurn) {
  // displayRotation 90 gives the 320 x 240 recording a display matrix.
  testsupport::makeVideo(file("upright.mov"), {.width = 320, .height = 240, .frames = 10, .displayRotation = 90});
  AssetLookup lookup = lookUp(file("upright.mov"));
  ASSERT_TRUE(lookup.asset) << lookup.error;
  auto poster = lookup.asset->fullScreenImage;
  // After the quarter turn the frame is 240 x 320. That fits inside 375 x 667 as it is and is not
  // enlarged.
  ASSERT_EQ(poster->width(), 240);
  ASSERT_EQ(poster->height(), 320);
  // The left half (red) of the recorded frame is on top after a clockwise quarter turn.
  auto top = poster->pixelAt(120, 60);
  auto bottom = poster->pixelAt(120, 260);
  EXPECT_GT(top.red, 180);
  EXPECT_GT(bottom.blue, 180);

  // The export copies streams unchanged, so looking up the result must find the same display
  // matrix and give the same upright poster.
  ExportRun run = exportVideo(file("upright.mov"), file("export.mov"));
  ASSERT_TRUE(run.outcome.completed) << run.outcome.error;
  AssetLookup exported = lookUp(file("export.mov"));
  ASSERT_TRUE(exported.asset) << exported.error;
  EXPECT_EQ(exported.asset->fullScreenImage->width(), 240);
  EXPECT_GT(exported.asset->fullScreenImage->pixelAt(120, 60).red, 180);
}

TEST_F(MediaTest, PhotoFullScreenImageFitsTheScreenAndIsNeverEnlarged) {
  // A blue 3000 x 1500 PNG, far larger than the screen, next to a red 100 x 80 JPEG that is
  // smaller than it.
  graphics::writePngFile(*graphics::Image::filled(3000, 1500, graphics::Color{0, 0, 1, 1}), file("wide.png"));
  auto small = graphics::encodeJpeg(*graphics::Image::filled(100, 80, graphics::Color{1, 0, 0, 1}), 0.9);
  std::ofstream(file("small.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(small.data()), small.size());

  AssetLookup wide = lookUp(file("wide.png"));
  ASSERT_TRUE(wide.asset) << wide.error;
  EXPECT_EQ(wide.asset->kind, AssetKind::Photo);
  EXPECT_EQ(wide.asset->fullScreenImage->width(), 375);
  // 375 / 3000 = 0.125, and 1500 x 0.125 = 187.5, which rounds to 188.
  EXPECT_EQ(wide.asset->fullScreenImage->height(), 188);

  // The camera's capture goes to the cropper at full size.
  graphics::ImagePtr original;
  std::string error = "no answer";
  // The callback gets an image or an error string. error keeps "no answer" for the failure message
  // if the callback never runs.
  library.originalImage(file("wide.png"), [&](graphics::ImagePtr image, std::string e) {
    original = std::move(image);
    error = std::move(e);
  });
  runUntilIdle();
  ASSERT_TRUE(original) << error;
  // The full 3000 width, not the 375 of the fitted image.
  EXPECT_EQ(original->width(), 3000);

    // 100 x 80 already fits within 375 x 667, so it keeps its size: fitting only shrinks.
    AssetLookup smallPhoto = lookUp(file("small.jpg"));
  ASSERT_TRUE(smallPhoto.asset) << smallPhoto.error;
  EXPECT_EQ(smallPhoto.asset->fullScreenImage->width(), 100);
  EXPECT_EQ(smallPhoto.asset->fullScreenImage->height(), 80);
}

// Bad picked files: each is a clear lookup error, never a crash or a hang.
struct BadFile {
  const char* name;
  // Makes the bad file at the given path, and may also make side files next to it.
  std::function<void(const fs::path&)> make;
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// Writes the bytes as they are in binary mode; an empty string still creates an empty file.
void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns the first fraction of the source's bytes, rounded down: 1001 bytes at 0.5 give 500.
std::string truncatedCopy(const fs::path& source, double fraction) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.substr(0, size_t(bytes.size() * fraction));
}

// Each entry makes one kind of bad input at the test's path. "vanished" makes nothing, so the path
// does not exist, and "folder" puts a directory there.
const BadFile kBadFiles[] = {
    {"garbage", [](const fs::path& p) { writeBytes(p, std::string(5000, '\x5a') + "not a video at all"); }},
    {"empty", [](const fs::path& p) { writeBytes(p, ""); }},
    {"truncatedVideo",
     [](const fs::path& p) {
       // The whole video stays beside the target as "<path>.whole.mov"; only its first half
       // becomes the picked file.
       testsupport::makeVideo(p.string() + ".whole.mov", {.frames = 20});
       writeBytes(p, truncatedCopy(p.string() + ".whole.mov", 0.5));
     }},
    {"truncatedJpeg",
     [](const fs::path& p) {
       auto jpeg = graphics::encodeJpeg(*graphics::Image::filled(400, 300, graphics::Color{1, 0, 0, 1}), 0.9);
       // Keeps the first third of a valid JPEG, so its header is there but its image data ends
       // early.
       writeBytes(p, std::string(jpeg.begin(), jpeg.begin() + jpeg.size() / 3));
     }},
    {"pngOverTheImageLimits",
     [](const fs::path& p) {
       // A valid PNG signature and header chunk announcing 40000 x 40000 pixels.
       const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0, 0, 0x9c, 0x40, 0, 0, 0x9c, 0x40, 8, 6, 0, 0, 0, 0x6e, 0x0e, 0x2f, 0x3b};
       // Only the signature and the header chunk are written, with no image data after them.
       writeBytes(p, std::string(reinterpret_cast<const char*>(head), sizeof head));
     }},
    {"enormousFileOfZeros", [](const fs::path& p) { writeBytes(p, ""), fs::resize_file(p, int64_t(4) << 30); }},
    {"enormousJpeg",
     [](const fs::path& p) {
       auto jpeg = graphics::encodeJpeg(*graphics::Image::filled(40, 30, graphics::Color{1, 0, 0, 1}), 0.9);
       writeBytes(p, std::string(jpeg.begin(), jpeg.end()));
       // Grown to 4 << 30 = 4294967296 bytes, so a valid 40 x 30 JPEG is followed by zeros.
       fs::resize_file(p, int64_t(4) << 30);  // sparse: takes no disk
     }},
    {"videoWithoutVideoStream",
     [](const fs::path& p) {
       // An audio-only file, renamed to the bare path so no extension hints at what it holds.
       testsupport::makeVideo(p.string() + ".m4a", {.video = false});
       fs::rename(p.string() + ".m4a", p);
     }},
    {"vanished", [](const fs::path&) {}},
    {"folder", [](const fs::path& p) { fs::create_directory(p); }},
};

// Runs each test below once per kBadFiles entry.
class BadPickedFile : public MediaTest, public testing::WithParamInterface<BadFile> {};

TEST_P(BadPickedFile, LookupFailsWithAReason) {
  const fs::path path = file("picked");
  // The file is named "picked" with no extension, so neither lookup nor export can lean on the
  // name.
  GetParam().make(path);
  AssetLookup lookup = lookUp(path);
  EXPECT_FALSE(lookup.asset);
  // A non-empty error is required, not just a missing asset.
  EXPECT_FALSE(lookup.error.empty());
}

TEST_P(BadPickedFile, ExportFailsAndLeavesNoFile) {
  const fs::path path = file("picked");
  GetParam().make(path);
  // Taken after make, so side files such as the ".whole.mov" copy count as already present.
  const auto before = folderContents();
  ExportRun run = exportVideo(path, file("out.mov"));
  EXPECT_FALSE(run.outcome.completed);
  EXPECT_FALSE(run.outcome.error.empty());
  // A failed export must never report progress 1.0.
  EXPECT_TRUE(std::find(run.progress.begin(), run.progress.end(), 1.0) == run.progress.end());
  // An unchanged folder means neither an output file nor a temporary file remains.
  EXPECT_EQ(folderContents(), before);
}

// Each case's name becomes the suffix of its test names.
INSTANTIATE_TEST_SUITE_P(Files, BadPickedFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

struct ContainerCase {
  const char* extension;
  // The container name the probe should report for the output, in the form of FFmpeg's demuxer
  // format names.
  const char* container;
  // True for mov and mp4, whose exports must also have their index at the front.
  bool quickTimeFamily;
};

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.extension; }

class PassThroughExport : public MediaTest, public testing::WithParamInterface<ContainerCase> {};

TEST_P(PassThroughExport, CopiesEveryStreamIntoTheSameContainerType) {
  // The destination always ends in .mov, yet the mkv case expects matroska, so the container type
  // follows the source, not the destination name.
  const fs::path source = file(std::string("source.") + GetParam().extension);
  testsupport::makeVideo(source, {.width = 320, .height = 240, .frames = 60});
  const fs::path destination = file("export.mov");
  ExportRun run = exportVideo(source, destination);
  ASSERT_TRUE(run.outcome.completed) << run.outcome.error;
  EXPECT_EQ(run.outcome.file, destination);
  EXPECT_TRUE(run.onMainThread);
  EXPECT_TRUE(run.completedAfterProgress);

  // Progress rises, reaches 1.0 exactly once, at the end.
  ASSERT_FALSE(run.progress.empty());
  // Non-decreasing, so repeated values are allowed.
  EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
  EXPECT_EQ(run.progress.back(), 1.0);
  // Exactly one 1.0, and back() being 1.0 puts it last.
  EXPECT_EQ(std::count(run.progress.begin(), run.progress.end(), 1.0), 1);

  const auto in = testsupport::probeMedia(source);
  const auto out = testsupport::probeMedia(destination);
  // The same stream list with two streams in total, so no stream is dropped or added.
  EXPECT_EQ(out.streams, in.streams);
  EXPECT_EQ(out.streams.size(), 2u);
  // The same video packet count shows packets are copied, not re-encoded.
  EXPECT_EQ(out.videoPackets, in.videoPackets);
  EXPECT_NEAR(out.durationSeconds, in.durationSeconds, 0.05);
  EXPECT_EQ(out.container, GetParam().container);
  EXPECT_EQ(out.majorBrand, in.majorBrand);
  if (GetParam().quickTimeFamily) {
    // The index (the moov box) must sit before the media data, so playback can begin before the
    // whole file has been read.
    EXPECT_TRUE(out.indexAtFront) << "made for playing over the network";
  }
  // All 60 source frames still decode from the copy.
  EXPECT_EQ(testsupport::decodeAllVideoFrames(destination), 60);

  // Only the source and the export may remain; any temporary file the exporter used must be gone.
  EXPECT_EQ(folderContents(), (std::set<std::string>{source.filename().string(), "export.mov"}))
      << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Containers, PassThroughExport,
                         testing::Values(ContainerCase{"mov", "mov,mp4,m4a,3gp,3g2,mj2", true},
                                         ContainerCase{"mp4", "mov,mp4,m4a,3gp,3g2,mj2", true},
                                         ContainerCase{"mkv", "matroska,webm", false}),
                         [](const testing::TestParamInfo<ContainerCase>& info) {
                           return std::string(info.param.extension);
                         });

struct DestinationCase {
  const char* name;
  std::function<fs::path(const fs::path& folder)> make;  // returns the destination
  // When true, the export runs under a 20 000-byte file size limit.
  bool diskFills = false;
};

// While alive, every write past `bytes` in a file fails, as on a disk that has filled up.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    // SIGXFSZ would otherwise end the process when a write passes the limit. Ignoring it makes
    // that write fail with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // Only the soft limit changes. previous_ keeps the original so the destructor can put it back.
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous_); }

 private:
  rlimit previous_{};
};

void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

class ExportDestination : public MediaTest, public testing::WithParamInterface<DestinationCase> {};

TEST_P(ExportDestination, FailureLeavesNoHalfWrittenFile) {
  testsupport::makeVideo(file("source.mov"), {.frames = 60});
  // make may create files, such as "plain", and does so before the snapshot.
  const fs::path destination = GetParam().make(dataFolder());
  const auto before = folderContents();
  std::optional<ScopedFileSizeLimit> limit;
  // Set after the source video was written, so only the export's writes run into it.
  if (GetParam().diskFills) limit.emplace(20'000);
  ExportRun run = exportVideo(file("source.mov"), destination);
  // Lifted right after the export so nothing else in the test runs under the limit.
  limit.reset();
  EXPECT_FALSE(run.outcome.completed);
  EXPECT_FALSE(run.outcome.error.empty());
  EXPECT_EQ(folderContents(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ExportDestination,
    testing::Values(DestinationCase{"missingFolder", [](const fs::path& f) { return f / "gone" / "export.mov"; }},
                    DestinationCase{"folderIsAFile",
                                    [](const fs::path& f) {
                                      // A file named "plain" stands where the destination's folder
                                      // should be.
                                      writeBytes(f / "plain", "x");
                                      return f / "plain" / "export.mov";
                                    }},
                    DestinationCase{"fullDisk", [](const fs::path& f) { return f / "export.mov"; }, true}),
    [](const testing::TestParamInfo<DestinationCase>& info) { return std::string(info.param.name); });

TEST_F(MediaTest, ScriptedPickerAnswersOncePerPresentation) {
  services::ScriptedMediaPicker picker;
  std::vector<std::optional<fs::path>> answers;
  // Collects answers in the order they arrive.
  auto record = [&](std::optional<fs::path> picked) { answers.push_back(std::move(picked)); };
  picker.present(services::PickerSource::PhotoLibrary, record);
  picker.present(services::PickerSource::Camera, record);
  // pick answers the first presentation and cancel answers the second. Neither answer is delivered
  // until the main loop runs.
  picker.pick("/tmp/a.jpg");
  picker.cancel();
  EXPECT_TRUE(answers.empty());
  runUntilIdle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], fs::path("/tmp/a.jpg"));
  EXPECT_FALSE(answers[1]);
  // Once both presentations are answered, nothing is showing.
  EXPECT_FALSE(picker.isShowing());
}

}  // namespace
