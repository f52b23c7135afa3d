// The home screen built and drawn for a user with 500 sets and 100,000 notes (ten subjects, a due list
// in every subject), once today's plan exists: a new MainPageVC as the root of the window, its set
// list loaded twice as on the first appearance, laid out and rendered to an image. Target: under 50 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "home/main_page_vc.h"
#include "model/data_model.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "plan/course_utils.h"
#include "plan/review_manager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

constexpr int kNotes = 100000;
constexpr int kSets = 500;
constexpr int kSubjects = 10;
const char* const kUser = "user-1";

// A store in a fresh folder, filled once: the notes spread over the sets, one in 50 due today, each
// set's subject by its index; the user logged in and today's plan built.
void setUp() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  foundation::Clock::install(
      std::make_shared<foundation::ManualClock>(foundation::fromLocalTime({2026, 3, 10, 10, 0, 0})));
  const auto folder = bench::scratchFolder("home");
  setenv("VARNELO_HOME", folder.c_str(), 1);
  setUpDataStore();
  auto context = store::newContext();
  std::vector<std::shared_ptr<void>> keep;
  keep.reserve(kNotes + kSets + 1);
  for (int s = 0; s < kSets; ++s) {
    auto set = context->create<MemoSet>();
    const CourseInfo& course = kCourseCatalogue[s % kSubjects];
    set->native_set_id = "set-" + std::to_string(s);
    set->course_id = std::string(course.course_ids[1]);
    set->courese_name = std::string(course.name);
    set->set_name = "知识集 " + std::to_string(s);
    set->last_edit_time = 1770000000 + s;
    set->user_id = kUser;
    set->isupload = true;
    keep.push_back(set);
  }
  for (int i = 0; i < kNotes; ++i) {
    auto memo = context->create<Memo>();
    const int s = i % kSets;
    const CourseInfo& course = kCourseCatalogue[s % kSubjects];
    memo->title = "<p>问题 " + std::to_string(i) + "</p>";
    memo->content = "<p>答案 " + std::to_string(i) + "</p>";
    memo->native_memo_id = std::to_string(1770000000000LL + i);
    memo->native_set_id = "set-" + std::to_string(s);
    memo->course_id = std::string(course.course_ids[1]);
    memo->course_name = std::string(course.name);
    memo->create_time = std::to_string(1770000000 + i);
    memo->due_time = i % 50 == 0 ? "2026-03-09" : "2026-04-01";
    memo->plan_update_time = "2026-03-01";
    memo->allow_review = "1";
    memo->reviewed_times_in_plan = i % 3;
    memo->last_edit_time = 1770000000 + i;
    memo->user_id = kUser;
    memo->is_upload = true;
    keep.push_back(memo);
  }
  auto user = context->create<User>();
  user->user_id = kUser;
  user->isLogin = true;
  keep.push_back(user);
  context->saveThrough();
  ReviewManager::defaultValue();  // today's plan exists before the screen is built
}

void BM_HomeScreenBuiltAndDrawn(benchmark::State& state) {
  setUp();
  auto window = ui::Window::create();
  window->makeKeyAndVisible();
  auto& loop = foundation::RunLoop::main();
  for (auto _ : state) {
    auto home = MainPageVC::create();
    window->setRootViewController(ui::NavigationController::create(home));
    loop.runUntilIdle();
    auto image = ui::renderImage(*window);
    benchmark::DoNotOptimize(image);
    state.PauseTiming();
    window->setRootViewController(nullptr);
    loop.runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["target_ms"] = 50;
}
BENCHMARK(BM_HomeScreenBuiltAndDrawn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
