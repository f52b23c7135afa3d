// The renderer's text view, its delegate, the link button and the web video view.
#include "platform/html/text_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/foundation/dispatch.h"
#include "platform/html/link_button.h"
#include "platform/html/renderer.h"
#include "platform/html/web_video_view.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

namespace {

using graphics::Rect;
using graphics::Size;

// Fixture shared by every test: a 375 by 667 window, a driver that snapshots and sends touches to
// it, and one delegate whose callbacks each test fills in before showing a view.
class HtmlTextViewTest : public testsupport::AppTest {
 protected:
  // The insets {5, 7, 3, 2} act as top 5, left 7, bottom 3 and right 2, which is what the offsets
  // in the tests below check. With the default 300-point frame the text is laid out 300 - 7 - 2 =
  // 291 wide.
  std::shared_ptr<html::AttributedTextView> show(const std::string& text, const Rect& frame = Rect(10, 20, 300, 400)) {
    auto view = html::AttributedTextView::create(frame);
    view->setAttributedString(std::make_shared<const html::AttributedString>(html::render(text, {})));
    view->setEdgeInsets(graphics::EdgeInsets{5, 7, 3, 2});
    view->setDelegate(delegate);
    window->addSubview(view);
    // Laying out at once creates the layout and asks the delegate for its views, so callers can
    // assert on both right after show returns.
    view->layoutIfNeeded();
    return view;
  }

