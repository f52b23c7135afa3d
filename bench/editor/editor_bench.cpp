// The note editor with the real page in WebKitGTK (needs an X display: run under xvfb-run).
//
// Opening: from making the editor view (with a page process started ahead, as the application does)
// to the page's "callback-dom-loaded" report; floor 300 ms. Typing: from a key press in the page to the
// native editorTextDidChange; floor 5 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "editor/kn_editor_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/web/gtk_web_view.h"

namespace {

using Clock = std::chrono::steady_clock;

bool runUntil(const std::function<bool()>& condition) {
  return foundation::RunLoop::main().runUntil(condition, std::chrono::seconds(30));
}

void prepareProcess() {
  web::GtkWebView::prewarm();
  runUntil([] { return web::GtkWebView::prewarmed(); });
}

void BM_OpenEditorToDomLoaded(benchmark::State& state) {
  if (!web::startToolkit()) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  for (auto _ : state) {
    prepareProcess();
    const auto start = Clock::now();
    auto view = KNEditorView::create(graphics::Rect(0, 0, 375, 667));
    bool ready = false;
    KNEditorViewDelegate delegate;
    delegate.editorViewDidFinishLoadingDOM = [&ready](KNEditorView&) { ready = true; };
    view->setDelegate(std::move(delegate));
    if (!runUntil([&] { return ready; })) {
      state.SkipWithError("the page did not report ready");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_OpenEditorToDomLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KeyPressToTextDidChange(benchmark::State& state) {
  if (!web::startToolkit()) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  prepareProcess();
  auto page = web::GtkWebView::create(graphics::Rect(0, 65, 375, 602));
  auto view = KNEditorView::create(graphics::Rect(0, 0, 375, 667), page);
  bool ready = false;
  int changes = 0;
  int styleReports = 0;
  Clock::time_point delivered;
  KNEditorViewDelegate delegate;
  delegate.editorViewDidFinishLoadingDOM = [&ready](KNEditorView&) { ready = true; };
  delegate.editorTextDidChange = [&](KNEditorView&) {
    delivered = Clock::now();
    ++changes;
  };
  // The last report of a key press: the iteration waits for it, so the next one starts on a quiet page.
  delegate.editorView_stylesForCurrentSelection = [&styleReports](KNEditorView&, const std::vector<std::string>&) {
    ++styleReports;
  };
  view->setDelegate(std::move(delegate));
  if (!runUntil([&] { return ready; })) {
    state.SkipWithError("the page did not report ready");
    return;
  }
  view->enableEditing();
  view->contentField()->focus();
  for (auto _ : state) {
    const int before = changes;
    const int stylesBefore = styleReports;
    const auto start = Clock::now();
    page->typeText("a");
    if (!runUntil([&] { return changes > before && styleReports > stylesBefore; })) {
      state.SkipWithError("no editorTextDidChange");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(delivered - start).count());
  }
}
BENCHMARK(BM_KeyPressToTextDidChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
