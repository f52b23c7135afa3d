// The note search and a set's screen on 100,000 notes of one user, 10,000 of them in one set.
//
// Search: NoteSearch beside its floor, one plain SQL query with instr() on the same file (on the texts
// as bytes, as the search compares them), both making every match's row available; for a text found
// once and for one found in 1,000 notes. Target: at most 1.5 times the floor.
//
// Opening the set of 10,000 notes to its first drawn screen (push, load, the list's heights, the visible
// cells and the whole window drawn): cold (no text measured before, as on the first opening in a
// process) and warm (coming back to the screen, which reloads the list). Target: below 100 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_data.h"
#include "library/detail_vc.h"
#include "library/note_search.h"
#include "library/note_text_heights.h"
#include "model/data_model.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

constexpr int kNotes = 100000;
constexpr int kBigSet = 10000;  // notes 0 .. kBigSet - 1
const char* const kUser = "user-1";
const char* const kBigSetId = "1773000000";

std::filesystem::path folder() {
  static const auto path = bench::scratchFolder("sets");
  return path;
}

// Every note's texts are its own; "marker-<n>" of note i is in the answer of notes with i % 100 == n,
// so a marker is found 1,000 times, and "Q<i>:" once.
void fill(Memo& memo, int i) {
  memo.title = "<div>Q" + std::to_string(i) + ": what does term <b>" + std::to_string(i * 7919 % 100003) +
               "</b> mean?</div>";
  memo.content = "<div>The answer to question " + std::to_string(i) + " explains it: marker-" +
                 std::to_string(i % 100) + ", with a<sup>2</sup> + b<sup>2</sup> = c<sup>2</sup>.</div>";
  memo.course_id = "16";
  memo.course_name = "数学";
  memo.native_memo_id = std::to_string(1773100000000LL + i);
  memo.native_set_id = i < kBigSet ? kBigSetId : "1773000001";
  memo.user_id = kUser;
  memo.allow_review = "1";
  memo.due_time = "2040-01-01";
  memo.plan_update_time = "2026-03-01";
  memo.reviewed_times_in_plan = i % 4;
  memo.last_edit_time = 1773000000 + i;
}

void useStore() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  static auto clock = std::make_shared<foundation::ManualClock>(foundation::fromLocalTime({2026, 3, 10, 10, 0, 0}));
  foundation::Clock::install(clock);
  setenv("VARNELO_HOME", folder().c_str(), 1);
  setUpDataStore();
  auto context = store::newContext();
  std::vector<std::shared_ptr<Memo>> keep;
  keep.reserve(kNotes);
  for (int i = 0; i < kNotes; ++i) fill(*keep.emplace_back(context->create<Memo>()), i);
  for (const char* id : {kBigSetId, "1773000001"}) {
    auto set = context->create<MemoSet>();
    set->native_set_id = id;
    set->course_id = "16";
    set->set_name = "set " + std::string(id);
    set->user_id = kUser;
  }
  auto user = context->create<User>();
  user->user_id = kUser;
  user->isLogin = true;
  context->saveThrough();
}

const char* searchText(int64_t kind) { return kind == 0 ? "Q4242:" : "marker-42,"; }

void BM_Search_Store(benchmark::State& state) {
  useStore();
  size_t found = 0;
  for (auto _ : state) {
    auto notes = NoteSearch::find(kUser, searchText(state.range(0)));
    found = notes.size();
    benchmark::DoNotOptimize(notes);
  }
  state.counters["found"] = double(found);
}

// The floor: the same matches and all their columns, through one prepared statement.
void BM_Search_Floor(benchmark::State& state) {
  useStore();
  sqlite3* db = nullptr;
  sqlite3_open((folder() / "varnelo.sqlite").c_str(), &db);
  sqlite3_exec(db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT * FROM Memo WHERE user_id = ?1 AND isdelete = 0 AND "
                     "(instr(CAST(content AS BLOB), CAST(?2 AS BLOB)) > 0 OR instr(CAST(title AS BLOB), CAST(?2 AS BLOB)) > 0) "
                     "ORDER BY _id",
                     -1, &s, nullptr);
  const std::string text = searchText(state.range(0));
  size_t found = 0;
  for (auto _ : state) {
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, kUser, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, text.c_str(), int(text.size()), SQLITE_STATIC);
    found = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(s); ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
      ++found;
    }
  }
  state.counters["found"] = double(found);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

struct OpenedSet {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<DetailVC> screen;
  graphics::ImagePtr picture;
};

// A fresh window with a navigation controller, ready for the set's screen.
OpenedSet freshWindow() {
  OpenedSet opened;
  opened.window = ui::Window::create();
  opened.window->makeKeyAndVisible();
  opened.window->setRootViewController(ui::NavigationController::create(std::make_shared<ui::ViewController>()));
  foundation::RunLoop::main().runUntilIdle();
  return opened;
}

// Pushes the set's screen and draws the window.
void open(OpenedSet& opened) {
  auto set = store::mainContext().findFirst<MemoSet>("native_set_id == %@", {kBigSetId});
  opened.screen = DetailVC::create();
  opened.screen->setMemoSet(set);
  std::static_pointer_cast<ui::NavigationController>(opened.window->rootViewController())
      ->pushViewController(opened.screen, false);
  foundation::RunLoop::main().runUntilIdle();
  opened.picture = ui::renderImage(*opened.window);
}

void close(OpenedSet& opened) {
  opened.window->setRootViewController(nullptr);
  foundation::RunLoop::main().runUntilIdle();
}

// `cold` forgets every measured height before each opening; warm ones come after one opening.
void openSet(benchmark::State& state, bool cold) {
  useStore();
  NoteTextHeights::shared().clear();
  if (!cold) {
    OpenedSet first = freshWindow();
    open(first);
    close(first);
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (cold) NoteTextHeights::shared().clear();
    OpenedSet opened = freshWindow();
    state.ResumeTiming();
    open(opened);
    state.PauseTiming();
    if (opened.screen->mainTable()->numberOfRowsInSection(0) != 2 * kBigSet) state.SkipWithError("the set is not whole");
    close(opened);
    state.ResumeTiming();
  }
}

void BM_OpenSet_Cold(benchmark::State& state) { openSet(state, true); }
void BM_OpenSet_Warm(benchmark::State& state) { openSet(state, false); }

BENCHMARK(BM_Search_Store)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSet_Cold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenSet_Warm)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  bench::runBenchmarksOnTheStore(argc, argv);
  std::printf("targets: search at most 1.5x its floor; opening the set of %d notes below 100 ms\n", kBigSet);
  return 0;
}
