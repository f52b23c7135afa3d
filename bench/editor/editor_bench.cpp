// The note editor with the real page in WebKitGTK (needs an X display: run under xvfb-run).
//
// Opening: from making the editor view (with a page process started ahead) to the page's
// "callback-dom-loaded" report; floor 300 ms. Typing: from a key press in the page to the native
// editorTextDidChange, the key sent to the WebKit widget as GTK would and, as the application's window
// does, through the keyboard (an editing command in the page); goal 5 ms.
//
// Tap to typing, in the application's real window (NativeWindow on the X display): the application
// launched as main() does, a user on the home screen; from a click on the home screen's add button,
// sent through the X server, to the editor taking a key: the editor ready, a click on its question
// field, a key typed there through the X server, and its text arrived on the native side
// (editorTitleDidChange). The editor is closed and the next page prepared between rounds, as a person
// pauses. Arguments: whether a page is prepared (0: none kept, the editor starts its page as before),
// and how many threads spin meanwhile (a busy 8-core machine). Goal: under 400 ms with 8 busy threads.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "bench_data.h"
#include "editor/add_memo_vc.h"
#include "editor/kn_editor_view.h"
#include "home/main_page_vc.h"
#include "model/data_model.h"
#include "model/user.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/web/gtk_web_view.h"
#include "platform/window/native_window.h"
#include "x_input.h"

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

// Argument 0: the key sent to the WebKit widget; 1: through the keyboard's first responder.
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
  // The focus ends with a report of its selection's style. Taken for a key's, it would end the first
  // round early, and every later key would meet the page still busy with its predecessor's reports.
  if (!runUntil([&] { return styleReports > 0; })) {
    state.SkipWithError("the focus was not reported");
    return;
  }
  for (auto _ : state) {
    const int before = changes;
    const int stylesBefore = styleReports;
    const auto start = Clock::now();
    if (state.range(0) == 0) {
      page->typeText("a");
    } else {
      page->insertText("a");  // the window's keyboard hands a typed key to the web view so
    }
    if (!runUntil([&] { return changes > before && styleReports > stylesBefore; })) {
      state.SkipWithError("no editorTextDidChange");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(delivered - start).count());
  }
}
BENCHMARK(BM_KeyPressToTextDidChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)->Arg(0)->Arg(1);

// --- Tap to typing in the real window ---------------------------------------------------------------

// Threads that keep cores busy while they live.
class BusyThreads {
 public:
  explicit BusyThreads(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~BusyThreads() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

struct Application {
  std::shared_ptr<AppDelegate> delegate;
  std::unique_ptr<window::NativeWindow> native;
  std::unique_ptr<testsupport::XInput> input;
  graphics::Point questionField;  // where a person clicks the question, found in the first round
};

// The application as main() launches it, in its window at a fixed place, with a logged-in user on the
// home screen. Its service is an address where nothing listens (the rounds send nothing that matters).
Application* application() {
  static std::unique_ptr<Application> app = []() -> std::unique_ptr<Application> {
    if (!web::startToolkit()) return nullptr;
    const auto folder = bench::scratchFolder("editor-tap");
    setenv("VARNELO_HOME", folder.c_str(), 1);
    for (const char* name : {"VARNELO_API_BASE_URL", "VARNELO_UPLOAD_URL", "VARNELO_IMAGE_BASE_URL"}) {
      setenv(name, "http://127.0.0.1:9/", 1);
    }
    g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);
    // The user logged in on an earlier run.
    setUpDataStore();
    {
      auto context = store::newContext();
      auto user = context->create<User>();
      user->user_id = "bench-user";
      user->isLogin = true;
      context->saveThrough();
    }
    auto app = std::make_unique<Application>();
    app->delegate = std::make_shared<AppDelegate>(applicationScreens());
    app->delegate->application_didFinishLaunchingWithOptions(nlohmann::json::object());
    app->native = std::make_unique<window::NativeWindow>(app->delegate->window());
    gtk_window_move(GTK_WINDOW(app->native->gtkWindow()), 40, 40);
    app->native->present();
    const bool shown = runUntil([&] {
      int x = 0, y = 0;
      if (GdkWindow* area = gtk_widget_get_window(app->native->drawingArea())) gdk_window_get_origin(area, &x, &y);
      return app->native->framesDrawn() > 0 && gtk_widget_get_mapped(app->native->drawingArea()) && x == 40 && y == 40;
    });
    if (!shown) return nullptr;
    app->input = std::make_unique<testsupport::XInput>(app->native->drawingArea());
    app->input->focus();
    return app;
  }();
  return app.get();
}

// The screen in front: the top of the navigation controller of the last presented controller.
std::shared_ptr<ui::ViewController> frontScreen(ui::Window& window) {
  std::shared_ptr<ui::ViewController> front = window.rootViewController();
  while (front && front->presentedViewController()) front = front->presentedViewController();
  if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(front)) return navigation->topViewController();
  return front;
}

