// One upload pass over 10,000 pending new notes against the development service on loopback: the time
// until every request has been handed to the HTTP layer (the pass's steps have returned), and the time
// until every reply has been applied to the store. Prints both with the cost per note.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "editor/pv_image_cache.h"
#include "model/data_model.h"
#include "model/memo.h"
#include "model/user.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "server/dev_server.h"
#include "sync/upload_manager.h"

namespace {

constexpr int kNotes = 10000;
using Clock = std::chrono::steady_clock;

nlohmann::json call(const devserver::DevServer& server, const std::string& path, const httplib::Params& form) {
  httplib::Client client(server.baseUrl());
  auto result = client.Post("/api" + path, form);
  if (!result) throw std::runtime_error(path + ": no reply");
  return nlohmann::json::parse(result->body)["response_data"];
}

void loginAndFill(const devserver::DevServer& server) {
  auto account = call(server, "/user/register",
                      {{"username", "bench@example.com"}, {"password", std::string(40, 'a')}});
  auto& context = store::mainContext();
  auto user = context.create<User>();
  user->user_id = account["user_id"].get<std::string>();
  user->session_id = account["session_id"].get<std::string>();
  user->isLogin = true;
  for (int i = 0; i < kNotes; ++i) {
    auto note = context.create<Memo>();
    note->title = "<p>Question " + std::to_string(i) + "</p>";
    note->content = "<div>The answer to question " + std::to_string(i) + ", with an example.</div>";
    note->native_memo_id = std::to_string(1773108000000LL + i);
    note->native_set_id = "1773100000";
    note->create_time = "1773108000";
    note->plan_update_time = "2026-03-10";
    note->due_time = "2026-03-11";
    note->allow_review = "1";
    note->last_edit_time = 1773108000;
    note->user_id = user->user_id;
  }
  context.saveThrough();
}

void BM_UploadPass(benchmark::State& state) {
  auto home = std::filesystem::temp_directory_path() / ("varnelo-sync-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  setenv("VARNELO_HOME", home.c_str(), 1);
  foundation::LogCapture quiet;
  devserver::Options options;
  options.passwordIterations = 1000;
  devserver::DevServer server(options);
  server.start();
  net::setBaseUrl(server.apiBaseUrl());
  setUpDataStore();
  loginAndFill(server);
  auto images = PVImageCache::initWithNamespace("bench");
  UploadManager manager(*images, net::UploadClient(server.uploadUrl()));

  for (auto _ : state) {
    std::atomic<Clock::time_point> handed{};
    const auto start = Clock::now();
    manager.startupload_fromSettingwithSuccBlock([&](bool) { handed = Clock::now(); });
    foundation::RunLoop::main().runUntilIdle();
    const auto applied = Clock::now();
    const double handedMs = std::chrono::duration<double, std::milli>(handed.load() - start).count();
    const double appliedMs = std::chrono::duration<double, std::milli>(applied - start).count();
    state.SetIterationTime(appliedMs / 1000);
    state.counters["handed_ms"] = handedMs;
    state.counters["applied_ms"] = appliedMs;
    state.counters["handed_us_per_note"] = handedMs * 1000 / kNotes;
    state.counters["applied_us_per_note"] = appliedMs * 1000 / kNotes;
    const auto uploaded = store::mainContext().count<Memo>("is_upload == %@", {true});
    const int stored = server.noteCount(store::mainContext().findFirst<User>("isLogin == %@", {true})->user_id.value());
    std::printf("handed to HTTP: %.0f ms (%.1f us/note); replies applied: %.0f ms (%.1f us/note); "
                "%lld of %d notes uploaded, %d stored by the service\n",
                handedMs, handedMs * 1000 / kNotes, appliedMs, appliedMs * 1000 / kNotes,
                static_cast<long long>(uploaded), kNotes, stored);
  }
  store::cleanUp();
  server.stop();
  std::filesystem::remove_all(home);
}

BENCHMARK(BM_UploadPass)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
