// A note of the largest size the service accepts (4 MB of HTML) on the main thread.
//
// Scrolling a set's list that holds it among 40 typical notes, frame by frame as a fling does (150 points
// a frame, from the top through the notes before it, 80,000 points into it and on until its text has been
// shown for 120 frames): each frame is one turn of
// the main run loop (what background work posted back, layout slices), the list laid out and the window
// drawn. Reported: the longest frame of the scroll ("longest_frame_ms", target below 16 ms, one frame at
// 60 Hz), how many frames took longer, the mean frame, the frames after which the long note's text was
// shown whole, and the opening of the screen to its first frame apart ("open_ms"). Floor: the same set
// with a typical note in the long one's place, scrolled to its end.
//
// Opening it as a review card: the card made on the main thread ("main_thread_ms", target below 16 ms)
// and the time until its answer shows the whole text laid out for its first screen ("shown_ms", target
// below 300 ms). Floor: the same text parsed and laid out for its first screen on the spot. The same for
// the library's entry cell opening an entry with the long note as its answer.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench_data.h"
#include "typical_note.h"
#include "library/detail_cell.h"
#include "library/detail_vc.h"
#include "library/note_text_heights.h"
#include "library/wiki.h"
#include "library/wiki_cell.h"
#include "logged_in_store.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "notedisplay/note_render_options.h"
#include "platform/foundation/run_loop.h"
#include "platform/html/text_view.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "review/choose_person_view.h"

namespace {

using bench::typicalNote;

constexpr const char* kUser = "user-1";
constexpr const char* kSet = "1773000000";
constexpr const char* kFloorSet = "1773000001";  // the same notes, the long one a typical note
constexpr int kNotes = 40;
constexpr int kLongNote = 3;  // its place in the list
constexpr size_t kLongNoteBytes = 4u << 20;
constexpr double kScrollPerFrame = 150;
constexpr double kScrollInto = 80000;  // points scrolled past the long note's top, at least
constexpr int kFramesShown = 120;      // frames scrolled on once the long note's text is shown
constexpr double kFrameGoalMs = 16;

using SteadyClock = std::chrono::steady_clock;

double millisecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

std::string longNote() {
  std::string html;
  for (int i = 0; html.size() < kLongNoteBytes; ++i) html += typicalNote(i);
  return html;
}

// The user, the set and its notes, the long one among them.
void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("TZ", "Asia/Shanghai", 1);
  bench::openLoggedInStore(bench::scratchFolder("long_note"), kUser);
  auto& context = store::mainContext();
  const std::string big = longNote();
  for (const char* id : {kSet, kFloorSet}) {
    auto set = context.create<MemoSet>();
    set->native_set_id = id;
    set->set_name = "光合作用";
    set->user_id = kUser;
    set->course_id = "16";
  }
  for (int i = 0; i < 2 * kNotes; ++i) {
    const bool floor = i >= kNotes;
    auto memo = context.create<Memo>();
    memo->title = typicalNote(i % kNotes);
    memo->content = i == kLongNote ? big : typicalNote(i % kNotes + kNotes);
    memo->native_memo_id = std::to_string(1773100000000LL + i);
    memo->native_set_id = floor ? kFloorSet : kSet;
    memo->user_id = kUser;
    memo->course_name = "生物";
    memo->allow_review = "1";
    memo->due_time = "2040-01-01";
    memo->last_edit_time = 1773000000 + i;
  }
  context.saveThrough();
}

struct Frames {
  double longest = 0;
  double total = 0;
  int count = 0;
  int slow = 0;  // frames longer than the goal
  int textShownAfter = -1;

  void add(double ms) {
    slow += ms > kFrameGoalMs;
    longest = std::max(longest, ms);
    total += ms;
    ++count;
  }
};

// One frame: one turn of the main run loop without waiting (what is ready), then layout and drawing.
void frame(ui::Window& window) {
  g_main_context_iteration(nullptr, FALSE);
  window.layoutIfNeeded();
  benchmark::DoNotOptimize(ui::renderImage(window));
}

