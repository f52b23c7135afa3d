// The pango layout of the attributed text: sizes, frames of links, attachments and blocks, drawing.
#include "platform/html/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/html/renderer.h"

namespace {

using graphics::Rect;
using graphics::Size;

// Wraps the rendered text in a shared pointer to const, the form Layout takes.
std::shared_ptr<const html::AttributedString> rendered(const std::string& text, html::Options options = {}) {
  return std::make_shared<const html::AttributedString>(html::render(text, options));
}

// Containment with 1e-6 slack on every edge, so floating-point rounding of frame edges does not
// fail a check.
bool within(const Rect& inner, const Rect& outer) {
  return inner.minX() >= outer.minX() - 1e-6 && inner.maxX() <= outer.maxX() + 1e-6 && inner.minY() >= outer.minY() - 1e-6 &&
         inner.maxY() <= outer.maxY() + 1e-6;
}

TEST(HtmlLayout, NarrowerWidthsNeedMoreHeightAndTheHeightIsNotLimited) {
  const auto text = rendered("<div>" + std::string(50, 'x') + " 中文字符 " + std::string(40, 'y') + "</div><p>second</p>");
  const html::Layout wide(text, 2000), narrow(text, 100);
  // The layout's width is the width it was given, 2000, not the width of its longest line.
  EXPECT_EQ(wide.size().width, 2000);
  EXPECT_GT(wide.size().height, 0);
  // At 100 points the 90 Latin letters and the Chinese text wrap over many lines; more than twice
  // the wide height shows the wrapping and that no height limit applies.
  EXPECT_GT(narrow.size().height, 2 * wide.size().height);
  // sizeThatFits must agree with a Layout built at the same width.
  EXPECT_EQ(html::sizeThatFits(text, 100), narrow.size());
}

TEST(HtmlLayout, EveryLineOfALinkGetsAFrameInsideTheLayout) {
  const auto text = rendered("before <a href=\"http://x\">a link long enough to wrap over several lines of text</a> after");
  const html::Layout layout(text, 120);
  ASSERT_GE(layout.linkRuns().size(), 2u);
  const Rect all(0, 0, layout.size().width, layout.size().height);
  double previousTop = -1;
  for (const auto& run : layout.linkRuns()) {
    // The text holds one link, so every run refers to link 0.
    EXPECT_EQ(run.link, 0);
    EXPECT_FALSE(run.frame.isEmpty());
    // The layout rectangle is widened by a point on every side, so a frame may overhang it by that
    // much.
    EXPECT_TRUE(within(run.frame, Rect(-1, -1, all.width() + 2, all.height() + 2)));
    EXPECT_GT(run.frame.y(), previousTop);  // one per line, top to bottom
    previousTop = run.frame.y();
  }
}

TEST(HtmlLayout, AttachmentsTakeTheirDisplaySizeOnTheirLine) {
  // The second image is 400 × 100 under a 200 × 200 cap, so it scales by 0.5 to 200 × 50, keeping
  // its aspect; the first, 30 × 20, fits unchanged.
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
  // No attachment may reach below the layout's height.
  for (const auto& placed : layout.attachments()) EXPECT_LE(placed.frame.maxY(), layout.size().height + 1e-6);
}

TEST(HtmlLayout, AnImageOnALineOfItsOwnWithFixedLineHeightFillsExactlyThatLine) {
  html::Options options;
  // The hook makes each attachment a block of its own and pins its line height to the image
  // height, so the image gets a paragraph exactly its height.
  options.willFlushBlock = [](html::Element& block) {
    for (html::Element& child : block.children()) {
      if (!child.hasAttachment()) continue;
      child.setDisplay(html::Display::Block);
      child.paragraphStyle().minimumLineHeight = child.paragraphStyle().maximumLineHeight = child.attachmentDisplaySize().height;
    }
  };
  const auto text = rendered("above<img src=\"u\" width=\"40\" height=\"90\">below", options);
  // The text before the image, the image and the text after it become three paragraphs.
  ASSERT_EQ(text->paragraphs.size(), 3u);
  const html::Layout layout(text, 300);
  const html::Layout above(rendered("above"), 300);
  const Rect image = layout.attachments().at(0).frame;
  // The image starts where a one-line "above" layout ends, and the total height is that line twice
  // (above and below) plus 90.
  EXPECT_NEAR(image.y(), above.size().height, 0.5);
  EXPECT_NEAR(layout.size().height, 2 * above.size().height + 90, 0.5);
}

TEST(HtmlLayout, BlockFramesCoverTheirParagraphsAndDrawingFillsThem) {
  const auto text = rendered("<div>plain</div><div style=\"background-color:#00ff00\">one<br>two</div>");
  const html::Layout layout(text, 200);
  // Only the div with a background makes a block; the plain div does not.
  ASSERT_EQ(layout.blocks().size(), 1u);
  const Rect frame = layout.blocks()[0].frame;
  // The block starts below the plain line, ends at the layout's bottom and spans the full 200
  // width.
  EXPECT_GT(frame.y(), 0);
  EXPECT_NEAR(frame.maxY(), layout.size().height, 1e-6);
  EXPECT_EQ(frame.width(), 200);

  graphics::Canvas drawn(layout.size());
  layout.draw(drawn, graphics::Point{0, 0});
  // The pixel two points inside the frame's top-left corner is where the green background shows.
  EXPECT_EQ(drawn.snapshot()->pixelAt(2, int(frame.y()) + 2), (graphics::Rgba8{0, 255, 0, 255}));

  graphics::Canvas declined(layout.size());
  html::Layout::DrawOptions options;
  int asked = 0;
  // Returning false declines the background; the callback gets the block and the same frame that
  // blocks() gives.
  options.shouldDrawBackground = [&](graphics::Canvas&, const html::TextBlock& block, const Rect& at) {
    ++asked;
    EXPECT_EQ(block.backgroundColor, graphics::Color::fromRGBA8(0, 255, 0));
    EXPECT_EQ(at, frame);
    return false;
  };
  layout.draw(declined, graphics::Point{0, 0}, options);
  EXPECT_EQ(asked, 1);
  // With the background declined, the canvas stays transparent there.
  EXPECT_EQ(declined.snapshot()->pixelAt(2, int(frame.y()) + 2).alpha, 0);
}

// The link's underline is drawn in the link's colour (highlighted: the highlighted one) under a
// coloured element inside the link too; its no-break spaces leave the underline alone in the image.
TEST(HtmlLayout, LinkRunImagesShowTheRunInTheNormalAndTheHighlightedColour) {
  html::Options options;
  options.linkColor = graphics::Color::fromRGBA8(0, 0, 255);
  options.highlightedLinkColor = graphics::Color::fromRGBA8(255, 0, 0);
  // Sums each channel weighted by alpha and names the channel strictly above the other two, or '-'
  // if none is.
  auto dominant = [](const graphics::Image& image) {
    long red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const auto p = image.pixelAt(x, y);
        red += p.red * p.alpha;
        green += p.green * p.alpha;
        blue += p.blue * p.alpha;
      }
    return red > std::max(green, blue) ? 'r' : blue > std::max(red, green) ? 'b' : green > std::max(red, blue) ? 'g' : '-';
  };
  for (const std::string html : {"<a href=\"x\"><b>LINK</b></a>",
                                 "<a href=\"x\"><span style=\"color:#0f0\">&nbsp;&nbsp;&nbsp;&nbsp;</span></a>"}) {
    const html::Layout layout(rendered(html, options), 300);
    ASSERT_EQ(layout.linkRuns().size(), 1u) << html;
    const auto normal = layout.imageOfLinkRun(0, false), highlighted = layout.imageOfLinkRun(0, true);
    ASSERT_TRUE(normal && highlighted) << html;
    // Each run image has the size of its run's frame.
    EXPECT_EQ(normal->size(), layout.linkRuns()[0].frame.size) << html;
    EXPECT_EQ(dominant(*normal), 'b') << html;
    EXPECT_EQ(dominant(*highlighted), 'r') << html;
    // A run index past the only run gives no image.
    EXPECT_FALSE(layout.imageOfLinkRun(5, false)) << html;
  }
}

