// The first pull against replies a hostile or broken service could send: each case runs in a fresh process
// of its own (its peak memory is its own), against a service in another process that sends the notes reply
// byte for byte as written here. The other three replies are small successes.
//
// Cases: a gzip bomb (about 1 MB on the wire, 1 GiB inflated: refused at the reply limit, 256 MiB), and
// replies of about 100 MB under the limit, taken and merged: 250,000 small notes, and 25,000 notes of 4 KB.
// The phone holds a note and a set not yet uploaded; each must be pending and unchanged afterwards.
// Targets: each pull ends within 90 s with at most 400 MB of peak resident memory.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "account/first_pull.h"
#include "bench_data.h"
#include "logged_in_store.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "support/raw_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using Raw = testsupport::RawHttpServer;

constexpr const char* kUser = "100001";
constexpr const char* kPendingNote = "1773000000001";
constexpr const char* kPendingSet = "1773000000";

enum class Shape { GzipBomb, SmallNotes, LargeNotes };

// The notes reply of a case.
Raw::Reply notesReply(Shape shape) {
  Raw::Reply reply;
  if (shape == Shape::GzipBomb) {
    reply.contentEncoding = "gzip";
    reply.body = std::make_shared<const std::string>(Raw::gzipOf(std::size_t{1} << 30, ' '));
    return reply;
  }
  reply.body = std::make_shared<const std::string>(shape == Shape::SmallNotes ? bench::notesReplyText(250'000)
                                                                               : bench::notesReplyText(25'000, 3800));
  return reply;
}

struct Result {
  double seconds = 0;
  double peakMb = 0;
  double replyMb = 0;
  long long notes = 0;
  bool failed = false;
  bool pendingKept = false;
};

// In the client's process: a store with the user logged in and work pending, then the pull.
Result pullOnce(const std::string& url, const std::filesystem::path& home) {
  foundation::LogCapture quiet;
  auto user = bench::openLoggedInStore(home, kUser);
  user->education_phase = "3";
  auto& context = store::mainContext();
  auto set = context.create<MemoSet>();
  set->native_set_id = kPendingSet;
  set->user_id = kUser;
  set->set_name = "local";
  auto note = context.create<Memo>();
  note->native_memo_id = kPendingNote;
  note->native_set_id = kPendingSet;
  note->user_id = kUser;
  note->title = "local title";
  context.saveThrough();
  set.reset();
  note.reset();
  user.reset();
  net::setBaseUrl(url + "/api");

  Result result;
  bool done = false;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      FirstPull::kLoginSucceededNotification, [&](const foundation::Notification&) { done = true; });
  const auto start = Clock::now();
  FirstPull::start({{}, [&](const std::string&) { result.failed = done = true; }});
  foundation::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(120));
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  result.peakMb = usage.ru_maxrss / 1024.0;
  result.notes = context.count<Memo>();
  auto kept = context.findFirst<Memo>("native_memo_id == %@", {kPendingNote});
  auto keptSet = context.findFirst<MemoSet>("native_set_id == %@", {kPendingSet});
  result.pendingKept = kept && !kept->is_upload && kept->title == "local title" && keptSet && !keptSet->isupload &&
                       keptSet->set_name == "local";
  if (!done) result.failed = true;
  return result;
}

void BM_FirstPull(benchmark::State& state, Shape shape) {
  for (auto _ : state) {
    // The service: its own process, so that its memory is not the client's.
    int portPipe[2], resultPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(resultPipe) != 0) state.SkipWithError("pipe");
    const pid_t service = ::fork();
    if (service == 0) {
      Raw server;
      const Raw::Reply reply = notesReply(shape);
      server.setReply("/api/memo/all_my_memos", reply);
      char ready[96] = {};
      std::snprintf(ready, sizeof ready, "%s %zu", server.url().c_str(), reply.body->size());
      (void)!::write(portPipe[1], ready, sizeof ready);
      for (;;) ::pause();
    }
    char ready[96] = {};
    (void)!::read(portPipe[0], ready, sizeof ready);
    char url[64] = {};
    std::size_t replyBytes = 0;
    std::sscanf(ready, "%63s %zu", url, &replyBytes);
    // Made here: the child ends with _exit, so the folder is this process's to remove.
    const auto home = bench::scratchFolder("pull-" + std::to_string(state.iterations()) + "-" +
                                           std::to_string(static_cast<int>(shape)));
    const pid_t client = ::fork();
    if (client == 0) {
      const Result r = pullOnce(url, home);
      (void)!::write(resultPipe[1], &r, sizeof r);
      ::_exit(0);
    }
    Result r;
    const bool got = ::read(resultPipe[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::waitpid(client, nullptr, 0);
    ::kill(service, SIGKILL);
    ::waitpid(service, nullptr, 0);
    for (int fd : {portPipe[0], portPipe[1], resultPipe[0], resultPipe[1]}) ::close(fd);
    if (!got) {
      state.SkipWithError("the client process ended without a result");
      return;
    }
    state.SetIterationTime(r.seconds);
    state.counters["peak_mb"] = r.peakMb;
    state.counters["wire_mb"] = replyBytes / 1e6;
    state.counters["notes_stored"] = static_cast<double>(r.notes);
    state.counters["pull_failed"] = r.failed;
    state.counters["pending_kept"] = r.pendingKept;
    std::printf("%-12s wire %.1f MB: %s in %.1f s, peak %.0f MB (targets: 90 s, 400 MB), %lld notes stored, "
                "pending work %s\n",
                shape == Shape::GzipBomb ? "gzip bomb" : shape == Shape::SmallNotes ? "small notes" : "large notes",
                replyBytes / 1e6, r.failed ? "failed" : "merged", r.seconds, r.peakMb, r.notes,
                r.pendingKept ? "kept" : "LOST");
  }
}

BENCHMARK_CAPTURE(BM_FirstPull, GzipBomb, Shape::GzipBomb)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_FirstPull, SmallNotes100MB, Shape::SmallNotes)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_FirstPull, LargeNotes100MB, Shape::LargeNotes)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
