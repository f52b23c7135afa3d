// The review screen: from an answer to the next card ready, for typical notes (300 Chinese characters
// with bold and coloured words and one picture in each question and answer). One step is the front
// card's answer (the rule applied and saved into a store of 2,000 notes of a set), the back card moved
// up to the front, and a new back card built with its question and answer rendered and laid out, its
// views placed. Target: below 8 ms. The counters print the time of rendering and laying out the new
// card's two texts alone (html_ms) and its share of the step (html_share).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_data.h"
#include "typical_note.h"
#include "editor/pv_image_cache.h"
#include "model/data_model.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "notedisplay/note_render_options.h"
#include "plan/guide_manager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/html/text_view.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "review/review_vc.h"

namespace {

using bench::typicalNote;

constexpr int kNotes = 2000;
constexpr const char* kUser = "user-1";
constexpr const char* kSet = "set-1";
constexpr const char* kPictureKey = "202603/memo/5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8.jpg";

// A data folder with the user, the set and its notes, and the picture in the image store's memory.
void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto folder = bench::scratchFolder("review");
  setenv("VARNELO_HOME", folder.c_str(), 1);
  setenv("TZ", "Asia/Shanghai", 1);
  foundation::Clock::install(std::make_shared<foundation::ManualClock>(foundation::fromLocalTime({2026, 3, 10, 10, 0, 0})));
  setUpDataStore();
  GuideManager::sharedInstance().setFinishGuide1_inReview(true);

  graphics::Canvas canvas(graphics::Size{640, 480});
  canvas.fillRect(graphics::Rect(0, 0, 640, 480), graphics::Color::fromRGBA8(60, 160, 90));
  PVImageCache::sharedImageCache().storeImage_forKey_toDisk_complectBlock(canvas.snapshot(), kPictureKey, false, nullptr);
  const std::string pictureUrl = net::imageBaseUrl() + kPictureKey;

  auto context = store::newContext();
  std::vector<std::shared_ptr<Memo>> keep;
  for (int i = 0; i < kNotes; ++i) {
    auto memo = keep.emplace_back(context->create<Memo>());
    memo->title = typicalNote(i, pictureUrl);
    memo->content = typicalNote(i + kNotes, pictureUrl);
    memo->native_memo_id = std::to_string(1773000000000LL + i);
    memo->native_set_id = kSet;
    memo->user_id = kUser;
    memo->course_name = "生物";
    memo->allow_review = "1";
    memo->due_time = "2026-03-20";
    memo->plan_update_time = "2026-03-09";
    memo->last_edit_time = 1773000000 + i;
  }
  auto set = context->create<MemoSet>();
  set->native_set_id = kSet;
  set->set_name = "光合作用";
  set->user_id = kUser;
  auto user = context->create<User>();
  user->user_id = kUser;
  user->isLogin = true;
  context->saveThrough();
}

// A window with a review screen of the whole set (every note in review, in order).
struct Screen {
  std::shared_ptr<ui::Window> window = ui::Window::create(graphics::Size{375, 667});
  std::shared_ptr<ui::NavigationController> navigation =
      ui::NavigationController::create(std::make_shared<ui::ViewController>());
  std::shared_ptr<ReviewVC> review = ReviewVC::create();

  Screen() {
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    review->setReviewType(kReviewSetAll);
    review->setNative_set_id(kSet);
    navigation->pushViewController(review, false);
    settle();
  }
  ~Screen() {
    window->setRootViewController(nullptr);
    settle();
  }
  static void settle() {
    foundation::RunLoop::main().advance(std::chrono::milliseconds(600));
    foundation::RunLoop::main().runUntilIdle();
  }
};

using SteadyClock = std::chrono::steady_clock;

double millisecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The two texts of `card` rendered and laid out afresh, as a new card does; answers the milliseconds.
double renderCardTexts(ChoosePersonView& card) {
  const auto start = SteadyClock::now();
  const double width = card.bounds().width() - 20;
  for (const std::string& text : {card.memo()->title.value_or(""), card.memo()->content.value_or("")}) {
    auto view = html::AttributedTextView::create(graphics::Rect(0, 0, width, 0));
    view->setAttributedString(renderNoteHtml(ChoosePersonView::wrappedNoteHtml(text), card.renderOptions()));
    benchmark::DoNotOptimize(view->sizeThatFits(graphics::Size{width, 0}));
  }
  return millisecondsSince(start);
}

void BM_AnswerToNextCardReady(benchmark::State& state) {
  setUp();
  foundation::LogCapture quiet;  // the cards' debug lines
  auto screen = std::make_unique<Screen>();
  double stepMs = 0;
  double htmlMs = 0;
  for (auto _ : state) {
    const auto start = SteadyClock::now();
    auto front = screen->review->frontCardView();
    front->removeFromSuperview();  // as the card's exit leaves it
    screen->review->view_wasChosenWithDirection(*front, kDirectionRemembered);
    screen->window->layoutIfNeeded();  // the new back card's text views place their views
    stepMs += millisecondsSince(start);

    state.PauseTiming();
    htmlMs += renderCardTexts(*screen->review->backCardView());
    Screen::settle();  // the back card's fade-in ends
    if (screen->review->run().dataArray().size() < 2) {
      screen.reset();
      screen = std::make_unique<Screen>();
    }
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["step_ms"] = stepMs / n;
  state.counters["html_ms"] = htmlMs / n;
  state.counters["html_share"] = stepMs > 0 ? htmlMs / stepMs : 0;
  screen.reset();
  foundation::dispatch::waitForAllQueues();
}
BENCHMARK(BM_AnswerToNextCardReady)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