// Hidden link text takes its lines with it, those drawn in another element's colour too.
TEST(HtmlLayout, DrawingCanLeaveLinkTextAndAttachmentImagesToTheirViews) {
  for (const std::string html : {"<a href=\"x\" style=\"color:#000\"><span style=\"font-size:40px\">WWW</span></a>",
                                 "<s style=\"color:#f00\"><a href=\"x\"><span style=\"font-size:40px;color:#0f0\">WWW</span></a></s>"}) {
    const auto text = rendered(html);
    const html::Layout layout(text, 300);
    // Counts the pixels with any alpha after a draw with the link text hidden or shown.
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
    // Shown, the 40-point WWW inks well over 100 pixels; hidden, the count must be exactly zero.
    EXPECT_GT(inked(false), 100) << html;
    EXPECT_EQ(inked(true), 0) << html;
  }
}

// A note with every kind of placement: links over line ends, images, rules, a table row, nested
// coloured blocks (one reaching over many paragraphs), lists and centred text.
std::string everyKindOfParagraph(int repeats) {
  // Each repeat adds a paragraph with a wrapping link, and a coloured block holding a nested block
  // and an image whose height cycles from 20 to 26 by i % 7; every fifth repeat adds a rule and a
  // table, and every third adds a list with centred text.
  std::string html;
  for (int i = 0; i < repeats; ++i) {
    const std::string n = std::to_string(i);
    html += "<div>段落" + n + "：光合作用是植物利用光能把二氧化碳和水合成有机物 <a href=\"http://x/" + n +
            "\">a link long enough to wrap over more than one line of the note</a> after</div>";
    html += "<div style=\"background-color:#eef\"><p>in a block " + n + "</p><div style=\"background-color:#fee\">inner<br>two</div>";
    html += "<img src=\"u" + n + "\" width=\"120\" height=\"" + std::to_string(20 + i % 7) + "\"> text</div>";
    if (i % 5 == 0) html += "<hr><table><tr><td>cell " + n + "</td><td>中文<br>两行</td></tr></table>";
    if (i % 3 == 0) html += "<ul><li>one</li><li><center>two</center></li></ul>";
  }
  return html;
}

