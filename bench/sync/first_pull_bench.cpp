// The memory of a first pull's merge: a "/memo/all_my_memos" reply of small notes (25,000 notes, about
// 10 MB, and 250,000, about 101 MB) handed to FirstPull::merge as the request hands its text over, into a
// store holding the logged-in user. Each case runs in a process of its own (forked after the reply text is
// made, so the text is the only large thing it starts with).
//
// Figures: the peak of the C++ heap in use during the merge, above what was in use before the reply
// arrived (so the reply text counts), counted by this program's operator new; the peak of SQLite's own
// allocations; the process's peak resident size. The floor is the reply itself: a merge that held the
// text once and nothing else would peak at 1x. Goal: the heap's peak stays within 4x the reply.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "account/first_pull.h"
#include "bench_data.h"
#include "logged_in_store.h"
#include "model/memo.h"
#include "platform/foundation/log.h"
#include "platform/store/store.h"

// Our operator new takes its memory from malloc, so our operator delete gives it back with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Bytes handed out by operator new and not yet deleted, and their highest value since the last reset.
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t live = gLive.fetch_add(::malloc_usable_size(p), std::memory_order_relaxed) + ::malloc_usable_size(p);
  std::size_t peak = gPeak.load(std::memory_order_relaxed);
  while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p;
}

void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  gLive.fetch_sub(::malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n == 0 ? 1 : n)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n == 0 ? 1 : n)); }
void* operator new(std::size_t n, std::align_val_t a) {
  return counted(std::aligned_alloc(static_cast<std::size_t>(a), (n + static_cast<std::size_t>(a) - 1) &
                                                                     ~(static_cast<std::size_t>(a) - 1)));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace {

constexpr const char* kUser = "100001";

struct Result {
  double seconds = 0;
  double peakHeapMb = 0;
  double sqlitePeakMb = 0;
  double peakRssMb = 0;
  long long notes = 0;
};

// In the case's own process: a store with the user logged in, then the merge of `text`.
Result mergeOnce(const std::filesystem::path& home, std::string text) {
  foundation::LogCapture quiet;
  bench::openLoggedInStore(home, kUser);
  // What was in use before the reply arrived: the reply is part of what the merge holds.
  const std::size_t before = gLive.load() - ::malloc_usable_size(text.data());
  gPeak = gLive.load();
  ::sqlite3_memory_highwater(1);
  std::vector<FirstPull::Reply> replies;
  replies.push_back({"/memo/all_my_memos", std::move(text)});

  Result result;
  const auto start = std::chrono::steady_clock::now();
  FirstPull::merge(kUser, std::move(replies));
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peakHeapMb = static_cast<double>(gPeak.load() - before) / 1e6;
  result.sqlitePeakMb = static_cast<double>(::sqlite3_memory_highwater(0)) / 1e6;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  result.peakRssMb = usage.ru_maxrss / 1024.0;
  result.notes = store::mainContext().count<Memo>();
  return result;
}

void BM_FirstPullMerge(benchmark::State& state) {
  const int notes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string text = bench::notesReplyText(notes);
    const double replyMb = static_cast<double>(text.size()) / 1e6;
    const auto home = bench::scratchFolder("first-pull-" + std::to_string(notes));
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      const Result r = mergeOnce(home, std::move(text));
      (void)!::write(pipeEnds[1], &r, sizeof r);
      ::_exit(0);
    }
    Result r;
    const bool got = ::read(pipeEnds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::waitpid(child, nullptr, 0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    if (!got) {
      state.SkipWithError("the merging process ended without a result");
      return;
    }
    state.SetIterationTime(r.seconds);
    state.counters["reply_mb"] = replyMb;
    state.counters["peak_heap_mb"] = r.peakHeapMb;
    state.counters["heap_x_reply"] = r.peakHeapMb / replyMb;
    state.counters["sqlite_peak_mb"] = r.sqlitePeakMb;
    state.counters["peak_rss_mb"] = r.peakRssMb;
    state.counters["notes_stored"] = static_cast<double>(r.notes);
    std::printf("%7d notes, reply %6.1f MB: merged in %5.1f s; heap peak %6.1f MB = %.2fx the reply (floor 1x, "
                "goal 4x: %s); SQLite peak %.1f MB; resident peak %.0f MB; %lld notes stored\n",
                notes, replyMb, r.seconds, r.peakHeapMb, r.peakHeapMb / replyMb,
                r.peakHeapMb / replyMb <= 4 ? "held" : "MISSED", r.sqlitePeakMb, r.peakRssMb, r.notes);
  }
}

BENCHMARK(BM_FirstPullMerge)->Arg(25'000)->Arg(250'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