  std::shared_ptr<ui::Window> window = ui::Window::create(Size{375, 667});
  testsupport::UiDriver driver{window};
  std::shared_ptr<html::AttributedTextViewDelegate> delegate = std::make_shared<html::AttributedTextViewDelegate>();
};

// The 10-point frame height must not cap the answer. The fitted height is the layout's height plus
// top and bottom insets (5 + 3 = 8), and the layout width is 200 - 7 - 2 = 191. A 100-point width
// wraps the 300 x's onto more lines, so it must come out taller.
TEST_F(HtmlTextViewTest, HeightThatFitsAWidthCountsTheInsetsAndIgnoresTheBounds) {
  auto view = show("<div>" + std::string(300, 'x') + "</div>", Rect(0, 0, 200, 10));
  const Size fits = view->sizeThatFits(Size{200, 0});
  EXPECT_EQ(fits.width, 200);
  EXPECT_NEAR(fits.height, view->layout()->size().height + 8, 1e-9);
  EXPECT_GT(fits.height, 10);
  EXPECT_GT(view->sizeThatFits(Size{100, 0}).height, fits.height);
  EXPECT_EQ(view->layout()->width(), 200 - 9);
}

// Frames handed to the delegate are in the view's coordinates: layout positions shifted right by
// the left inset 7 and down by the top inset 5.
TEST_F(HtmlTextViewTest, DelegateViewsArePlacedAtTheirFramesShiftedByTheInsets) {
  std::vector<Rect> linkFrames, attachmentFrames;
  delegate->viewForLink = [&](html::AttributedTextView&, const html::Link& link, size_t, const Rect& frame) -> ui::ViewPtr {
    EXPECT_EQ(link.url, "http://x");
    linkFrames.push_back(frame);
    return ui::View::create(frame);
  };
  delegate->viewForAttachment = [&](html::AttributedTextView&, const html::Attachment& attachment, const Rect& frame) -> ui::ViewPtr {
    attachmentFrames.push_back(frame);
    // Returning nullptr for the "skip" image leaves it to the layout, so only the link and the
    // first image get views.
    return attachment.contentUrl == "skip" ? nullptr : ui::View::create(frame);
  };
  auto view = show("<a href=\"http://x\">link</a><img src=\"u\" width=\"10\" height=\"12\"><img src=\"skip\" width=\"5\" height=\"5\">");
  ASSERT_EQ(linkFrames.size(), 1u);
  ASSERT_EQ(attachmentFrames.size(), 2u);
  EXPECT_EQ(linkFrames[0].x(), view->layout()->linkRuns()[0].frame.x() + 7);
  EXPECT_EQ(attachmentFrames[0].y(), view->layout()->attachments()[0].frame.y() + 5);
  EXPECT_EQ(view->placedViews().size(), 2u);  // the attachment without a view is drawn by the layout
  EXPECT_EQ(view->subviews().size(), 2u);

  // A new text replaces the placed views.
  view->setAttributedString(std::make_shared<const html::AttributedString>(html::render("plain", {})));
  // The old link and image views must go as soon as the new text is laid out, even though the
  // delegate is not asked again.
  view->layoutIfNeeded();
  EXPECT_TRUE(view->placedViews().empty());
  EXPECT_TRUE(view->subviews().empty());
}

// When the delegate answers false for a block, the view must not paint that block's background
// itself, so the red fill is absent.
TEST_F(HtmlTextViewTest, DelegateDecidesWhoDrawsABlockBackground) {
  int asked = 0;
  delegate->shouldDrawBackgroundForTextBlock = [&](html::AttributedTextView&, graphics::Canvas&, const html::TextBlock&, const Rect&) {
    ++asked;
    return false;
  };
  auto view = show("<div style=\"background-color:#ff0000\">block</div>");
  const auto image = driver.snapshot();
  EXPECT_EQ(asked, 1);
  const Rect block = view->layout()->blocks().at(0).frame;
  // The sample point is 2 points inside the block's frame. The frame is shifted by the view origin
  // (10, 20) and the insets (7 left, 5 top) to reach window pixels.
  const auto pixel = image->pixelAt(int(10 + 7 + block.x() + 2), int(20 + 5 + block.y() + 2));
  EXPECT_NE(pixel, (graphics::Rgba8{255, 0, 0, 255}));
}

// A 10 by 8 button grown to a 25 by 25 hit area gains (25 - 10) / 2 = 7.5 points on each side and
// (25 - 8) / 2 = 8.5 above and below. So -7 and -8 fall inside while -8 and -9 fall outside.
TEST_F(HtmlTextViewTest, LinkButtonTakesTouchesInItsMinimumHitAreaAndReportsTapAndLongPress) {
  auto button = html::LinkButton::create(Rect(100, 100, 10, 8));
  button->setMinimumHitSize(Size{25, 25});
  button->setUrl("http://x");
  button->setGuid("link-1");
  int taps = 0, presses = 0;
  button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
  button->addLongPressAction([&](html::LinkButton& pressed) {
    EXPECT_EQ(pressed.guid(), "link-1");
    ++presses;
  });
  window->addSubview(button);
  EXPECT_TRUE(button->pointInside(graphics::Point{-7, -8}));
  EXPECT_FALSE(button->pointInside(graphics::Point{-8, -9}));
  // In the button's coordinates this tap lands at (-7, -7), which is inside the grown area but
  // outside the 10 by 8 bounds.
  driver.tap(graphics::Point{93, 93});  // outside its bounds, inside 25 x 25
  EXPECT_EQ(taps, 1);
  // A one-second press inside the bounds must fire only the long-press action and add no tap.
  driver.longPress(graphics::Point{105, 104}, 1.0);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(taps, 1);
}

// The iframe becomes the rendered text's first attachment. The video view must keep it and, with
// no player, paint a poster: a flat fill near the left edge and a light disc around the centre.
TEST_F(HtmlTextViewTest, WebVideoViewKeepsItsAttachmentAndDrawsAPoster) {
  const auto text = html::render("<iframe src=\"http://video/1\" width=\"160\" height=\"90\"></iframe>", {});
  auto video = html::WebVideoView::create(Rect(0, 0, 160, 90), text.attachments.at(0));
  window->addSubview(video);
  EXPECT_EQ(video->attachment().contentUrl, "http://video/1");
  const auto image = driver.snapshot();
  EXPECT_EQ(image->pixelAt(5, 45), (graphics::Rgba8{34, 34, 34, 255}));
  EXPECT_GT(image->pixelAt(67, 45).red, 200);  // the play mark's disc
}

// The markup is made at least three times kIncrementalTextBytes long so the view lays it out
// incrementally. `whole` is a complete layout at the same 291-point inner width, used as the
// reference for heights and link frames.
TEST_F(HtmlTextViewTest, ALongTextShowsItsFirstScreenAtOnceAndTheRestFollowsOnTheRunLoopToItsEnd) {
  std::string html;
  for (int i = 0; html.size() < 3 * html::AttributedTextView::kIncrementalTextBytes; ++i) {
    html += "<div>" + std::to_string(i) + " 光合作用是植物利用光能把二氧化碳和水合成有机物并释放氧气的过程 <a href=\"http://x\">link " +
            std::to_string(i) + "</a></div>";
  }
  html += "<div>THE LAST LINE</div>";
  const auto text = std::make_shared<const html::AttributedString>(html::render(html, {}));
  const html::Layout whole(text, 300 - 9);
  size_t linkViews = 0;
  delegate->viewForLink = [&](html::AttributedTextView&, const html::Link&, size_t, const Rect& frame) -> ui::ViewPtr {
    ++linkViews;
    return ui::View::create(frame);
  };
  auto view = html::AttributedTextView::create(Rect(0, 0, 300, 400));
  view->setAttributedString(text);
  view->setEdgeInsets(graphics::EdgeInsets{5, 7, 3, 2});
  view->setDelegate(delegate);
  std::vector<double> heights;
  // Each time incremental layout grows the text, the handler re-measures and resizes the frame.
  // The last recorded height is therefore the view's final size.
  view->setHeightChangeHandler([&](html::AttributedTextView& changed) {
    heights.push_back(changed.sizeThatFits(Size{300, 0}).height);
    changed.setFrame(Rect(0, 0, 300, heights.back()));
  });
  window->addSubview(view);

  // The first screen only: the height is an estimate, the views are those of the part laid out.
  const double estimate = view->sizeThatFits(Size{300, 0}).height;
  view->setFrame(Rect(0, 0, 300, estimate));
  view->layoutIfNeeded();
  ASSERT_FALSE(view->layout()->complete());
  // Only the first part is laid out at this point: at least kFirstPartHeight, but under half the
  // full height. Link views exist just for the links in that part.
  EXPECT_GE(view->layout()->laidOutHeight(), html::AttributedTextView::kFirstPartHeight);
  EXPECT_LT(view->layout()->laidOutHeight(), whole.size().height / 2);
  EXPECT_GT(linkViews, 0u);
  EXPECT_LT(linkViews, whole.linkRuns().size());

  // Drawing a part further down lays it out first.
  graphics::Canvas canvas(Size{300, 400});
  // The 400-high canvas shifted up by 5000 covers view y 5000 to 5400. Minus the 5-point top
  // inset, the layout must reach at least 5395 before drawing.
  canvas.translate(0, -5000);
  view->drawContent(canvas);
  EXPECT_GE(view->layout()->laidOutHeight(), 5400 - 5);

  // The run loop lays out the rest: the height becomes the whole layout's, every link has its view.
  runUntilIdle();
  ASSERT_TRUE(view->layout()->complete());
  ASSERT_FALSE(heights.empty());
  // Once complete, the fitted height equals the whole layout's height plus 8 for the insets, and
  // every link run has been given a view.
  EXPECT_EQ(heights.back(), whole.size().height + 8);
  EXPECT_EQ(view->sizeThatFits(Size{300, 0}).height, whole.size().height + 8);
  EXPECT_EQ(linkViews, whole.linkRuns().size());
  EXPECT_EQ(view->layout()->linkRuns().back().frame, whole.linkRuns().back().frame);

  // Nothing is cut: the last line is drawn at the bottom of the view.
  graphics::Canvas bottom(Size{300, 60});
  // Drawing only the bottom 60 points of the final frame shows that the incremental part at the
  // end was laid out and drawn rather than cut off.
  bottom.translate(0, -(view->frame().height() - 60));
  view->drawContent(bottom);
  const auto image = bottom.snapshot();
  int inked = 0;
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x) inked += image->pixelAt(x, y).alpha > 0;
  EXPECT_GT(inked, 50);
  EXPECT_EQ(view->displayedText().substr(view->displayedText().size() - 13), "THE LAST LINE");
}

