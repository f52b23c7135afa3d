// The WebKitGTK web view with a real page, offscreen (the test run provides an X display).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/web/gtk_web_view.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "support/environment_fixture.h"
#include "support/ui_driver.h"
#include "support/web_support.h"

namespace {

bool runWebUntil(const std::function<bool()>& condition) {
  return foundation::RunLoop::main().runUntil(condition, std::chrono::seconds(30));
}

using graphics::Point;
using graphics::Rect;
using graphics::Size;
using web::Navigation;
using web::NavigationType;

constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>body { margin: 0 } #tall { height: 3000px }</style></head>
<body><a id="link" href="https://example.invalid/">link</a>
<div id="note" contenteditable="true">hello world</div><div id="tall"></div>
<script>
  window.report = function (url) {
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = url;
    document.body.appendChild(frame);
    setTimeout(function () { frame.remove(); }, 0);
  };
</script></body></html>)";

class GtkWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = web::GtkWebView::create(Rect(0, 0, 320, 480));
    ASSERT_TRUE(view_) << "no display";
    view_->setNavigationHandler([this](const Navigation& n) {
      navigations_.push_back(n);
      evaluatingDuringReport_ = evaluatingDuringReport_ || view_->isEvaluating();
      return n.url.rfind("callback-", 0) != 0 && n.type != NavigationType::LinkClicked;
    });
    view_->setLoadFinishedHandler([this] { ++loads_; });
    view_->loadFile(testsupport::writePage(folder_.path(), "page.html", kPage));
    ASSERT_TRUE(runWebUntil([this] { return loads_ == 1; }));
  }

  bool sawUrl(const std::string& prefix) const {
    for (const Navigation& n : navigations_) {
      if (n.url.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  testsupport::TempDataFolder folder_;
  std::shared_ptr<web::GtkWebView> view_;
  std::vector<Navigation> navigations_;
  int loads_ = 0;
  bool evaluatingDuringReport_ = false;
};

TEST_F(GtkWebViewTest, EvaluationAnswersTextAndEmptyForUndefinedNullAndExceptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"'中文' + 1", "中文1"}, {"6 * 7", "42"},       {"2.5", "2.5"},          {"true", "true"},
      {"undefined", ""},       {"null", ""},           {"throw new Error('x')", ""}, {"syntax error (", ""},
      {"void 0", ""},          {"document.title = 't'", "t"},
  };
  for (const auto& [script, text] : cases) EXPECT_EQ(view_->evaluateScript(script), text) << script;
}

TEST_F(GtkWebViewTest, TheLoadedFileIsAnOtherNavigationAndAClickedLinkIsRefused) {
  ASSERT_FALSE(navigations_.empty());
  EXPECT_EQ(navigations_.front().type, NavigationType::Other);
  EXPECT_NE(navigations_.front().url.find("page.html"), std::string::npos);

  view_->evaluateScript("document.getElementById('link').click()");
  ASSERT_TRUE(runWebUntil([this] { return sawUrl("https://example.invalid"); }));
  EXPECT_EQ(navigations_.back().type, NavigationType::LinkClicked);
  // Refused: the page is still ours.
  EXPECT_NE(view_->evaluateScript("location.href").find("page.html"), std::string::npos);
}

TEST_F(GtkWebViewTest, FrameNavigationsArriveInOrderAndNeverInsideAnEvaluation) {
  view_->evaluateScript("for (var i = 0; i < 5; ++i) report('callback-test:n=' + i);");
  // More evaluations while the reports travel: they must be held until each returns.
  for (int i = 0; i < 20; ++i) view_->evaluateScript("document.body.offsetHeight");
  ASSERT_TRUE(runWebUntil([this] { return sawUrl("callback-test:n=4"); }));
  std::vector<std::string> callbacks;
  for (const Navigation& n : navigations_) {
    if (n.url.rfind("callback-", 0) == 0) {
      callbacks.push_back(n.url);
      EXPECT_EQ(n.type, NavigationType::Other);
    }
  }
  EXPECT_EQ(callbacks, (std::vector<std::string>{"callback-test:n=0", "callback-test:n=1", "callback-test:n=2",
                                                 "callback-test:n=3", "callback-test:n=4"}));
  EXPECT_FALSE(evaluatingDuringReport_);
}

TEST_F(GtkWebViewTest, ScrollModelFollowsThePageThroughThePlatformChannelOnly) {
  auto& scroll = view_->scrollView();
  ASSERT_TRUE(runWebUntil([&] { return scroll.contentSize().height >= 3000; }));
  EXPECT_EQ(scroll.contentSize().width, 320);
  const double height = scroll.contentSize().height;
  EXPECT_EQ(view_->evaluateScript("document.documentElement.scrollHeight"), std::to_string(int(height)));

  view_->evaluateScript("window.scrollTo(0, 250)");
  ASSERT_TRUE(runWebUntil([&] { return scroll.contentOffset().y == 250; }));

  scroll.setContentOffset(Point{0, 600});
  EXPECT_EQ(view_->evaluateScript("window.scrollY"), "600");

  // The page cannot reach the channel, so it cannot fake a report.
  EXPECT_EQ(view_->evaluateScript("typeof (window.webkit && window.webkit.messageHandlers && "
                                  "window.webkit.messageHandlers.varneloScroll)"),
            "undefined");
  EXPECT_EQ(view_->evaluateScript("typeof window.__varneloPlatform"), "undefined");

  // A bottom inset makes room below the content.
  scroll.setContentInset(graphics::EdgeInsets{0, 0, 200, 0});
  view_->evaluateScript("window.scrollTo(0, 100000)");
  ASSERT_TRUE(runWebUntil([&] { return scroll.contentOffset().y > height - 480; }));
  EXPECT_EQ(scroll.contentOffset().y, height + 200 - 480);
  EXPECT_EQ(scroll.contentSize().height, height);
}

