// Device services: the poster of a 1080p video (floor: below 100 ms), and the pass-through export of a
// 50 MB video against decoding it (floor: the export at least 5x faster, since nothing is re-encoded).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/services/asset_library.h"
#include "platform/services/video_export.h"
#include "support/video_maker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 50 MiB, that is 52,428,800 bytes, passed to the large clip's maker as its minimumBytes; main's
// ratio and the MB counter both rest on this clip.
constexpr int64_t kLargeVideoBytes = 50LL * 1024 * 1024;

// The two test clips in a scratch folder of their own, made once and removed with the folder when
// this object is destroyed.
struct Videos {
  fs::path folder;
  fs::path clip1080p;
  fs::path large;

  Videos() {
    std::string pattern = (fs::temp_directory_path() / "varnelo-services-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is held in a
    // writable std::string.
    folder = ::mkdtemp(pattern.data());
    clip1080p = folder / "clip.mov";
    large = folder / "large.mov";
    testsupport::makeVideo(clip1080p, {.width = 1920, .height = 1080, .frames = 60});
    // One noisy frame at quality 3, so the file's size comes from the frame data rather than from
    // the frame count.
    testsupport::makeVideo(large, {.width = 1920, .height = 1080, .frames = 1, .quality = 3, .noise = true,
                                   .minimumBytes = kLargeVideoBytes});
  }
  ~Videos() { fs::remove_all(folder); }
};

Videos& videos() {
  // A function-local static, made on the first call and destroyed at program exit, which removes
  // the folder.
  static Videos v;
  return v;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_Poster1080p(benchmark::State& state) {
  services::FileAssetLibrary library(graphics::Size{375, 667});
  for (auto _ : state) {
    auto lookup = library.lookUp(videos().clip1080p);
    if (!lookup.asset) state.SkipWithError(lookup.error.c_str());
    benchmark::DoNotOptimize(lookup);
  }
}
BENCHMARK(BM_Poster1080p)->Unit(benchmark::kMillisecond);

// Set by the export and decode benchmarks from their last iteration and read by main once all runs
// are over.
double exportMs = 0;
double decodeMs = 0;

void BM_PassThroughExport50MB(benchmark::State& state) {
  const fs::path out = videos().folder / "export.mov";
  for (auto _ : state) {
    const auto start = Clock::now();
    auto outcome = services::FfmpegVideoExporter::run(videos().large, out, nullptr);
    exportMs = millisecondsSince(start);
    if (!outcome.completed) state.SkipWithError(outcome.error.c_str());
    // SetIterationTime takes seconds, and UseManualTime makes it the time the run reports.
    state.SetIterationTime(exportMs / 1000);
    // Removed each time so that every iteration writes a new output file.
    fs::remove(out);
  }
  state.counters["MB"] = double(fs::file_size(videos().large)) / (1024 * 1024);
}
BENCHMARK(BM_PassThroughExport50MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Decode50MB(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    const int frames = testsupport::decodeAllVideoFrames(videos().large);
    decodeMs = millisecondsSince(start);
    state.SetIterationTime(decodeMs / 1000);
    state.counters["frames"] = frames;
  }
}
BENCHMARK(BM_Decode50MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Making the clips here keeps their cost out of every benchmark's time.
  videos();  // made before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both stay 0 if a filter skipped either benchmark; then no ratio is printed. Example: decoding
  // 900 ms and exporting 150 ms print 6.0x.
  if (exportMs > 0 && decodeMs > 0) {
    std::printf("pass-through export %.1f ms, decoding %.1f ms: the export is %.1fx faster (floor 5x)\n", exportMs,
                decodeMs, decodeMs / exportMs);
  }
  return 0;
}