// Exact equality, wrapped so the assertions below can stream the index of the first frame that
// differs.
bool sameFrame(const Rect& a, const Rect& b) { return a == b; }

TEST(HtmlLayout, AnIncrementalLayoutGivesTheWholeLayoutsLinesFramesAndHeight) {
  const auto text = rendered(everyKindOfParagraph(40));
  const html::Layout whole(text, 320);
  html::Layout incremental(text, 320, html::Layout::Extent::Incremental);
  // An incremental layout lays out nothing until asked: no height and no link frames yet.
  EXPECT_FALSE(incremental.complete());
  EXPECT_EQ(incremental.laidOutHeight(), 0);
  EXPECT_TRUE(incremental.linkRuns().empty());

  int steps = 0;
  double laid = 0;
  // Each call lays out a further step; it returns true once the text is complete, so the checks
  // run after every step that left work.
  while (!incremental.layOutMore(200)) {
    ++steps;
    // Every step is a prefix of the whole layout: the frames found so far are the whole layout's first.
    ASSERT_LE(incremental.linkRuns().size(), whole.linkRuns().size());
    for (size_t i = 0; i < incremental.linkRuns().size(); ++i) {
      ASSERT_TRUE(sameFrame(incremental.linkRuns()[i].frame, whole.linkRuns()[i].frame)) << "link run " << i;
    }
    ASSERT_LE(incremental.attachments().size(), whole.attachments().size());
    for (size_t i = 0; i < incremental.attachments().size(); ++i) {
      ASSERT_TRUE(sameFrame(incremental.attachments()[i].frame, whole.attachments()[i].frame)) << "attachment " << i;
    }
    // Each step must add height without passing the whole layout's height, while size() stays
    // positive for the text not yet laid out.
    ASSERT_GT(incremental.laidOutHeight(), laid);
    laid = incremental.laidOutHeight();
    ASSERT_LE(laid, whole.size().height);
    ASSERT_GT(incremental.size().height, 0);
  }
  // With 40 repeats the text is far taller than 200 points, so more than 20 steps are expected.
  EXPECT_GT(steps, 20);
  ASSERT_TRUE(incremental.complete());
  EXPECT_EQ(incremental.size(), whole.size());
  EXPECT_EQ(incremental.laidOutHeight(), whole.size().height);
  ASSERT_EQ(incremental.linkRuns().size(), whole.linkRuns().size());
  for (size_t i = 0; i < whole.linkRuns().size(); ++i) {
    EXPECT_EQ(incremental.linkRuns()[i].link, whole.linkRuns()[i].link);
    EXPECT_EQ(incremental.linkRuns()[i].frame, whole.linkRuns()[i].frame);
  }
  ASSERT_EQ(incremental.attachments().size(), whole.attachments().size());
  for (size_t i = 0; i < whole.attachments().size(); ++i) EXPECT_EQ(incremental.attachments()[i].frame, whole.attachments()[i].frame);
  ASSERT_EQ(incremental.blocks().size(), whole.blocks().size());
  for (size_t i = 0; i < whole.blocks().size(); ++i) {
    EXPECT_EQ(incremental.blocks()[i].block, whole.blocks()[i].block);
    EXPECT_EQ(incremental.blocks()[i].frame, whole.blocks()[i].frame);
  }

  // Drawn, the two are the same pixels.
  graphics::Canvas a(Size{320, 900}), b(Size{320, 900});
  // A y origin of −(height − 900) shifts the text up, so the 900-high canvas shows the last 900
  // points, the part the incremental layout laid out last.
  const graphics::Point origin{0, -(whole.size().height - 900)};
  whole.draw(a, origin);
  incremental.draw(b, origin);
  // Equal PNG bytes mean equal pixels.
  EXPECT_EQ(a.pngBytes(), b.pngBytes());
}