// A layout built beforehand is adopted only if it belongs to the very same AttributedString object
// at the view's width. `other` has the same markup but is a different object, so it is rejected
// like the one at width 250.
TEST_F(HtmlTextViewTest, ALayoutMadeElsewhereIsShownAndContinuedOnlyWhenOfTheTextAtTheViewsWidth) {
  std::string html;
  for (int i = 0; html.size() < 3 * html::AttributedTextView::kIncrementalTextBytes; ++i) {
    html += "<div>" + std::to_string(i) + " 光合作用是植物利用光能把二氧化碳和水合成有机物并释放氧气的过程</div>";
  }
  const auto text = std::make_shared<const html::AttributedString>(html::render(html, {}));
  const auto other = std::make_shared<const html::AttributedString>(html::render(html, {}));
  const html::Layout whole(text, 300);
  struct Case {
    const char* what;
    std::shared_ptr<const html::AttributedString> of;
    double width;
    bool kept;
  };
  const Case cases[] = {{"of the text at the view's width", text, 300, true},
                        {"at another width", text, 250, false},
                        {"of another text", other, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The Incremental extent lets layOutTo stop at 8000, so a kept layout is recognisable by
    // having reached at least 8000 already.
    auto made = std::make_unique<html::Layout>(c.of, c.width, html::Layout::Extent::Incremental);
    made->layOutTo(8000);
    auto view = html::AttributedTextView::create(Rect(0, 0, 300, 400));
    window->addSubview(view);
    view->setAttributedString(text, std::move(made));
    ASSERT_TRUE(view->layout());
    EXPECT_EQ(view->layout()->laidOutHeight() >= 8000, c.kept) << "shown as far as it went, or the view's own";
    runUntilIdle();
    ASSERT_TRUE(view->layout()->complete()) << "the run loop lays out the rest";
    // Whether the layout was kept or rebuilt, the finished height must match a fresh full layout
    // at width 300, since no insets are set here.
    EXPECT_EQ(view->layout()->size().height, whole.size().height);
    // Removing the view keeps the next case's view alone in the window.
    view->removeFromSuperview();
  }
}

// A replaced text of 1000 bytes must be freed within setAttributedString on the main thread. One
// of twice kIncrementalTextBytes must be freed on a background queue.
TEST_F(HtmlTextViewTest, AReplacedLongTextAndItsLayoutAreFreedOffTheMainThreadAShortOneAtOnce) {
  struct Case {
    size_t bytes;
    bool freedOnTheMainThread;
  };
  for (const Case& c : {Case{1000, true}, Case{2 * html::AttributedTextView::kIncrementalTextBytes, false}}) {
    std::string html;
    // The loop stops only once the markup is longer than c.bytes.
    for (int i = 0; html.size() <= c.bytes; ++i) html += "<div>" + std::to_string(i) + " 光合作用是植物利用光能的过程</div>";
    html::AttributedString text = html::render(html, {});
    // The text's last piece to go: an image that tells on which thread it was freed.
    std::optional<std::thread::id> freedOn;
    const graphics::ImagePtr image = graphics::Image::filled(1, 1, graphics::Color::black());
    text.attachments.push_back(html::Attachment{});
    // The deleter captures `image` so the pixels outlive the aliasing pointer. It runs only when
    // the text's last owner lets go, recording that thread.
    text.attachments.back().image = graphics::ImagePtr(image.get(), [image, &freedOn](const graphics::Image*) { freedOn = std::this_thread::get_id(); });
    auto view = html::AttributedTextView::create(Rect(0, 0, 300, 400));
    view->setAttributedString(std::make_shared<const html::AttributedString>(std::move(text)));
    view->layoutIfNeeded();  // a layout that holds the text and pango layouts
    ASSERT_TRUE(view->layout());
    view->setAttributedString(std::make_shared<const html::AttributedString>(html::render("<div>next</div>", {})));
    // Background queues are drained without running the main loop, so a main-thread free must
    // already have happened inside setAttributedString.
    foundation::dispatch::waitForAllQueues();  // the main run loop does not run meanwhile
    ASSERT_TRUE(freedOn.has_value()) << c.bytes;
    EXPECT_EQ(*freedOn == std::this_thread::get_id(), c.freedOnTheMainThread) << c.bytes;
    EXPECT_EQ(view->displayedText(), "next");
  }
  // Lets main-thread work still queued by the views finish before the fixture is torn down.
  runUntilIdle();
}

}  // namespace