// Whether the long note's row shows its text (the cell shows none until the whole text is parsed).
bool longTextShown(ui::TableView& table) {
  auto cell = std::dynamic_pointer_cast<DetailCell>(table.cellForRowAtIndexPath({0, 2 * kLongNote + 1}));
  return cell && cell->answerDTContentView()->attributedString() != nullptr;
}

// Argument 1: the set with the long note; 0: the floor, the same set without it, scrolled to its end.
void BM_ScrollSet(benchmark::State& state) {
  setUp();
  const bool withLongNote = state.range(0) == 1;
  double openMs = 0;
  Frames frames;
  for (auto _ : state) {
    state.PauseTiming();
    NoteTextHeights::shared().clear();
    auto window = ui::Window::create(graphics::Size{375, 667});
    auto navigation = ui::NavigationController::create(std::make_shared<ui::ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    foundation::RunLoop::main().runUntilIdle();
    frames = Frames{};
    state.ResumeTiming();

    auto start = SteadyClock::now();
    auto screen = DetailVC::create();
    screen->setMemoSet(store::mainContext().findFirst<MemoSet>("native_set_id == %@", {withLongNote ? kSet : kFloorSet}));
    navigation->pushViewController(screen, false);
    frame(*window);
    openMs = millisecondsSince(start);
    ui::TableView& table = *screen->mainTable();
    double y = table.contentOffset().y;
    for (;;) {
      if (frames.count > 5000) {
        state.SkipWithError("the long note's text was never shown");
        break;
      }
      if (withLongNote) {
        const bool shownLongEnough = frames.textShownAfter >= 0 && frames.count > frames.textShownAfter + kFramesShown;
        if (y > table.rectForRowAtIndexPath({0, 2 * kLongNote + 1}).y() + kScrollInto && shownLongEnough) break;
      } else if (y > table.contentSize().height - table.bounds().height()) {
        break;
      }
      start = SteadyClock::now();
      y += kScrollPerFrame;
      table.setContentOffset(graphics::Point{0, y});
      frame(*window);
      frames.add(millisecondsSince(start));
      if (withLongNote && frames.textShownAfter < 0 && longTextShown(table)) frames.textShownAfter = frames.count;
    }

    state.PauseTiming();
    window->setRootViewController(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["open_ms"] = openMs;
  state.counters["longest_frame_ms"] = frames.longest;
  state.counters["mean_frame_ms"] = frames.total / std::max(1, frames.count);
  state.counters["frames"] = frames.count;
  state.counters["slow_frames"] = frames.slow;
  if (withLongNote) state.counters["text_shown_after_frames"] = frames.textShownAfter;
  state.counters["goal_ratio"] = frames.longest / kFrameGoalMs;  // below 1: met
}
BENCHMARK(BM_ScrollSet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// Opening the set's screen to its first frame, the main thread's time ("open_ms", target below 16 ms),
// with the long note (argument 1) or the floor set, a typical note in its place (0). The heights are
// measured cold each time, as when the set is opened first; the process has drawn a screen before.
void BM_OpenSet(benchmark::State& state) {
  setUp();
  const bool withLongNote = state.range(0) == 1;
  auto window = ui::Window::create(graphics::Size{375, 667});
  auto navigation = ui::NavigationController::create(std::make_shared<ui::ViewController>());
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  auto set = store::mainContext().findFirst<MemoSet>("native_set_id == %@", {withLongNote ? kSet : kFloorSet});
  {
    // The process's first screen loads fonts and images: the floor set is opened once untimed first.
    auto warm = DetailVC::create();
    warm->setMemoSet(store::mainContext().findFirst<MemoSet>("native_set_id == %@", {kFloorSet}));
    navigation->pushViewController(warm, false);
    frame(*window);
    navigation->popViewController(false);
    foundation::RunLoop::main().runUntilIdle();
  }
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NoteTextHeights::shared().clear();
    foundation::RunLoop::main().runUntilIdle();
    state.ResumeTiming();
    const auto start = SteadyClock::now();
    auto screen = DetailVC::create();
    screen->setMemoSet(set);
    navigation->pushViewController(screen, false);
    frame(*window);
    const double ms = millisecondsSince(start);
    longest = std::max(longest, ms);
    state.SetIterationTime(ms / 1000);
    state.PauseTiming();
    navigation->popViewController(false);
    screen.reset();
    foundation::RunLoop::main().runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["longest_open_ms"] = longest;
  state.counters["goal_ratio"] = longest / kFrameGoalMs;  // below 1: met
}
BENCHMARK(BM_OpenSet)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The card of the set's long note, as the review screen makes it (images up to the card less 20 points).
void BM_OpenLongNoteCard(benchmark::State& state) {
  setUp();
  auto memo = store::mainContext().findFirst<Memo>("native_memo_id == %@", {std::to_string(1773100000000LL + kLongNote)});
  const graphics::Rect frame(15, 110, 345, 467);
  double mainThread = 0, shown = 0;
  for (auto _ : state) {
    auto start = SteadyClock::now();
    SWKSwipeToChooseViewOptions options;
    auto card = ChoosePersonView::initWithFrame_memo_options_andDic_andDelegate(
        frame, memo, options, NoteRenderOptions::withMaxImageSize(graphics::Size{frame.width() - 20, frame.height()}), {});
    mainThread = millisecondsSince(start);
    foundation::RunLoop::main().runUntil([&] { return card->answerTV()->attributedString() != nullptr; });
    card->answerTV()->layoutIfNeeded();
    shown = millisecondsSince(start);
    state.PauseTiming();
    card.reset();
    foundation::RunLoop::main().runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["main_thread_ms"] = mainThread;
  state.counters["shown_ms"] = shown;
}
BENCHMARK(BM_OpenLongNoteCard)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the card: the text parsed and laid out for its first screen, nothing else.
void BM_OpenLongNoteCard_Floor(benchmark::State& state) {
  setUp();
  auto memo = store::mainContext().findFirst<Memo>("native_memo_id == %@", {std::to_string(1773100000000LL + kLongNote)});
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(graphics::Size{325, 467});
  for (auto _ : state) {
    auto view = html::AttributedTextView::create(graphics::Rect(0, 0, 325, 467));
    view->setAttributedString(renderNoteHtml(ChoosePersonView::wrappedNoteHtml(memo->content.value_or("")), options));
    benchmark::DoNotOptimize(view->sizeThatFits(graphics::Size{325, 0}));
    state.PauseTiming();
    view.reset();
    foundation::RunLoop::main().runUntilIdle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenLongNoteCard_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The library's entry cell opening an entry whose answer is the long note, as the entries screen fills
// it when its row is tapped: the cell filled on the main thread ("main_thread_ms", target below 16 ms)
// and the time until its answer shows the whole text laid out for its first screen ("shown_ms", target
// below 300 ms). Floor: BM_OpenLongNoteCard_Floor (the same text parsed and laid out on the spot).
void BM_OpenLongLibraryEntry(benchmark::State& state) {
  setUp();
  auto memo = store::mainContext().findFirst<Memo>("native_memo_id == %@", {std::to_string(1773100000000LL + kLongNote)});
  auto entry = std::make_shared<Wiki>();
  entry->title = memo->title.value_or("");
  entry->content = memo->content.value_or("");
  double mainThread = 0, shown = 0;
  for (auto _ : state) {
    auto start = SteadyClock::now();
    auto cell = WikiCell::create("WikiCell");
    cell->setFrame(graphics::Rect(0, 0, 375, 667));
    cell->setWikiData_andExpend_andChecked(entry, true, false);
    mainThread = millisecondsSince(start);
    foundation::RunLoop::main().runUntil([&] { return cell->contentContentView()->attributedString() != nullptr; });
    cell->layoutIfNeeded();
    shown = millisecondsSince(start);
    state.PauseTiming();
    cell.reset();
    foundation::RunLoop::main().runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["main_thread_ms"] = mainThread;
  state.counters["shown_ms"] = shown;
  state.counters["goal_ratio"] = mainThread / kFrameGoalMs;  // below 1: met
}
BENCHMARK(BM_OpenLongLibraryEntry)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  bench::runBenchmarksOnTheStore(argc, argv);
  return 0;
}
