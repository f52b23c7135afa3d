// Accounts and start-up on large stores.
//
// First pull: the merge of an account with 10,000 notes (100 sets, the subject list, a token; the plan
// built) from its four reply texts, beside the floor: the same note rows bulk-inserted with plain SQLite
// calls in one transaction into the store's own Memo table and indexes. Target: at most 3x the floor.
//
// Launch: from the application delegate's launch to the first screen drawn, with 100,000 notes of the
// logged-in user in the store and the plan built the day before (so the launch rebuilds it). Target:
// below 300 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "account/first_pull.h"
#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "model/data_model.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/review_plain.h"
#include "model/subject.h"
#include "model/user.h"
#include "plan/course_utils.h"
#include "plan/review_manager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/analytics.h"
#include "platform/services/push_client.h"
#include "platform/services/reachability.h"
#include "platform/store/store.h"
#include "platform/ui/render.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kPullNotes = 10000;
constexpr int kLaunchNotes = 100000;
constexpr int kSets = 100;
constexpr const char* kUser = "100001";

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A fresh data folder with a manual clock at 2026-03-10 10:00 (Asia/Shanghai) and quiet services.
struct Environment {
  std::filesystem::path home;
  std::shared_ptr<foundation::ManualClock> clock;
  foundation::LogCapture quiet;  // keeps the debug lines off the figures

  explicit Environment(const char* name) {
    home = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ::setenv("VARNELO_HOME", home.c_str(), 1);
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    clock = std::make_shared<foundation::ManualClock>(foundation::fromLocalTime({2026, 3, 10, 10, 0, 0}));
    foundation::Clock::install(clock);
    auto network = std::make_shared<services::ManualNetworkSource>();
    network->setConnection(services::NetworkStatus::NotReachable);
    services::NetworkSource::install(network);
    services::PushClient::install(std::make_shared<services::ScriptedPushClient>());
    services::Analytics::install(std::make_shared<services::RecordingAnalytics>());
  }
  ~Environment() {
    store::cleanUp();
    std::filesystem::remove_all(home);
  }
};

void logIn() {
  auto user = store::mainContext().create<User>();
  user->user_id = kUser;
  user->session_id = "session";
  user->education_phase = "3";
  user->isLogin = true;
  store::mainContext().saveThrough();
}

std::string courseOf(int set) { return std::to_string(15 + set % 10); }

json noteItem(int i) {
  return {{"native_memo_id", std::to_string(1773108000000LL + i)},
          {"native_set_id", std::to_string(1773100000 + i % kSets)},
          {"memo_id", "m" + std::to_string(i)},
          {"title", "<p>Question " + std::to_string(i) + "</p>"},
          {"content", "<div>The answer to question " + std::to_string(i) + ", with an example.</div>"},
          {"img", ""},
          {"wiki_id", ""},
          {"allow_review", "1"},
          {"create_time", "1773108000"},
          {"plan_update_time", "2026-03-09"},
          {"due_time", i % 3 == 0 ? "2026-03-10" : "2026-03-12"},
          {"forgotten_times", 1},
          {"reviewed_times", 2},
          {"reviewed_times_in_plan", i % 3},
          {"last_edit_time", 1773108000 + i}};
}

std::string envelope(json data) {
  return json{{"response_code", 10000}, {"response_data", std::move(data)}, {"response_error_message", ""}}.dump();
}

std::vector<FirstPull::Reply> pullReplies() {
  json sets = json::array(), notes = json::array(), subjects = json::array();
  for (int s = 0; s < kSets; ++s) {
    sets.push_back({{"native_set_id", std::to_string(1773100000 + s)},
                    {"set_name", "集 " + std::to_string(s)},
                    {"course_id", courseOf(s)},
                    {"create_time", "1773100000"},
                    {"last_edit_time", 1773100000}});
  }
  for (int i = 0; i < kPullNotes; ++i) notes.push_back(noteItem(i));
  for (int s = 0; s < 10; ++s) subjects.push_back({{"id", s + 1}, {"name", "科目"}, {"course_id", 15 + s}});
  return {{"/memo_set/all_sets", envelope(sets)},
          {"/memo/all_my_memos", envelope(notes)},
          {"/tag/subject_list", envelope(subjects)},
          {"/memo/upload_token", envelope({{"upload_token", "token"}})}};
}