TEST(HtmlLayout, LayingOutToAPointStopsThereAndTheEstimateCoversTheRest) {
  const auto text = rendered(everyKindOfParagraph(60));
  const html::Layout whole(text, 320);
  html::Layout incremental(text, 320, html::Layout::Extent::Incremental);
  // Lays out at least down to y 600 and stops there, which with 60 repeats is under a quarter of
  // the whole height.
  incremental.layOutTo(600);
  EXPECT_FALSE(incremental.complete());
  EXPECT_GE(incremental.laidOutHeight(), 600);
  EXPECT_LT(incremental.laidOutHeight(), whole.size().height / 4);
  // The estimate is of the right size (the text is alike throughout).
  EXPECT_GT(incremental.size().height, whole.size().height * 0.7);
  EXPECT_LT(incremental.size().height, whole.size().height * 1.3);

  // Drawing a part lays nothing out by itself; layOutToClip lays out what a clip shows.
  graphics::Canvas canvas(Size{320, 400});
  canvas.clipToRect(Rect(0, 0, 320, 400));
  // With the origin at y −3000, the 400-high clip shows the text from y 3000 to 3400, so at least
  // 3400 must be laid out.
  incremental.layOutToClip(canvas, graphics::Point{0, -3000});
  EXPECT_GE(incremental.laidOutHeight(), 3400);
}