graphics::Point centerInWindow(const ui::View& view, ui::Window& window) {
  return view.convertPointTo(graphics::Point{view.bounds().width() / 2, view.bounds().height() / 2}, &window);
}

void BM_TapAddToTyping(benchmark::State& state) {
  Application* app = application();
  if (!app) {
    state.SkipWithError("no X display with a window (run under xvfb-run)");
    return;
  }
  const bool prepared = state.range(0) != 0;
  ui::Window& window = *app->delegate->window();
  BusyThreads busy(int(state.range(1)));
  double toReady = 0, toFocus = 0, toText = 0;
  for (auto _ : state) {
    if (prepared) {
      if (!runUntil([] { return web::WebView::prepared() && web::WebView::prepared()->preparedLoadFinished(); })) {
        state.SkipWithError("no page was prepared");
        return;
      }
    } else {
      web::WebView::discardPrepared();
    }
    auto home = std::dynamic_pointer_cast<MainPageVC>(frontScreen(window));
    if (!home) {
      state.SkipWithError("not on the home screen");
      return;
    }
    app->input->moveTo(centerInWindow(*home->rippleBtn(), window));
    const auto start = Clock::now();
    app->input->button(1, true);
    app->input->button(1, false);
    std::shared_ptr<AddMemoVC> editor;
    if (!runUntil([&] {
          editor = std::dynamic_pointer_cast<AddMemoVC>(frontScreen(window));
          return editor && editor->didFinishLoadingEditor();
        })) {
      state.SkipWithError("the editor never got ready");
      return;
    }
    const auto ready = Clock::now();
    const std::shared_ptr<web::WebView> page = editor->editorView()->webView();
    if (app->questionField == graphics::Point{}) {
      const std::string at = page->evaluateScript(
          "(function () { var r = document.getElementById('rtq_field_title').getBoundingClientRect(); "
          "return (r.left + r.width / 2) + ',' + (r.top + Math.min(r.height / 2, 20)); })()");
      graphics::Point inPage;
      if (std::sscanf(at.c_str(), "%lf,%lf", &inPage.x, &inPage.y) != 2) {
        state.SkipWithError("no question field");
        return;
      }
      app->questionField = page->convertPointTo(inPage, &window);
    }
    bool arrived = false;
    Clock::time_point textAt;
    KNEditorViewControllerDelegate delegate = editor->delegate();
    delegate.editorTitleDidChange = [&](KNEditorViewController&) {
      if (!arrived) textAt = Clock::now();
      arrived = true;
    };
    editor->setDelegate(delegate);
    app->input->click(app->questionField);
    if (!runUntil([&] { return window.keyboard().firstResponderView() == page; })) {
      state.SkipWithError("a click on the question did not give the page the keyboard");
      return;
    }
    const auto focused = Clock::now();
    app->input->key('a');
    if (!runUntil([&] { return arrived; })) {
      state.SkipWithError("the typed key never reached the editor");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(textAt - start).count());
    toReady += std::chrono::duration<double, std::milli>(ready - start).count();
    toFocus += std::chrono::duration<double, std::milli>(focused - ready).count();
    toText += std::chrono::duration<double, std::milli>(textAt - focused).count();
    // The person closes the editor and pauses.
    app->input->click(centerInWindow(*editor->leftBarButton(), window));
    editor.reset();
    if (!runUntil([&] { return std::dynamic_pointer_cast<MainPageVC>(frontScreen(window)) != nullptr; })) {
      state.SkipWithError("the editor did not close");
      return;
    }
  }
  const double rounds = double(state.iterations());
  state.counters["ready_ms"] = toReady / rounds;
  state.counters["click_to_focus_ms"] = toFocus / rounds;
  state.counters["key_to_text_ms"] = toText / rounds;
  state.counters["goal_ms"] = 400;
}
BENCHMARK(BM_TapAddToTyping)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->ArgNames({"prepared", "busy"})
    ->Args({1, 0})
    ->Args({1, 8})
    ->Args({0, 0})
    ->Args({0, 8});

}  // namespace

BENCHMARK_MAIN();