// The floor: the note rows inserted with one prepared statement in one transaction, into a file with the
// store's own schema (the Memo table and the indexes the application's queries need, which every insert
// keeps up to date), with the store's settings. The rows are handed over parsed; the pull parses its reply.
double plainSqlInsert(const std::filesystem::path& file, const json& notes) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  store::Store::open(file, dataModel());  // the schema, made and closed
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA mmap_size = 1073741824", nullptr,
               nullptr, nullptr);
  const auto start = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO Memo(user_id, native_memo_id, native_set_id, memo_id, title, content, img, wiki_id,"
                     " allow_review, create_time, plan_update_time, due_time, course_id, course_name,"
                     " forgotten_times, reviewed_times, reviewed_times_in_plan, last_edit_time, is_upload, isdelete,"
                     " reviewmodify, modify, activity_status_change)"
                     " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,0,0,0,0)",
                     -1, &insert, nullptr);
  for (const auto& note : notes) {
    int i = 1;
    auto text = [&](const std::string& value) { sqlite3_bind_text(insert, i++, value.c_str(), -1, SQLITE_TRANSIENT); };
    text(kUser);
    for (const char* key : {"native_memo_id", "native_set_id", "memo_id", "title", "content", "img", "wiki_id",
                            "allow_review", "create_time", "plan_update_time", "due_time"}) {
      text(note[key].get<std::string>());
    }
    const int set = std::stoi(note["native_set_id"].get<std::string>()) - 1773100000;
    text(courseOf(set));
    text(CourseUtils::courseid_to_courename(courseOf(set)));
    for (const char* key : {"forgotten_times", "reviewed_times", "reviewed_times_in_plan", "last_edit_time"}) {
      sqlite3_bind_int64(insert, i++, note[key].get<int64_t>());
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double ms = msSince(start);
  sqlite3_close(db);
  return ms;
}

void BM_FirstPull10000Notes(benchmark::State& state) {
  Environment environment("varnelo-account-bench-pull");
  setUpDataStore();
  logIn();
  const auto replies = pullReplies();
  const json notes = json::parse(replies[1].text)["response_data"];
  for (auto _ : state) {
    state.PauseTiming();
    auto& context = store::mainContext();
    context.deleteAll<Memo>("", {});
    context.deleteAll<MemoSet>("", {});
    context.deleteAll<ReviewPlain>("", {});
    context.saveThrough();
    const double floorMs = plainSqlInsert(environment.home / "floor.sqlite", notes);
    auto received = replies;  // the merge takes the texts, as the pull takes them from its requests
    state.ResumeTiming();

    const auto start = Clock::now();
    FirstPull::merge(kUser, std::move(received));
    const double pullMs = msSince(start);
    state.SetIterationTime(pullMs / 1000);
    state.counters["pull_ms"] = pullMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["pull_to_floor"] = pullMs / floorMs;
    std::printf("first pull of %d notes (merge, plan built): %.1f ms; plain SQL bulk insert of the same rows in "
                "one transaction: %.1f ms; ratio %.2f (target <= 3); %lld notes stored\n",
                kPullNotes, pullMs, floorMs, pullMs / floorMs,
                static_cast<long long>(store::mainContext().count<Memo>()));
  }
}

// The first screen after a launch: the home screen asks for today's plan (which rebuilds it on a new day).
AppScreens launchScreens() {
  AppScreens screens = applicationScreens();
  auto home = screens.home;
  screens.home = [home] {
    ReviewManager::getReviewCoureDataArray_Today();
    return home();
  };
  return screens;
}

void fillLaunchStore() {
  setUpDataStore();
  logIn();
  auto& context = store::mainContext();
  for (int s = 0; s < kSets; ++s) {
    auto set = context.create<MemoSet>();
    set->native_set_id = std::to_string(1773100000 + s);
    set->user_id = kUser;
    set->course_id = courseOf(s);
    set->isupload = true;
  }
  static const char* const kNames[] = {"语文", "数学", "英语", "物理", "化学", "生物", "历史", "地理", "政治", "其他"};
  for (int i = 0; i < kLaunchNotes; ++i) {
    auto note = context.create<Memo>();
    note->user_id = kUser;
    note->native_memo_id = std::to_string(1773108000000LL + i);
    note->native_set_id = std::to_string(1773100000 + i % kSets);
    note->title = "<p>Question " + std::to_string(i) + "</p>";
    note->content = "<div>The answer to question " + std::to_string(i) + ".</div>";
    note->course_name = kNames[i % kSets % 10];
    note->allow_review = "1";
    note->due_time = i % 5 == 0 ? "2026-03-10" : "2026-04-10";
    note->reviewed_times_in_plan = i % 3;
    note->last_edit_time = 1773108000 + i;
    note->is_upload = true;
  }
  context.saveThrough();
  ReviewManager::defaultValue();
  store::cleanUp();
}

void BM_LaunchToFirstScreen100000Notes(benchmark::State& state) {
  Environment environment("varnelo-account-bench-launch");
  fillLaunchStore();
  for (auto _ : state) {
    state.PauseTiming();
    environment.clock->advance(std::chrono::hours(24));  // each launch is on a new day: the plan is rebuilt
    state.ResumeTiming();

    const auto start = Clock::now();
    auto delegate = std::make_shared<AppDelegate>(launchScreens());
    delegate->application_didFinishLaunchingWithOptions(json::object());
    auto picture = ui::renderImage(*delegate->window());
    const double launchMs = msSince(start);
    benchmark::DoNotOptimize(picture);
    state.SetIterationTime(launchMs / 1000);
    state.counters["launch_ms"] = launchMs;
    std::printf("launch to the first screen drawn with %d notes (plan rebuilt): %.1f ms (target < 300)\n",
                kLaunchNotes, launchMs);

    state.PauseTiming();
    delegate.reset();
    foundation::RunLoop::main().runUntilIdle();
    store::cleanUp();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FirstPull10000Notes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFirstScreen100000Notes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