TEST(HtmlLayout, ParagraphsWhoseLayoutsWereLetGoDrawAndMakeLinkImagesAsBefore) {
  // More text than the layouts kept: the first paragraphs' layouts are let go and made again.
  std::string html = "<div><a href=\"x\">first link</a></div>";
  while (html.size() < html::Layout::kKeptTextBytes + (64u << 10)) html += "<div>" + std::string(3000, 'w') + " 中文 " + "</div>";
  // The loop above adds 3000-letter divs until the HTML passes kKeptTextBytes by 64 KiB (64 << 10
  // = 65536 bytes), so the first paragraphs' layouts are not kept.
  const auto text = rendered(html);
  const html::Layout layout(text, 300);
  const html::Layout start(rendered("<div><a href=\"x\">first link</a></div>"), 300);
  // Both canvases have the size of the one-paragraph layout, so only the first link's paragraph is
  // compared.
  graphics::Canvas again(start.size()), once(start.size());
  layout.draw(again, graphics::Point{0, 0});
  start.draw(once, graphics::Point{0, 0});
  EXPECT_EQ(again.pngBytes(), once.pngBytes());
  ASSERT_FALSE(layout.linkRuns().empty());
  // The highlighted link image, drawn from a paragraph laid out again, must match the other pixel
  // for pixel.
  const auto image = layout.imageOfLinkRun(0, true), expected = start.imageOfLinkRun(0, true);
  ASSERT_TRUE(image && expected);
  ASSERT_EQ(image->size(), expected->size());
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x) ASSERT_EQ(image->pixelAt(x, y), expected->pixelAt(x, y)) << x << "," << y;
}

// Pixels that differ by more than a glyph's antialiasing at a position a rounding apart.
int differingPixels(const graphics::ImagePtr& a, const graphics::ImagePtr& b) {
  // Images of different sizes count every pixel of a as differing.
  if (a->size() != b->size()) return a->width() * a->height();
  // Only a channel gap of more than 64 out of 255 counts.
  const auto apart = [](uint8_t p, uint8_t q) { return std::abs(int(p) - int(q)) > 64; };
  int differing = 0;
  for (int y = 0; y < a->height(); ++y) {
    for (int x = 0; x < a->width(); ++x) {
      const graphics::Rgba8 p = a->pixelAt(x, y), q = b->pixelAt(x, y);
      differing += apart(p.red, q.red) || apart(p.green, q.green) || apart(p.blue, q.blue) || apart(p.alpha, q.alpha);
    }
  }
  return differing;
}

// Lays out with the layout's own line breaking on or off while it lives.
class OwnLineBreaking {
 public:
  // Sets the flag for its lifetime; the destructor turns own line breaking back on whatever it was
  // before.
  explicit OwnLineBreaking(bool enabled) { html::detail::setOwnLineBreaking(enabled); }
  ~OwnLineBreaking() { html::detail::setOwnLineBreaking(true); }
};

