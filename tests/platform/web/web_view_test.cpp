// The rules every web view shares, through the scriptable implementation: reports held during
// evaluations, navigation decisions, the scroll model, and the script string literal.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/scroll_view.h"
#include "platform/web/scriptable_web_view.h"

namespace {

using graphics::EdgeInsets;
using graphics::Point;
using graphics::Rect;
using graphics::Size;
using web::Navigation;
using web::NavigationType;
using web::ScriptableWebView;
using web::WebView;

TEST(WebViewReports, NavigationInjectedDuringEvaluationWaitsUntilItReturns) {
  // The script handler injects a navigation while evaluateScript is still running. The injection
  // has to return no decision, and the navigation handler has to run only after the evaluation
  // returns. Because of that, isEvaluating() is false by then and no " inside" suffix is added.
  auto view = ScriptableWebView::create(Rect(0, 0, 320, 480));
  std::vector<std::string> events;
  view->setNavigationHandler([&](const Navigation& n) {
    events.push_back("nav " + n.url + (view->isEvaluating() ? " inside" : ""));
    return false;
  });
  // This starts non-empty, so an empty optional afterwards proves that injectNavigation itself
  // returned a pending decision.
  std::optional<bool> decision = true;
  view->setScriptHandler([&](const std::string& script) {
    decision = view->injectNavigation("callback-input:id=x");
    events.push_back("script " + script);
    return std::string("7");
  });

  // evaluateScript returns whatever string the script handler returns.
  EXPECT_EQ(view->evaluateScript("go()"), "7");
  EXPECT_FALSE(decision.has_value()) << "decided while the evaluation ran";
  EXPECT_EQ(events, (std::vector<std::string>{"script go()", "nav callback-input:id=x"}));
}

// A navigation injected while another is being handled is queued behind it. Even an evaluateScript
// run inside the handler does not flush that queue, so "b:" is handled only after the handler for
// "a:" returns. The outer call still yields the decision for "a:", which is true.
TEST(WebViewReports, ReportsArrivingInsideAHandlerKeepTheirOrder) {
  auto view = ScriptableWebView::create();
  std::vector<std::string> seen;
  view->setNavigationHandler([&](const Navigation& n) {
    seen.push_back(n.url);
    if (n.url == "a:") {
      view->injectNavigation("b:");  // arrives while "a:" is being handled
      view->evaluateScript("x");     // an evaluation inside a handler does not hand "b:" over early
      seen.push_back("a: done");
    }
    return true;
  });
  EXPECT_EQ(view->injectNavigation("a:"), std::optional<bool>(true));
  EXPECT_EQ(seen, (std::vector<std::string>{"a:", "a: done", "b:"}));
}

// Before any handler is set, injectNavigation answers true. Once a handler is set, it receives the
// type that was passed in, and its return value becomes the decision: LinkClicked gives false
// here.
TEST(WebViewReports, WithoutAHandlerEveryNavigationLoadsAndTypesAreKept) {
  auto view = ScriptableWebView::create();
  EXPECT_EQ(view->injectNavigation("file:///page.html"), std::optional<bool>(true));
  // Starting from Other shows that LinkClicked really was delivered to the handler.
  NavigationType seen = NavigationType::Other;
  view->setNavigationHandler([&](const Navigation& n) {
    seen = n.type;
    return n.type != NavigationType::LinkClicked;
  });
  EXPECT_EQ(view->injectNavigation("http://x/", NavigationType::LinkClicked), std::optional<bool>(false));
  EXPECT_EQ(seen, NavigationType::LinkClicked);
}

// The content-size observer fires only when the reported size differs from the page's last
// reported size, not from the scroll view's current size. After setContentSize(100), a report of
// 900 again is not a change, while 950 is. The offset from each report is applied, ending at 30.
TEST(WebViewReports, LoadFinishedAndScrollReportsReachTheirHandlers) {
  auto view = ScriptableWebView::create(Rect(0, 0, 320, 400));
  int loads = 0;
  std::vector<Size> sizes;
  view->setLoadFinishedHandler([&] { ++loads; });
  view->scrollView().setContentSizeObserver([&](Size s) { sizes.push_back(s); });
  view->finishLoad();
  view->reportScroll(Size{320, 900}, Point{0, 10});
  view->reportScroll(Size{320, 900}, Point{0, 20});  // same size: no observer call
  view->scrollView().setContentSize(Size{320, 100});
  view->reportScroll(Size{320, 900}, Point{0, 30});  // still the page's last size: the set value holds
  view->reportScroll(Size{320, 950}, Point{0, 30});
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(sizes, (std::vector<Size>{{320, 900}, {320, 950}}));
  EXPECT_EQ(view->scrollView().contentOffset(), (Point{0, 30}));
}

// Installs a maker that keeps every view it makes, for the test's length.
struct MadeViews {
  // Replaces the global maker, so WebView::prepare builds ScriptableWebViews that the test can
  // inspect. Holding them in views keeps them alive apart from the prepared slot.
  MadeViews() {
    web::setWebViewMaker([this](const Rect& frame) {
      views.push_back(ScriptableWebView::create(frame));
      return views.back();
    });
  }
  // An empty maker is restored so that later code never calls a lambda holding this object's this
  // pointer after the object is gone.
  ~MadeViews() { web::setWebViewMaker({}); }
  // Clearing this leaves the prepared slot as the only owner, which the drop test checks through
  // weak_ptrs.
  std::vector<std::shared_ptr<ScriptableWebView>> views;
};

// Preparing the same file twice reuses the kept page. While the page is kept, its own file's URL
// loads and other navigations are refused and stored together with scroll and load reports.
// takePrepared matches only the same path and empties the slot. After the hand-over, the stored
// reports are replayed in arrival order on the next run-loop turn.
TEST(PreparedPage, LoadsOnlyItsFileAndHandsEveryReportToItsTakerInOrderFromTheNextTurn) {
  MadeViews made;
  const std::filesystem::path file = "/pages/editor.html";
  WebView::prepare(file, Rect(0, 65, 375, 602));
  WebView::prepare(file, Rect(0, 65, 375, 602));
  ASSERT_EQ(made.views.size(), 1u) << "a kept page is made once";
  const auto page = made.views[0];
  EXPECT_EQ(page->loadedFiles(), std::vector<std::filesystem::path>{file});
  EXPECT_EQ(page->frame(), Rect(0, 65, 375, 602));
  EXPECT_EQ(WebView::prepared(), page);

  // While it is kept nobody answers: its own file loads, anything else is refused and kept as a report.
  EXPECT_EQ(page->injectNavigation("file:///pages/editor.html"), std::optional<bool>(true));
  EXPECT_EQ(page->injectNavigation("callback-new-field:id=a"), std::optional<bool>(false));
  page->reportScroll(Size{375, 700}, Point{0, 0});
  // While no load handler is set, finishLoad is recorded here instead.
  EXPECT_FALSE(page->preparedLoadFinished());
  page->finishLoad();
  EXPECT_TRUE(page->preparedLoadFinished());
  EXPECT_EQ(page->injectNavigation("callback-dom-loaded:"), std::optional<bool>(false));

  EXPECT_FALSE(WebView::takePrepared("/pages/other.html")) << "a page of another file is not handed over";
  ASSERT_EQ(WebView::takePrepared(file), page);
  EXPECT_FALSE(WebView::prepared());
  EXPECT_FALSE(WebView::takePrepared(file)) << "handed over once";
  std::vector<std::string> events;
  page->setNavigationHandler([&](const Navigation& n) {
    events.push_back("nav " + n.url);
    return false;
  });
  page->setLoadFinishedHandler([&] { events.push_back("loaded"); });
  page->scrollView().setContentSizeObserver([&](Size s) { events.push_back("size " + std::to_string(int(s.height))); });
  // Within the turn of the hand-over a report waits behind the kept ones, its decision pending.
  EXPECT_FALSE(page->injectNavigation("callback-input:id=b").has_value());
  EXPECT_TRUE(events.empty());
  // Draining the main loop replays the stored reports in order: the 700 size from the scroll
  // report, then the load, then the navigations, with the one from this turn last.
  foundation::RunLoop::main().runUntilIdle();
  EXPECT_EQ(events, (std::vector<std::string>{"nav callback-new-field:id=a", "size 700", "loaded",
                                              "nav callback-dom-loaded:", "nav callback-input:id=b"}));
  events.clear();
  // After the replay, a navigation is decided synchronously and returns the handler's false.
  EXPECT_EQ(page->injectNavigation("callback-focus-in:id=c"), std::optional<bool>(false));
  EXPECT_EQ(events, std::vector<std::string>{"nav callback-focus-in:id=c"}) << "later reports reach it at once";
}

TEST(PreparedPage, AnotherFileOrAnotherMakerDropsTheKeptPage) {
  MadeViews made;
  WebView::prepare("/pages/a.html", Rect(0, 0, 100, 100));
  std::weak_ptr<ScriptableWebView> first = made.views.back();
  WebView::prepare("/pages/b.html", Rect(0, 0, 100, 100));
  ASSERT_EQ(made.views.size(), 2u);
  EXPECT_EQ(WebView::prepared(), made.views.back());
  made.views.clear();
  EXPECT_TRUE(first.expired()) << "the page of the other file is dropped";
  // After made.views.clear() the prepared slot is the only owner, so this weak_ptr expires exactly
  // when the slot drops the page.
  std::weak_ptr<WebView> second = WebView::prepared();
  web::setWebViewMaker([](const Rect& frame) { return ScriptableWebView::create(frame); });
  EXPECT_FALSE(WebView::prepared()) << "a page made by a replaced maker is dropped";
  EXPECT_TRUE(second.expired());
}

struct VisibleCase {
  const char* name;
  Point offset;
  EdgeInsets insets;
  Rect rect;
  std::optional<Point> scrolledTo;  // none: no scroll
};

// Each view is 320x400 over 2000-high content, so with no inset the offset range is 0..1600. A
// rect at 500..520 needs 520-400 = 120. A rect at 1990+40 needs 1630, which is clamped to 1600.
// With a 200 bottom inset the visible height is 200, so 320-200 = 120. A rect taller than the view
// goes to its top, 500.
TEST(ScrollModel, ScrollRectToVisibleMovesAsLittleAsNeededWithinTheRange) {
  const VisibleCase cases[] = {
      {"visible already", {0, 100}, {}, Rect(0, 150, 320, 20), std::nullopt},
      {"below: bottom edge to the bottom", {0, 0}, {}, Rect(0, 500, 320, 20), Point{0, 120}},
      {"above: top edge to the top", {0, 300}, {}, Rect(0, 100, 320, 20), Point{0, 100}},
      {"taller than the view: its top", {0, 0}, {}, Rect(0, 500, 320, 600), Point{0, 500}},
      {"past the end: clamped", {0, 0}, {}, Rect(0, 1990, 320, 40), Point{0, 1600}},
      {"keyboard inset counts", {0, 0}, EdgeInsets{0, 0, 200, 0}, Rect(0, 300, 320, 20), Point{0, 120}},
  };
  for (const VisibleCase& c : cases) {
    auto view = ScriptableWebView::create(Rect(0, 0, 320, 400));
    auto& scroll = view->scrollView();
    scroll.setContentSize(Size{320, 2000});
    scroll.setContentInset(c.insets);
    scroll.setContentOffset(c.offset);
    // scrolls() records each offset the page scrolls to, so comparing its size shows whether a
    // scroll was issued at all.
    const size_t before = view->scrolls().size();
    scroll.scrollRectToVisible(c.rect, false);
    if (c.scrolledTo) {
      ASSERT_EQ(view->scrolls().size(), before + 1) << c.name;
      EXPECT_EQ(view->scrolls().back(), *c.scrolledTo) << c.name;
      EXPECT_EQ(scroll.contentOffset(), *c.scrolledTo) << c.name;
    } else {
      EXPECT_EQ(view->scrolls().size(), before) << c.name;
    }
  }
}

// The window offers a wheel step to the view under the pointer, then to the views around it: over a
// page, the page scrolls first (as a drag does on a touch screen), within its content grown by the
// keyboard's inset; a page at the end of its range leaves the step to the scroll view around it.
struct WheelCase {
  const char* name;
  Point offset;  // the page's, before the step
  EdgeInsets insets;
  Point delta;
  std::optional<Point> pageScrolledTo;  // none: the page did not move
  double outerOffset;                   // the surrounding scroll view's vertical offset after the step
};

// The outer view has 1000-high content over a 400-high frame, so its range is 0..600. The point
// (160,200) lies over the page, whose range is 0..1600; a 216 bottom inset raises the end to 1816,
// so 1600+48 = 1648. At 1600 with no inset the step passes to the outer view (48). At the top
// going upwards, neither view can move.
TEST(ScrollModel, AWheelStepOverThePageScrollsItBeforeTheViewsAroundIt) {
  const WheelCase cases[] = {
      {"down within the page", {0, 0}, {}, {0, 48}, Point{0, 48}, 0},
      {"up within the page", {0, 100}, {}, {0, -48}, Point{0, 52}, 0},
      {"down to the page's end: clamped", {0, 1590}, {}, {0, 48}, Point{0, 1600}, 0},
      {"at the page's end: the scroll view around moves", {0, 1600}, {}, {0, 48}, std::nullopt, 48},
      {"at the page's top, upwards: nothing can move", {0, 0}, {}, {0, -48}, std::nullopt, 0},
      {"the keyboard's inset lengthens the range", {0, 1600}, EdgeInsets{0, 0, 216, 0}, {0, 48}, Point{0, 1648}, 0},
  };
  // Fresh views for each case keep offsets from carrying over between cases.
  for (const WheelCase& c : cases) {
    auto outer = ui::ScrollView::create(Rect(0, 0, 320, 400));
    outer->setContentSize(Size{320, 1000});
    auto view = ScriptableWebView::create(Rect(0, 0, 320, 400));
    outer->addSubview(view);
    auto& scroll = view->scrollView();
    scroll.setContentSize(Size{320, 2000});
    scroll.setContentInset(c.insets);
    scroll.setContentOffset(c.offset);
    const size_t before = view->scrolls().size();
    const bool moved = ui::deliverScrollWheel(*outer, Point{160, 200}, c.delta);
    // deliverScrollWheel reports whether anything moved, whether that was the page or the
    // surrounding view.
    EXPECT_EQ(moved, c.pageScrolledTo.has_value() || c.outerOffset != 0) << c.name;
    if (c.pageScrolledTo) {
      ASSERT_EQ(view->scrolls().size(), before + 1) << c.name;
      EXPECT_EQ(view->scrolls().back(), *c.pageScrolledTo) << c.name;
    } else {
      EXPECT_EQ(view->scrolls().size(), before) << c.name;
    }
    EXPECT_EQ(outer->contentOffset().y, c.outerOffset) << c.name;
  }
}

// The result is double-quoted. Quotes, apostrophes, backslashes and control characters are
// escaped, as are U+2028 and U+2029. < and > become \x3C and \x3E, so neither "</script>" nor
// "<!--" survives. An invalid UTF-8 byte becomes U+FFFD, while a valid four-byte sequence passes
// through unchanged.
TEST(JsStringLiteral, EscapesEverythingThatCouldEndTheLiteralOrTheScript) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain 中文", "\"plain 中文\""},
      {R"(a"b'c\d)", R"("a\"b\'c\\d")"},
      {"line\nbreak\rreturn\ttab", R"("line\nbreak\rreturn\ttab")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"</script><!--", R"("\x3C/script\x3E\x3C!--")"},
      {std::string("nul\0bell\x07", 9), R"("nul\x00bell\x07")"},
      {"bad \xff byte", "\"bad \uFFFD byte\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(web::jsStringLiteral(text), literal) << text;
}

}  // namespace
