// The benchmarks' data files and their figures.
//
// A data file holds the model's schema and many rows. It is built once with plain SQLite (the indexes
// dropped, every row inserted by one prepared statement in one transaction, then the indexes made
// again) and kept in the build folder under its name and a fingerprint of the schema, so a later run,
// and a run at 1,000,000 notes, starts at once. A benchmark works on a scratch copy and removes it.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/store/entity.h"

namespace bench {

// Inserts records into the data file being built.
class Inserter {
 public:
  explicit Inserter(sqlite3* db) : db_(db) {}
  ~Inserter();
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;

  template <store::Record R>
  void insert(const R& record) {
    insert(R::entity(), &record);
  }

 private:
  void insert(const store::EntityDescription& entity, const void* record);

  sqlite3* db_;
  std::map<const store::EntityDescription*, sqlite3_stmt*> statements_;
};

// The data file `name` of `model` filled by `fill`, built on first use. `name` must change whenever
// `fill` makes other rows (the schema's fingerprint is added to it by this function).
std::filesystem::path dataFile(const std::string& name, const store::Model& model,
                               const std::function<void(Inserter&)>& fill);

// Copies `data` (a data file) to `file`, replacing what is there.
void copyDataFile(const std::filesystem::path& data, const std::filesystem::path& file);

// A folder of its own under the temporary folder, removed by removeScratch() and in any case when the
// process exits, whether its benchmarks succeeded or failed. Its first use also removes the folders that
// killed runs left behind. Everything a benchmark writes goes below it.
std::filesystem::path scratch();
// The folder `name` below scratch(), made when missing.
std::filesystem::path scratchFolder(const std::string& name);
void removeScratch();

// The main of a benchmark program on the store: runs the benchmarks the command line names, then closes
// the store and removes scratch().
void runBenchmarksOnTheStore(int argc, char** argv);

// Fixes the allocator's thresholds for the whole run (call first in main): glibc otherwise moves its mmap
// threshold as blocks are freed and trims the heap when its top is free, so a benchmark's figures would
// depend on what the benchmarks before it allocated and freed. With these, every case, store and floor
// alike, allocates from a heap that is never given back and never maps a block of its own below 64 MiB.
void fixAllocator();

// The text of a "/memo/all_my_memos" success reply with `count` notes of ten sets, as the service writes
// it: each note about 400 bytes of JSON plus `fillerBytes` more in its answer (250,000 small notes make
// about 101 MB).
std::string notesReplyText(int count, std::size_t fillerBytes = 0);

// The counter in which a benchmark reports its slowest single operation, in microseconds (see SlowestOf).
inline constexpr std::string_view kSlowestCounter = "slowest_us";

// Times each operation of a benchmark's loop and reports the slowest one in kSlowestCounter when it ends.
class SlowestOf {
 public:
  explicit SlowestOf(benchmark::State& state) : state_(state) {}
  ~SlowestOf() { state_.counters[std::string(kSlowestCounter)] = slowest_; }
  SlowestOf(const SlowestOf&) = delete;
  SlowestOf& operator=(const SlowestOf&) = delete;

  // Runs `operation` once and keeps its time when it is the slowest yet.
  template <class F>
  void time(F&& operation) {
    const auto start = std::chrono::steady_clock::now();
    operation();
    slowest_ = std::max(slowest_, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }

 private:
  benchmark::State& state_;
  double slowest_ = 0;
};

// The figures of one run, kept as they are reported: each benchmark's median when it is repeated,
// otherwise its one result, in microseconds.
class Figures : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // The figure of the benchmark `name` ("BM_X/1000"), or a negative number when it did not run.
  double operator[](const std::string& name) const;
  // Prints a heading for the lines that follow.
  static void heading(const char* title);

  // A table line "label  store  floor  ratio  [goal]" for each pair that ran. `goal` is the largest
  // ratio allowed (0 for none) and the line says whether it held.
  void ratio(const std::string& label, const std::string& store, const std::string& floor, double goal = 0) const;
  // A line "label  median  slowest run  [limit]" with a limit in microseconds (0 for none) that every
  // run (each repetition's figure) must keep, and the slowest single operation when the benchmark
  // reports it (SlowestOf). Run without --benchmark_report_aggregates_only, which hides the runs.
  void figure(const std::string& label, const std::string& name, double limit = 0) const;
  // The growth of `names` (the same operation at growing sizes, each with its size): each figure
  // divided by the previous one, beside the growth of the size.
  void growth(const std::string& label, const std::vector<std::pair<std::string, int64_t>>& names) const;

 private:
  std::map<std::string, double> figures_;
  std::map<std::string, double> slowest_;
  std::map<std::string, double> slowestOne_;
};

}  // namespace bench