// Lines the layout breaks itself (from one shaping of the paragraph) are the lines pango's own wrapping
// gives: the same heights, link and attachment frames and pixels, for every kind of text notes hold.
TEST(HtmlLayout, LinesTheLayoutBreaksItselfAreThoseOfPangosWrapping) {
  const std::string chinese = "光合作用是植物利用光能把二氧化碳和水合成有机物并释放氧气的过程，";
  const std::string english = "The quick brown fox jumps over the lazy dog while the students review their notes. ";
  struct Case {
    const char* name;
    std::string html;
  };
  const Case cases[] = {
      {"Chinese with punctuation that may not start a line", "<div>" + chinese + chinese + "「引号」（括号）。" + chinese + "</div>"},
      {"English words", "<div>" + english + english + "</div>"},
      {"mixed scripts and sizes", "<div>" + chinese + "<b>DNA 复制</b> is <span style=\"font-size:22px\">DNA or RNA</span> " +
                                      chinese + "<i>" + english + "</i></div>"},
      {"links over several lines", "<div>see <a href=\"a\">" + chinese + english + "</a> and <a href=\"b\">" + english + "</a>。</div>"},
      {"sub, sup and line heights", "<p style=\"line-height:2\">H<sub>2</sub>O " + chinese + " x<sup>2</sup>+y<sup>2</sup>" + english +
                                        "</p><p style=\"line-height:12px\">" + chinese + english + "</p>"},
      {"images inline and on their own", "<div>" + chinese + "<img src=\"u\" width=\"40\" height=\"30\">" + english +
                                             "<a href=\"l\"><img src=\"v\" width=\"60\" height=\"20\">" + chinese + "</a></div>"},
      {"line breaks and blank lines", "<div>" + english + "<br>" + chinese + "<br><br>" + english + "<br></div><div><br></div>"},
      {"backgrounds and decorations", "<div><span style=\"background:#ff0\">" + chinese + "</span> <u>" + english + "</u> <s>" + chinese +
                                          "</s></div>"},
      {"a table", "<table><tr><td>" + chinese + "</td><td>it is a day to go on and on</td></tr></table>"},
      {"preformatted", "<pre>int main() {\n  return 0;  // " + english + "\n}</pre>"},
      {"a run of spaces wider than the line", "<pre>a" + std::string(60, ' ') + "b 中文</pre>"},
  };
  for (const Case& c : cases) {
    // A narrow, a fractional and a wide width.
    for (const double width : {90.0, 137.5, 355.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      const auto text = rendered(c.html);
      // The guard lives only through the constructor call, so only the pango layout is built with
      // own line breaking off; own is built afterwards with the flag back on.
      const std::unique_ptr<html::Layout> pango = [&] {
        const OwnLineBreaking off(false);
        return std::make_unique<html::Layout>(text, width);
      }();
      const html::Layout own(text, width);
      // Sizes, link counts and frames must be exactly equal; pixels may differ only within
      // antialiasing.
      ASSERT_EQ(own.size(), pango->size());
      ASSERT_EQ(own.linkRuns().size(), pango->linkRuns().size());
      for (size_t i = 0; i < own.linkRuns().size(); ++i) EXPECT_EQ(own.linkRuns()[i].frame, pango->linkRuns()[i].frame) << "link run " << i;
      ASSERT_EQ(own.attachments().size(), pango->attachments().size());
      for (size_t i = 0; i < own.attachments().size(); ++i) EXPECT_EQ(own.attachments()[i].frame, pango->attachments()[i].frame) << i;
      graphics::Canvas a(own.size()), b(own.size());
      own.draw(a, graphics::Point{0, 0});
      pango->draw(b, graphics::Point{0, 0});
      EXPECT_EQ(differingPixels(a.snapshot(), b.snapshot()), 0);
      if (!own.linkRuns().empty()) {
        // Compares the highlighted image of the last link run.
        const auto image = own.imageOfLinkRun(own.linkRuns().size() - 1, true), expected = pango->imageOfLinkRun(own.linkRuns().size() - 1, true);
        ASSERT_TRUE(image && expected);
        EXPECT_EQ(differingPixels(image, expected), 0);
      }
    }
  }
}

// CSS Text: a word broken between characters because it does not fit its line (overflow-wrap) gets no
// hyphen, so that a line holds as many of its characters as fit.
TEST(HtmlLayout, CssOverflowWrapInsertsNoHyphenWhereItBreaksAWord) {
  const html::Layout five(rendered("<a href=\"x\">mmmmm</a>"), 1000), one(rendered("m"), 1000);
  ASSERT_EQ(five.linkRuns().size(), 1u);
  const double width = five.linkRuns()[0].frame.maxX();  // five m's and less than a point more
  // At the width of five m's each line holds five of them, so 40 m's give 40 / 5 = 8 lines of one
  // "m" line's height each.
  const html::Layout word(rendered(std::string(40, 'm')), width);
  EXPECT_DOUBLE_EQ(word.size().height, 8 * one.size().height);
}

}  // namespace
