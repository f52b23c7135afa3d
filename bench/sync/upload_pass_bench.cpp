// One upload pass over 10,000 pending new notes against the development service on loopback: the time
// until every request has been handed to the HTTP layer (the pass's steps have returned), and the time
// until every reply has been applied to the store. Beside it, the floor: the same requests (built by
// the pass's own request class, for a second account) sent by plain libcurl with the same number in
// flight to the same service. Prints both with the cost per note and their ratio.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "bench_data.h"
#include "api/upload_requests.h"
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

// Sets how many pending notes are created, and is the divisor of every per-note figure printed
// below.
constexpr int kNotes = 10000;
using Clock = std::chrono::steady_clock;

// Uses a new httplib client for each call and returns only the "response_data" member of the JSON
// reply. It throws runtime_error only when no reply arrives at all. The HTTP status is not
// checked, so a body that is not JSON makes the parse throw instead.
nlohmann::json call(const devserver::DevServer& server, const std::string& path, const httplib::Params& form) {
  httplib::Client client(server.baseUrl());
  auto result = client.Post("/api" + path, form);
  if (!result) throw std::runtime_error(path + ": no reply");
  return nlohmann::json::parse(result->body)["response_data"];
}

nlohmann::json registerAccount(const devserver::DevServer& server, const std::string& email) {
  // Every account gets a password of 40 'a' characters. Callers read "user_id" and "session_id"
  // from the returned object.
  return call(server, "/user/register", {{"username", email}, {"password", std::string(40, 'a')}});
}

void loginAndFill(const devserver::DevServer& server) {
  // Registers the account on the service, then records it in the local store as the logged-in
  // User, so the pass sends this account's session and user id.
  auto account = registerAccount(server, "bench@example.com");
  auto& context = store::mainContext();
  auto user = context.create<User>();
  user->user_id = account["user_id"].get<std::string>();
  user->session_id = account["session_id"].get<std::string>();
  user->isLogin = true;
  // The notes differ only by the index i (in title, content and native_memo_id). Every other field
  // is the same for each, and all belong to the logged-in user.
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
  // Saves the user and all notes before anything below reads them back from the store.
  context.saveThrough();
}

// The pass's "/memo/add_memo" bodies for every pending note, sent with `session` instead.
std::vector<std::string> addMemoBodies(const std::string& session) {
  std::vector<std::string> bodies;
  // Reads the notes that are not yet uploaded at the moment of the call. Only the session_id field
  // is replaced, so the floor account receives the same note fields as the pass would send.
  for (const auto& note : store::mainContext().findAll<Memo>("is_upload == %@", {false})) {
    net::FormFields fields = AddMemoRequest(note).formFields();
    for (auto& [name, value] : fields) {
      if (name == "session_id") value = session;
    }
    bodies.push_back(net::urlEncodeForm(fields));
  }
  return bodies;
}

// A libcurl write callback that reports every byte as taken and keeps nothing. Returning less
// would make libcurl fail the transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// POSTs every body to `url` with plain libcurl, at most `inFlight` at a time, as the client's
// transport does (gzip accepted, no "Expect: 100-continue"). Returns the number answered with 200.
int postAll(const std::string& url, const std::vector<std::string>& bodies, int inFlight) {
  CURLM* multi = curl_multi_init();
  // An "Expect:" header with no value removes libcurl's default "Expect: 100-continue". One list
  // serves every easy handle, so it is freed only after the loop has finished all of them.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  std::size_t next = 0;
  int active = 0, succeeded = 0;
  auto add = [&](const std::string& body) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // POSTFIELDS points into the caller's string rather than copying it, so `bodies` must outlive
    // every transfer, which it does for the whole call.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_multi_add_handle(multi, easy);
    ++active;
  };
  while (next < bodies.size() && active < inFlight) add(bodies[next++]);
  while (active > 0) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      long status = 0;
      curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      // Counts a transfer only when curl finished without error and the status is 200. Any other
      // outcome is dropped silently.
      succeeded += message->data.result == CURLE_OK && status == 200 ? 1 : 0;
      curl_multi_remove_handle(multi, message->easy_handle);
      curl_easy_cleanup(message->easy_handle);
      --active;
      if (next < bodies.size()) add(bodies[next++]);
    }
    // Waits up to 1000 ms for socket activity, so the loop does not spin between performs.
    if (active > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  curl_slist_free_all(headers);
  curl_multi_cleanup(multi);
  return succeeded;
}

void BM_UploadPass(benchmark::State& state) {
  const auto home = bench::scratchFolder("sync");
  // Set before any of the setup below runs.
  setenv("VARNELO_HOME", home.c_str(), 1);
  foundation::LogCapture quiet;
  devserver::Options options;
  options.passwordIterations = 1000;
  devserver::DevServer server(options);
  server.start();
  // Must point the client at this server before the UploadManager sends anything.
  net::setBaseUrl(server.apiBaseUrl());
  setUpDataStore();
  loginAndFill(server);
  auto images = PVImageCache::initWithNamespace("bench");
  UploadManager manager(*images, net::UploadClient(server.uploadUrl()));

  for (auto _ : state) {
    // The iteration index in the address gives each iteration an account that has not been
    // registered yet. The floor's notes go to that account, so the service's count for the
    // logged-in user below includes only the pass's notes.
    const auto floorAccount = registerAccount(server, "floor" + std::to_string(state.iterations()) + "@example.com");
    const std::vector<std::string> bodies = addMemoBodies(floorAccount["session_id"].get<std::string>());
    const auto floorStart = Clock::now();
    // Runs before the pass, while no note is marked uploaded yet, so the bodies cover every
    // pending note.
    const int floorAnswered = postAll(server.apiBaseUrl() + "/memo/add_memo", bodies, net::kMaxRequestsInFlight);
    const double floorMs = std::chrono::duration<double, std::milli>(Clock::now() - floorStart).count();

    std::atomic<Clock::time_point> handed{};
    const auto start = Clock::now();
    // The callback records when the pass's steps have returned. runUntilIdle then drives the main
    // run loop until nothing is pending, and that moment is taken as every reply applied.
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
    state.counters["floor_ms"] = floorMs;
    // Above 1 when the pass is slower than plain libcurl. For example, 1,500 ms applied against a
    // 1,200 ms floor gives 1.25.
    state.counters["pass_to_floor"] = appliedMs / floorMs;
    // Compares the local notes marked uploaded with the count the service holds for the logged-in
    // user's id.
    const auto uploaded = store::mainContext().count<Memo>("is_upload == %@", {true});
    const int stored = server.noteCount(store::mainContext().findFirst<User>("isLogin == %@", {true})->user_id.value());
    std::printf("handed to HTTP: %.0f ms (%.1f us/note); replies applied: %.0f ms (%.1f us/note); "
                "%lld of %d notes uploaded, %d stored by the service\n",
                handedMs, handedMs * 1000 / kNotes, appliedMs, appliedMs * 1000 / kNotes,
                static_cast<long long>(uploaded), kNotes, stored);
    std::printf("floor (the same requests by plain libcurl, %d in flight): %.0f ms (%.1f us/note), %d of %zu "
                "answered; pass/floor %.2f\n",
                net::kMaxRequestsInFlight, floorMs, floorMs * 1000 / kNotes, floorAnswered, bodies.size(),
                appliedMs / floorMs);
  }
  // Tears down in order: the store first, then the server, and the scratch folder last.
  store::cleanUp();
  server.stop();
  bench::removeScratch();
}

BENCHMARK(BM_UploadPass)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
