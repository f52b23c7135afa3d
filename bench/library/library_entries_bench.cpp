// The library's entries screen: row heights of library entries measured cold and answered from memory,
// and opening the screen for many tags (a chain of "/wiki/wiki_list" requests to the development service
// on 127.0.0.1) to its first drawn picture, with the heights cold and warm. Prints the figures.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/note_text_heights.h"
#include "library/subject_detail_vc.h"
#include "library/wiki_cell.h"
#include "model/data_model.h"
#include "model/user.h"
#include "plan/guide_manager.h"
#include "plan/string_sha1.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "server/dev_server.h"
#include "server/knowledge_library.h"

namespace {

// Every leaf tag of every subject of the senior-secondary phase.
std::vector<devserver::library::Tag> leafTags() {
  std::vector<devserver::library::Tag> leaves;
  // A leaf is a tag of level 4 or deeper that no other tag of its own subject names as parent; the
  // check scans the subject's list once per tag, and a subject whose tags are absent adds nothing.
  for (const auto& subject : devserver::library::subjectsOfPhase("3")) {
    const auto tags = devserver::library::tagsOfSubject(subject.id).value_or(std::vector<devserver::library::Tag>{});
    for (const auto& tag : tags) {
      bool parent = false;
      for (const auto& other : tags) parent = parent || other.parentId == tag.id;
      if (!parent && tag.level >= 4) leaves.push_back(tag);
    }
  }
  return leaves;
}

// Per-process setup for the opening benchmark: a home folder, a running development server that
// requests go to, a registered account and a saved logged-in user carrying that account's session.
struct Environment {
  std::filesystem::path home;
  std::unique_ptr<devserver::DevServer> server;

  Environment() {
    // The process id in the folder name gives each run its own folder.
    home = std::filesystem::temp_directory_path() / ("varnelo-library-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    setenv("VARNELO_HOME", home.c_str(), 1);
    devserver::Options options;
    options.passwordIterations = 1000;
    server = std::make_unique<devserver::DevServer>(options);
    server->start();
    net::setBaseUrl(server->apiBaseUrl());
    setUpDataStore();
    httplib::Client client(server->baseUrl());
    httplib::Params form{{"username", "bench@example.com"}, {"password", sha1("secret")}};
    auto result = client.Post("/api/user/register", form);
    // Parsing without exceptions: a failed request or an unreadable body gives a discarded value,
    // so the user is still saved as logged in but with no session id.
    auto reply = nlohmann::json::parse(result ? result->body : "", nullptr, false);
    auto& context = store::mainContext();
    auto user = context.create<User>();
    user->user_id = "bench-user";
    user->isLogin = true;
    if (reply.is_object() && reply["response_data"].is_object()) {
      user->session_id = reply["response_data"].value("session_id", "");
    }
    context.saveIntoParent();
    GuideManager::sharedInstance().setFinishGuide2_inReview(true);
  }
  ~Environment() {
    server->stop();
    store::cleanUp();
    std::filesystem::remove_all(home);
  }
};

// Built on the first call only, so the server starts just for the benchmark that asks for it; at
// exit the destructor stops the server and deletes the folder.
Environment& environment() {
  static Environment instance;
  return instance;
}

std::vector<Wiki> allEntries() {
  std::vector<Wiki> entries;
  for (const auto& tag : leafTags()) {
    // A tag with no entries adds none.
    for (const auto& e : devserver::library::entriesOfTag(tag.id, "http://127.0.0.1:1/images/").value_or(
             std::vector<devserver::library::Entry>{})) {
      Wiki wiki;
      wiki.tag_id = e.tagId;
      wiki.title = e.title;
      wiki.content = e.content;
      entries.push_back(std::move(wiki));
    }
  }
  return entries;
}

// Heights of every entry of the phase, collapsed and expanded: measured (range 0) or remembered (1).
void BM_RowHeights(benchmark::State& state) {
  const auto entries = allEntries();
  const bool warm = state.range(0) == 1;
  // Warm runs fill the remembered heights once, before timing, so every round answers from memory.
  if (warm) {
    for (const auto& e : entries) WikiCell::getCellHeightWithCellData_andExpend(e, true);
  }
  for (auto _ : state) {
    if (!warm) {
      // Cold runs forget all heights with the clock paused, so each round times only the
      // measuring.
      state.PauseTiming();
      NoteTextHeights::shared().clear();
      state.ResumeTiming();
    }
    double total = 0;
    for (const auto& e : entries) total += WikiCell::getCellHeightWithCellData_andExpend(e, true);
    benchmark::DoNotOptimize(total);
  }
  state.counters["entries"] = double(entries.size());
  state.SetLabel(warm ? "warm (remembered)" : "cold (measured)");
}

// Pushes the entries screen for every leaf of the phase and draws its first picture.
void BM_OpenEntriesToFirstPicture(benchmark::State& state) {
  environment();
  const bool warm = state.range(0) == 1;
  std::vector<std::shared_ptr<TagModel>> tags;
  for (const auto& leaf : leafTags()) {
    auto tag = std::make_shared<TagModel>();
    tag->tagid = leaf.id;
    tag->level = leaf.level;
    tag->name = std::string(leaf.name);
    tags.push_back(tag);
  }
  size_t rows = 0;
  for (auto _ : state) {
    // A fresh window with an empty navigation root is built and settled off the clock, so the
    // timed part starts at the push.
    state.PauseTiming();
    if (!warm) NoteTextHeights::shared().clear();
    auto window = ui::Window::create();
    window->makeKeyAndVisible();
    auto navigation = ui::NavigationController::create(std::make_shared<ui::ViewController>());
    window->setRootViewController(navigation);
    foundation::RunLoop::main().runUntilIdle();
    state.ResumeTiming();

    auto screen = SubjectDetailVC::create();
    screen->setAllTagArray(tags);
    screen->setSectionName("全部");
    screen->setCourse_id("16");
    // The push is unanimated, and running the loop until idle lets the screen finish its queued
    // work before the picture is taken.
    navigation->pushViewController(screen, false);
    foundation::RunLoop::main().runUntilIdle();
    auto picture = ui::renderImage(*window);
    benchmark::DoNotOptimize(picture);
    // Only the last round's row count is kept for the counter.
    rows = size_t(screen->totalRows());

    state.PauseTiming();
    // Dropping the root and settling the loop happens off the clock, so no round pays for the
    // previous screen's teardown.
    window->setRootViewController(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["tags"] = double(tags.size());
  state.counters["entries"] = double(rows);
  state.SetLabel(warm ? "heights remembered" : "heights measured");
}

// Argument 0 means cold and 1 means warm for both benchmarks; the opening benchmark is limited to
// five rounds.
BENCHMARK(BM_RowHeights)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEntriesToFirstPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
