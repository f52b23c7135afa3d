// The pango layout of the attributed text: sizes, frames of links, attachments and blocks, drawing.
#include "platform/html/layout.h"

#include <gtest/gtest.h>

#include "platform/graphics/canvas.h"
#include "platform/html/renderer.h"

namespace {

using graphics::Rect;
using graphics::Size;

std::shared_ptr<const html::AttributedString> rendered(const std::string& text, html::Options options = {}) {
  return std::make_shared<const html::AttributedString>(html::render(text, options));
}

bool within(const Rect& inner, const Rect& outer) {
  return inner.minX() >= outer.minX() - 1e-6 && inner.maxX() <= outer.maxX() + 1e-6 && inner.minY() >= outer.minY() - 1e-6 &&
         inner.maxY() <= outer.maxY() + 1e-6;
}

TEST(HtmlLayout, NarrowerWidthsNeedMoreHeightAndTheHeightIsNotLimited) {
  const auto text = rendered("<div>" + std::string(50, 'x') + " 中文字符 " + std::string(40, 'y') + "</div><p>second</p>");
  const html::Layout wide(text, 2000), narrow(text, 100);
  EXPECT_EQ(wide.size().width, 2000);
  EXPECT_GT(wide.size().height, 0);
  EXPECT_GT(narrow.size().height, 2 * wide.size().height);
  EXPECT_EQ(html::sizeThatFits(text, 100), narrow.size());
}

TEST(HtmlLayout, EveryLineOfALinkGetsAFrameInsideTheLayout) {
  const auto text = rendered("before <a href=\"http://x\">a link long enough to wrap over several lines of text</a> after");
  const html::Layout layout(text, 120);
  ASSERT_GE(layout.linkRuns().size(), 2u);
  const Rect all(0, 0, layout.size().width, layout.size().height);
  double previousTop = -1;
  for (const auto& run : layout.linkRuns()) {
    EXPECT_EQ(run.link, 0);
    EXPECT_FALSE(run.frame.isEmpty());
    EXPECT_TRUE(within(run.frame, Rect(-1, -1, all.width() + 2, all.height() + 2)));
    EXPECT_GT(run.frame.y(), previousTop);  // one per line, top to bottom
    previousTop = run.frame.y();
  }
}

TEST(HtmlLayout, AttachmentsTakeTheirDisplaySizeOnTheirLine) {
  const auto text = rendered("a<img src=\"u\" width=\"30\" height=\"20\">b<img src=\"v\" width=\"400\" height=\"100\">",
                             [] {
                               html::Options options;
                               options.maxImageSize = Size{200, 200};
                               return options;
                             }());
  const html::Layout layout(text, 300);
  ASSERT_EQ(layout.attachments().size(), 2u);
  EXPECT_EQ(layout.attachments()[0].frame.size, (Size{30, 20}));
  EXPECT_EQ(layout.attachments()[1].frame.size, (Size{200, 50}));
  EXPECT_GT(layout.attachments()[0].frame.x(), 0);  // after "a"
  for (const auto& placed : layout.attachments()) EXPECT_LE(placed.frame.maxY(), layout.size().height + 1e-6);
}

TEST(HtmlLayout, AnImageOnALineOfItsOwnWithFixedLineHeightFillsExactlyThatLine) {
  html::Options options;
  options.willFlushBlock = [](html::Element& block) {
    for (html::Element& child : block.children()) {
      if (!child.hasAttachment()) continue;
      child.setDisplay(html::Display::Block);
      child.paragraphStyle().minimumLineHeight = child.paragraphStyle().maximumLineHeight = child.attachmentDisplaySize().height;
    }
  };
  const auto text = rendered("above<img src=\"u\" width=\"40\" height=\"90\">below", options);
  ASSERT_EQ(text->paragraphs.size(), 3u);
  const html::Layout layout(text, 300);
  const html::Layout above(rendered("above"), 300);
  const Rect image = layout.attachments().at(0).frame;
  EXPECT_NEAR(image.y(), above.size().height, 0.5);
  EXPECT_NEAR(layout.size().height, 2 * above.size().height + 90, 0.5);
}

TEST(HtmlLayout, BlockFramesCoverTheirParagraphsAndDrawingFillsThem) {
  const auto text = rendered("<div>plain</div><div style=\"background-color:#00ff00\">one<br>two</div>");
  const html::Layout layout(text, 200);
  ASSERT_EQ(layout.blocks().size(), 1u);
  const Rect frame = layout.blocks()[0].frame;
  EXPECT_GT(frame.y(), 0);
  EXPECT_NEAR(frame.maxY(), layout.size().height, 1e-6);
  EXPECT_EQ(frame.width(), 200);

  graphics::Canvas drawn(layout.size());
  layout.draw(drawn, graphics::Point{0, 0});
  EXPECT_EQ(drawn.snapshot()->pixelAt(2, int(frame.y()) + 2), (graphics::Rgba8{0, 255, 0, 255}));

  graphics::Canvas declined(layout.size());
  html::Layout::DrawOptions options;
  int asked = 0;
  options.shouldDrawBackground = [&](graphics::Canvas&, const html::TextBlock& block, const Rect& at) {
    ++asked;
    EXPECT_EQ(block.backgroundColor, graphics::Color::fromRGBA8(0, 255, 0));
    EXPECT_EQ(at, frame);
    return false;
  };
  layout.draw(declined, graphics::Point{0, 0}, options);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(declined.snapshot()->pixelAt(2, int(frame.y()) + 2).alpha, 0);
}

TEST(HtmlLayout, LinkRunImagesShowTheRunInTheNormalAndTheHighlightedColour) {
  html::Options options;
  options.linkColor = graphics::Color::fromRGBA8(0, 0, 255);
  options.highlightedLinkColor = graphics::Color::fromRGBA8(255, 0, 0);
  const html::Layout layout(rendered("<a href=\"x\"><b>LINK</b></a>", options), 300);
  ASSERT_EQ(layout.linkRuns().size(), 1u);
  const auto normal = layout.imageOfLinkRun(0, false), highlighted = layout.imageOfLinkRun(0, true);
  ASSERT_TRUE(normal && highlighted);
  EXPECT_EQ(normal->size(), layout.linkRuns()[0].frame.size);
  auto dominant = [](const graphics::Image& image) {
    long red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const auto p = image.pixelAt(x, y);
        red += p.red * p.alpha;
        blue += p.blue * p.alpha;
      }
    return red > blue ? 'r' : blue > red ? 'b' : '-';
  };
  EXPECT_EQ(dominant(*normal), 'b');
  EXPECT_EQ(dominant(*highlighted), 'r');
  EXPECT_FALSE(layout.imageOfLinkRun(5, false));
}

TEST(HtmlLayout, DrawingCanLeaveLinkTextAndAttachmentImagesToTheirViews) {
  const auto text = rendered("<a href=\"x\" style=\"color:#000\"><span style=\"font-size:40px\">WWW</span></a>");
  const html::Layout layout(text, 300);
  auto inked = [&](bool hide) {
    graphics::Canvas canvas(layout.size());
    html::Layout::DrawOptions options;
    options.hidesLinkText = hide;
    layout.draw(canvas, graphics::Point{0, 0}, options);
    const auto image = canvas.snapshot();
    int count = 0;
    for (int y = 0; y < image->height(); ++y)
      for (int x = 0; x < image->width(); ++x) count += image->pixelAt(x, y).alpha > 0;
    return count;
  };
  EXPECT_GT(inked(false), 100);
  EXPECT_EQ(inked(true), 0);
}

}  // namespace
