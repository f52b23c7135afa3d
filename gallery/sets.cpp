// Pictures of a set's screen and of the note search, on a window of the main screen's size with a store
// seeded for a logged-in user and a manual clock, so that animations can be run to their end.
#include <memory>
#include <string>
#include <vector>

#include "editor/pv_image_cache.h"
#include "gallery.h"
#include "library/detail_vc.h"
#include "library/search_vc.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "seed.h"

namespace gallery {
namespace {

constexpr const char* kUser = "gallery-user";
constexpr const char* kSetId = "1773000000";

// The date n days from the manual clock's now, as local yyyy-mm-dd: day(0) is today and day(-1)
// yesterday.
std::string day(int n) {
  return foundation::formatLocal(foundation::Clock::current().now() + std::chrono::hours(24) * n, "%Y-%m-%d");
}

// The font is a third of the shorter side, so a 320 by 180 picture gets a 60-point word.
graphics::ImagePtr picture(int width, int height, graphics::Color color, const std::string& word) {
  graphics::Canvas canvas(graphics::Size{double(width), double(height)});
  canvas.fillRect(graphics::Rect(0, 0, width, height), color);
  graphics::TextStyle style;
  style.font = graphics::Font::boldSystemFont(std::min(width, height) / 3.0);
  style.color = graphics::Color::white();
  style.alignment = graphics::TextAlignment::Center;
  style.verticalAlignment = graphics::VerticalAlignment::Center;
  canvas.drawText(word, graphics::Rect(0, 0, width, height), style);
  return canvas.snapshot();
}

// step is stored as reviewed_times_in_plan, and dueInDays becomes the due date through day().
struct SampleNote {
  const char* id;
  std::string title;
  std::string content;
  int step;
  int dueInDays;
};

std::vector<SampleNote> sampleNotes() {
  // The base URL is joined to the same key that seedStore caches the figure under, so the fourth
  // note's img names the cached picture.
  const std::string base = net::imageBaseUrl();
  return {
      {"1773100000001", "<div>一元二次方程 ax<sup>2</sup> + bx + c = 0 的求根公式是什么？</div>",
       "<div>x<sub>1,2</sub> = (−b ± √(b<sup>2</sup> − 4ac)) / 2a，其中 Δ = b<sup>2</sup> − 4ac ≥ 0。</div>", 1, 0},
      {"1773100000002", "<div>勾股定理</div>",
       "<div style=\"background-color:#fff1b8\">直角三角形两直角边的平方和等于斜边的平方：a<sup>2</sup> + b<sup>2</sup> = "
       "c<sup>2</sup>。</div>",
       3, 5},
      {"1773100000003", "<div>三角函数诱导公式</div>",
       "<ul><li>sin(π − α) = sin α</li><li>cos(π − α) = −cos α</li><li>tan(π + α) = tan α</li></ul>", 2, 0},
      {"1773100000004", "<div>如图，求阴影部分的面积。</div><div><img src=\"" + base +
                            "202603/memo/figure.jpg\" width=\"160\" height=\"90\"></div>",
       "<div>S = πr<sup>2</sup> − a<sup>2</sup></div>", 0, 1},
      {"1773100000005", "<div>等差数列前 n 项和</div>", "<div>S<sub>n</sub> = n(a<sub>1</sub> + a<sub>n</sub>) / 2</div>",
       0, 0},
  };
}

// An empty store with one logged-in user, one set of 数学 and the sample notes.
std::shared_ptr<MemoSet> seedStore() {
  freshStore(kUser);
  store::Context& context = store::mainContext();
  auto set = context.create<MemoSet>();
  set->native_set_id = kSetId;
  set->course_id = "16";
  set->courese_name = "数学";
  set->set_name = "高一数学 · 代数与几何公式";
  set->user_id = kUser;
  // Edit times run 1773000001, 1773000002 and so on, one apart, in the order of sampleNotes.
  int64_t edited = 1773000000;
  for (const SampleNote& sample : sampleNotes()) {
    auto note = context.create<Memo>();
    note->native_memo_id = sample.id;
    note->native_set_id = kSetId;
    note->title = sample.title;
    note->content = sample.content;
    note->course_id = "16";
    note->course_name = "数学";
    note->user_id = kUser;
    note->reviewed_times_in_plan = sample.step;
    note->due_time = day(sample.dueInDays);
    // Every note's plan was last updated yesterday, whatever its due day.
    note->plan_update_time = day(-1);
    note->allow_review = "1";
    note->last_edit_time = ++edited;
  }
  context.saveIntoParent();
  // The figure is cached after the notes are saved, and runUntilIdle lets queued work finish
  // before any screen is built.
  PVImageCache::sharedImageCache().storeImage_forKey_toDisk_complectBlock(
      picture(320, 180, graphics::Color::fromRGBA8(70, 130, 180), "阴影 S"), "202603/memo/figure.jpg", false, nullptr);
  foundation::RunLoop::main().runUntilIdle();
  return set;
}

// The window and the screens it shows; the window keeps them alive.
std::shared_ptr<ui::Window> screenWindow(const std::shared_ptr<ui::ViewController>& root) {
  // The window is made key and visible before its root is set, and the loop is drained so the
  // root's first layout is done on return.
  auto window = ui::Window::create();
  window->makeKeyAndVisible();
  window->setRootViewController(root);
  foundation::RunLoop::main().runUntilIdle();
  return window;
}

// Keeps the window alive together with the detail screen, so a picture can act on the screen after
// setup.
struct DetailScene {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<DetailVC> screen;
};

DetailScene detailScene() {
  auto set = seedStore();
  // A blank screen under the detail screen gives it a back item; half a second of clock after the
  // push lets it settle.
  auto navigation = ui::NavigationController::create(std::make_shared<ui::ViewController>());
  auto window = screenWindow(navigation);
  auto screen = DetailVC::create();
  screen->setMemoSet(set);
  navigation->pushViewController(screen, false);
  advance(0.5);
  return {window, screen};
}

ui::ViewPtr detailAtRest(const Context&) { return detailScene().window; }

ui::ViewPtr detailPulledDown(const Context&) {
  DetailScene scene = detailScene();
  // A negative offset pulls the table past its top, as a finger dragging down would.
  scene.screen->mainTable()->setContentOffset(graphics::Point{0, -360});
  advance(0.2);
  return scene.window;
}

ui::ViewPtr detailScrolledUp(const Context&) {
  DetailScene scene = detailScene();
  // Through the offsets a finger passes, so the head fades as it does while scrolling.
  for (double y = -270; y <= 120; y += 30) scene.screen->mainTable()->setContentOffset(graphics::Point{0, y});
  advance(0.2);
  return scene.window;
}

ui::ViewPtr detailNoteSheet(const Context&) {
  DetailScene scene = detailScene();
  scene.screen->showNoteActionsForRow(1);
  // Half a second runs the sheet's appearance to its end before the window is returned.
  advance(0.5);
  return scene.window;
}

ui::ViewPtr detailSetMenu(const Context&) {
  DetailScene scene = detailScene();
  scene.screen->showTopView();
  advance(0.5);
  return scene.window;
}

// The search screen is presented over a blank root, then the text is typed and Return pressed,
// with half a second of clock after each step. "sup" occurs in the stored HTML of three sample
// notes, through their sup tags, and "Pythagoras" in none.
ui::ViewPtr searchWith(const std::string& text) {
  seedStore();
  auto root = std::make_shared<ui::ViewController>();
  auto window = screenWindow(root);
  auto screen = SearchVC::create();
  root->present(screen, false);
  advance(0.5);
  window->keyboard().insertText(text);
  window->keyboard().pressReturn();
  advance(0.5);
  return window;
}

ui::ViewPtr searchResults(const Context&) { return searchWith("sup"); }
ui::ViewPtr searchNothingFound(const Context&) { return searchWith("Pythagoras"); }

// Each Registration pairs a picture name with its builder; as namespace-scope constants they are
// built during static initialization.
const Registration kDetailRest("set-detail-at-rest", detailAtRest);
const Registration kDetailPulled("set-detail-pulled-down", detailPulledDown);
const Registration kDetailScrolled("set-detail-scrolled-up", detailScrolledUp);
const Registration kDetailSheet("set-detail-note-sheet", detailNoteSheet);
const Registration kDetailMenu("set-detail-set-menu", detailSetMenu);
const Registration kSearchResults("search-results", searchResults);
const Registration kSearchEmpty("search-nothing-found", searchNothingFound);

}  // namespace
}  // namespace gallery