TEST_F(GtkWebViewTest, ATouchIsTheMouseOnThePage) {
  auto window = ui::Window::create(Size{320, 480});
  window->makeKeyAndVisible();
  window->screenLayer()->addSubview(view_);
  testsupport::UiDriver ui(window);
  // The box of an element's contents in the view.
  const auto boxOf = [&](const char* id) {
    double x = 0, y = 0, width = 0, height = 0;
    std::sscanf(view_->evaluateScript(std::string("(function () { var range = document.createRange(); "
                                                  "range.selectNodeContents(document.getElementById('") +
                                      id + "')); var r = range.getBoundingClientRect(); "
                                           "return [r.left, r.top, r.width, r.height].join(); })()")
                    .c_str(),
                "%lf,%lf,%lf,%lf", &x, &y, &width, &height);
    return Rect(x, y, width, height);
  };
  // The page takes the pointer's events in its own process, in order: wait for them.
  const auto caretAt = [&](const char* offset) {
    return runWebUntil([&] {
      return view_->evaluateScript("document.activeElement.id + ':' + getSelection().anchorOffset") ==
             std::string("note:") + offset;
    });
  };

  // A tap on editable text focuses it, with the caret where the finger lifted.
  const Rect text = boxOf("note");
  ASSERT_GT(text.width(), 0);
  ui.tap(Point{text.maxX() - 1, text.midY()});
  EXPECT_TRUE(caretAt("11")) << view_->evaluateScript("document.activeElement.id + ':' + getSelection().anchorOffset");
  ui.tap(Point{text.minX() + 1, text.midY()});
  EXPECT_TRUE(caretAt("0")) << view_->evaluateScript("getSelection().anchorOffset");

  // A tap on a link is a click on it: the page asks to follow it.
  const Rect link = boxOf("link");
  ui.tap(Point{link.midX(), link.midY()});
  ASSERT_TRUE(runWebUntil([this] { return sawUrl("https://example.invalid"); }));
  EXPECT_EQ(navigations_.back().type, NavigationType::LinkClicked);
  view_->removeFromSuperview();
}

TEST_F(GtkWebViewTest, SnapshotShowsThePage) {
  view_->evaluateScript("document.body.style.background = 'rgb(255, 0, 0)'");
  graphics::ImagePtr picture = view_->snapshot();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 320);
  EXPECT_EQ(picture->height(), 480);
  EXPECT_EQ(picture->pixelAt(200, 300), (graphics::Rgba8{255, 0, 0, 255}));
}

}  // namespace

namespace {

graphics::ImagePtr drawn(ui::View& view) {
  graphics::Canvas canvas(view.bounds().size);
  ui::drawViewTree(view, canvas);
  return canvas.snapshot();
}

}  // namespace

// Drawing walks the tree; waiting for the page there would run the main loop under the walk (input and
// timers that change the tree). The view draws the latest picture it has and asks for the next.
TEST_F(GtkWebViewTest, DrawingThePageRunsNothingOfTheRunLoopAndShowsThePageSoonAfter) {
  view_->evaluateScript("document.body.style.background = 'rgb(0, 0, 255)'");
  bool ran = false;
  foundation::RunLoop::main().post([&] { ran = true; });
  drawn(*view_);
  EXPECT_FALSE(ran) << "drawing the page ran a task of the run loop";
  EXPECT_TRUE(runWebUntil([&] { return drawn(*view_)->pixelAt(200, 300) == graphics::Rgba8{0, 0, 255, 255}; }));
  // A change of the page shows in a later drawing, without anything else asking for it.
  view_->evaluateScript("document.body.style.background = 'rgb(0, 255, 0)'");
  EXPECT_TRUE(runWebUntil([&] { return drawn(*view_)->pixelAt(200, 300) == graphics::Rgba8{0, 255, 0, 255}; }));
}

// A picture of a tree (tests, the gallery) shows the page as it is when the picture is taken.
TEST_F(GtkWebViewTest, APictureOfTheTreeShowsThePageAsItIsNow) {
  view_->evaluateScript("document.body.style.background = 'rgb(255, 0, 255)'");
  EXPECT_EQ(ui::renderImage(*view_)->pixelAt(200, 300), (graphics::Rgba8{255, 0, 255, 255}));
}

// The window tells the input method where the caret is at every frame: asking must not wait for the page.
// The view keeps what the page last reported (after each edit, caret move and touch).
TEST_F(GtkWebViewTest, AskingForTheCaretRectangleRunsNothing) {
  bool ran = false;
  foundation::RunLoop::main().post([&] { ran = true; });
  view_->caretRect();
  EXPECT_FALSE(ran) << "asking for the caret ran a task of the run loop";
  foundation::RunLoop::main().runUntilIdle();
}
