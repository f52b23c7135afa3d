// HTML to attributed text: what each element, attribute and property does to runs, paragraphs,
// attachments, links and blocks.
#include "platform/html/renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/html/css.h"
#include "platform/graphics/canvas.h"

namespace {

using graphics::Color;
using graphics::Size;
using html::AttributedString;
using html::RunStyle;

// Wraps html::render so a test can pass only the HTML and get the default Options; tests that
// change a setting pass their own Options as the second argument.
AttributedString renderHtml(const std::string& text, html::Options options = {}) { return html::render(text, options); }

// The style of the run holding the first occurrence of `needle`.
const RunStyle& styleOf(const AttributedString& text, const std::string& needle) {
  // Paragraphs are searched in order, and only the first match within a paragraph's text is
  // checked. Runs are half-open, so in "a b" with runs [0,2) and [2,3) the needle "b" at offset 2
  // falls in the second run. If no run covers the match, the search moves on to the next
  // paragraph.
  for (const auto& paragraph : text.paragraphs) {
    const size_t at = paragraph.text.find(needle);
    if (at == std::string::npos) continue;
    for (const auto& run : paragraph.runs) {
      if (run.start <= at && at < run.end) return run.style;
    }
  }
  // A miss marks the test failed but lets it continue. The returned style is static so that the
  // reference stays valid after the function returns.
  ADD_FAILURE() << "no run holds " << needle;
  static const RunStyle none;
  return none;
}

// Collects each paragraph's text in order, so that ElementsAre can check both where paragraphs
// split and how whitespace collapsed.
std::vector<std::string> paragraphTexts(const AttributedString& text) {
  std::vector<std::string> texts;
  for (const auto& paragraph : text.paragraphs) texts.push_back(paragraph.text);
  return texts;
}

// Each case pairs a fragment with a predicate over the style of the run holding "x". The fragment
// is printed when its predicate fails.
TEST(HtmlRenderer, InlineElementsAndStyleAttributeSetRunStyles) {
  struct Case {
    std::string html;
    std::function<bool(const RunStyle&)> holds;
  };
  const Color red = Color::fromRGBA8(255, 0, 0);
  const std::vector<Case> cases = {
      {"<b>x</b>", [](const RunStyle& s) { return s.bold; }},
      {"<strong>x</strong>", [](const RunStyle& s) { return s.bold; }},
      {"<i>x</i>", [](const RunStyle& s) { return s.italic; }},
      {"<em>x</em>", [](const RunStyle& s) { return s.italic; }},
      {"<u>x</u>", [](const RunStyle& s) { return s.underline; }},
      {"<s>x</s>", [](const RunStyle& s) { return s.strikethrough; }},
      {"<strike>x</strike>", [](const RunStyle& s) { return s.strikethrough; }},
      {"<sub>x</sub>", [](const RunStyle& s) { return s.baselineShift == html::BaselineShift::Subscript && s.fontSize < 12; }},
      {"<sup>x</sup>", [](const RunStyle& s) { return s.baselineShift == html::BaselineShift::Superscript; }},
      {"<font color=\"red\">x</font>", [red](const RunStyle& s) { return s.color == red; }},
      {"<font color=\"ff0000\">x</font>", [red](const RunStyle& s) { return s.color == red; }},
      {"<font size=\"7\">x</font>", [](const RunStyle& s) { return s.fontSize == 48; }},
      {"<font size=\"+1\">x</font>", [](const RunStyle& s) { return s.fontSize == 18; }},
      {"<font face=\"Arial\">x</font>", [](const RunStyle& s) { return s.fontFamily.starts_with("Arial, Noto Sans CJK SC"); }},
      {"<span style=\"color: #f00\">x</span>", [red](const RunStyle& s) { return s.color == red; }},
      {"<span style=\"color: rgb(255, 0, 0)\">x</span>", [red](const RunStyle& s) { return s.color == red; }},
      {"<span style=\"COLOR:Red !important\">x</span>", [red](const RunStyle& s) { return s.color == red; }},
      {"<span style=\"background-color:#ff0000\">x</span>", [red](const RunStyle& s) { return s.background == red; }},
      {"<span style=\"font-size:20px\">x</span>", [](const RunStyle& s) { return s.fontSize == 20; }},
      {"<span style=\"font-size:9pt\">x</span>", [](const RunStyle& s) { return s.fontSize == 12; }},
      {"<span style=\"font-size:2em\">x</span>", [](const RunStyle& s) { return s.fontSize == 24; }},
      {"<span style=\"font-size:150%\">x</span>", [](const RunStyle& s) { return s.fontSize == 18; }},
      {"<span style=\"font-size:16\">x</span>", [](const RunStyle& s) { return s.fontSize == 16; }},
      {"<span style=\"font-weight:bold\">x</span>", [](const RunStyle& s) { return s.bold; }},
      {"<span style=\"font-weight:700\">x</span>", [](const RunStyle& s) { return s.bold; }},
      {"<b style=\"font-weight:normal\">x</b>", [](const RunStyle& s) { return !s.bold; }},
      {"<span style=\"font-style:italic\">x</span>", [](const RunStyle& s) { return s.italic; }},
      {"<span style=\"font-family:'Courier New', monospace\">x</span>",
       [](const RunStyle& s) { return s.fontFamily.starts_with("Courier New, DejaVu Sans Mono, Liberation Mono, Noto Sans CJK SC"); }},
      {"<span style=\"text-decoration:underline line-through\">x</span>",
       [](const RunStyle& s) { return s.underline && s.strikethrough; }},
      {"<u style=\"text-decoration:none\">x</u>", [](const RunStyle& s) { return !s.underline; }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.holds(styleOf(renderHtml(c.html), "x"))) << c.html;
  }
}

// With a multiplier of 1.3 the default size 12 becomes 15.6 for "a", and 10px becomes 13 for "b".
// 2em of b's 13 gives 26 for "c", so the multiplier is not applied a second time to an em size.
TEST(HtmlRenderer, TextSizeMultiplierScalesAbsoluteSizesOnce) {
  html::Options options;
  options.textSizeMultiplier = 1.3;
  const AttributedString text = renderHtml("a<span style=\"font-size:10px\">b<span style=\"font-size:2em\">c</span></span>", options);
  EXPECT_DOUBLE_EQ(styleOf(text, "a").fontSize, 12 * 1.3);
  EXPECT_DOUBLE_EQ(styleOf(text, "b").fontSize, 13);
  EXPECT_DOUBLE_EQ(styleOf(text, "c").fontSize, 26);
}

// With no family given, the fallback is serif with the serif CJK face; naming Helvetica switches
// to the sans CJK face and generic sans-serif.
TEST(HtmlRenderer, DefaultFontFamilyFallsBackToCjkOfItsKind) {
  EXPECT_EQ(styleOf(renderHtml("x"), "x").fontFamily, "Times New Roman, Noto Serif CJK SC, serif");
  html::Options options;
  options.defaultFontFamily = "Helvetica";
  EXPECT_EQ(styleOf(renderHtml("x", options), "x").fontFamily, "Helvetica, Noto Sans CJK SC, sans-serif");
}

TEST(HtmlRenderer, BlocksMakeParagraphsAndWhitespaceCollapses) {
  // "  a \n  b  " trims and collapses to "a b", and div and p each start a paragraph. The br after
  // the p opens a new paragraph whose text keeps that "\n" before "f".
  EXPECT_THAT(paragraphTexts(renderHtml("  a \n  b  <div> c </div>d<p>e</p><br>f")), testing::ElementsAre("a b", "c", "d", "e", "\nf"));
  // br inside running text adds newlines within one paragraph instead of splitting it; two br in a
  // row give an empty line.
  EXPECT_THAT(paragraphTexts(renderHtml("a<br>b<br><br>c")), testing::ElementsAre("a\nb\n\nc"));
  // Spaces on both sides of an inline boundary collapse to a single space.
  EXPECT_THAT(paragraphTexts(renderHtml("<b>a </b> <i> b</i>")), testing::ElementsAre("a b"));
  // Whitespace inside pre is kept as written, except the newline directly after the start tag.
  EXPECT_THAT(paragraphTexts(renderHtml("<pre>\n  x  y\n z</pre>")), testing::ElementsAre("  x  y\n z"));
}

TEST(HtmlRenderer, ParagraphStylesFollowAlignAndCss) {
  const AttributedString text =
      renderHtml("<div align=\"center\">a</div><p style=\"text-align:right;margin-left:10px;margin-right:3pt\">b</p>"
             "<div style=\"line-height:1.5\">c</div><div style=\"line-height:30px\">d</div><blockquote>e</blockquote>");
  // One paragraph per block element, so the indexes below follow the elements in source order.
  ASSERT_EQ(text.paragraphs.size(), 5u);
  EXPECT_EQ(text.paragraphs[0].style.alignment, html::TextAlignment::Center);
  EXPECT_EQ(text.paragraphs[1].style.alignment, html::TextAlignment::Right);
  EXPECT_EQ(text.paragraphs[1].style.headIndent, 10);
  // margin-right:3pt is converted at 4/3 px per pt, giving 4, while margin-left:10px passes
  // through as 10.
  EXPECT_EQ(text.paragraphs[1].style.tailIndent, 4);
  EXPECT_EQ(text.paragraphs[2].style.lineHeightMultiple, 1.5);
  EXPECT_EQ(text.paragraphs[3].style.minimumLineHeight, 30);
  EXPECT_EQ(text.paragraphs[3].style.maximumLineHeight, 30);
  // Only checks that blockquote indents; the amount is not fixed here.
  EXPECT_GT(text.paragraphs[4].style.headIndent, 0);
}

TEST(HtmlRenderer, HeadingsAreLargerAndBold) {
  const AttributedString text = renderHtml("<h1>a</h1><h3>b</h3><h6>c</h6>");
  EXPECT_TRUE(styleOf(text, "a").bold);
  EXPECT_GT(styleOf(text, "a").fontSize, styleOf(text, "b").fontSize);
  EXPECT_GT(styleOf(text, "b").fontSize, styleOf(text, "c").fontSize);
}

TEST(HtmlRenderer, ListsGetMarkersAndHangingIndents) {
  const AttributedString text = renderHtml("<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul><ol start=\"3\"><li>d<li>e</ol>");
  // Top-level ul items get one marker, nested ones another, and ol start="3" numbers from 3. A tab
  // separates each marker from its text. The unclosed li holding "d" is closed by the next li.
  EXPECT_THAT(paragraphTexts(text), testing::ElementsAre("•\ta", "•\tb", "◦\tc", "3.\td", "4.\te"));
  EXPECT_GT(text.paragraphs[0].style.hangingIndent, 0);
  // The nested item "c" sits further in than the top-level "a".
  EXPECT_GT(text.paragraphs[2].style.headIndent, text.paragraphs[0].style.headIndent);
}

TEST(HtmlRenderer, TableCellsShareTheirRow) {
  const AttributedString text = renderHtml("<table><tr><th>a</th><td>b</td></tr><tr><td>c<td>d<td>e</tr></table>");
  // th and td each become their own paragraph. The second row's three unclosed td still give three
  // cells, for five paragraphs in all.
  ASSERT_EQ(text.paragraphs.size(), 5u);
  EXPECT_EQ(text.paragraphs[0].tableRow, text.paragraphs[1].tableRow);
  EXPECT_NE(text.paragraphs[1].tableRow, text.paragraphs[2].tableRow);
  // Columns count from zero, so the third cell "e" is column 2 of 3.
  EXPECT_EQ(text.paragraphs[4].column, 2);
  EXPECT_EQ(text.paragraphs[4].columns, 3);
  EXPECT_TRUE(styleOf(text, "a").bold);
}

TEST(HtmlRenderer, EntitiesAreDecoded) {
  struct Case {
    std::string html, text;
  };
  // Covers named references, legacy names without ";", decimal and both hex prefixes. Zero, a
  // surrogate, a value past the code point range and an overflowing number each yield the same
  // replacement bytes. A reference that matches no rule is left as written.
  const std::vector<Case> cases = {
      {"&lt;&gt;&amp;&quot;&apos;&nbsp;", "<>&\"'\xC2\xA0"},
      {"&copy &amp", "\xC2\xA9 &"},                    // legacy names without ";"
      {"&NotEqualTilde;&zopf;", "\xE2\x89\x82\xCC\xB8\xF0\x9D\x95\xAB"},  // HTML5 names
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#128;&#x9F;", "\xE2\x82\xAC\xC5\xB8"},        // windows-1252 range
      {"&#1;x", "x"},                                  // controls give nothing
      {"&unknown; & &#; &#x;", "&unknown; & &#; &#x;"},
  };
  for (const Case& c : cases) EXPECT_EQ(renderHtml(c.html).plainText(), c.text) << c.html;
}

TEST(HtmlRenderer, LinksCarryUrlAndOneIdentifierPerElement) {
  const AttributedString text =
      renderHtml("<a href=\"http://a.example/?x=1&amp;y=2\">one <b>two</b></a> <a href=\"http://b.example/\">three</a> <a>plain</a>");
  ASSERT_EQ(text.links.size(), 2u);
  EXPECT_EQ(text.links[0].url, "http://a.example/?x=1&y=2");
  // Link indexes follow document order, and the bold "two" inherits its anchor's index 0.
  EXPECT_EQ(styleOf(text, "one").link, 0);
  EXPECT_EQ(styleOf(text, "two").link, 0);
  EXPECT_EQ(styleOf(text, "three").link, 1);
  EXPECT_NE(text.links[0].identifier, text.links[1].identifier);
  EXPECT_EQ(styleOf(text, "plain").link, -1);
  html::Options options;
  // A default-constructed Options supplies the expected colour, because renderHtml above used the
  // defaults.
  EXPECT_EQ(styleOf(text, "one").color, options.linkColor);
}

TEST(HtmlRenderer, AttachmentsKeepKindUrlSizeAndAttributes) {
  const AttributedString text = renderHtml(
      "<img src=\"http://i/a.jpg\" width=\"40\" height=\"30\" alt=\"a\"><iframe src=\"http://v/1\">ignored</iframe>"
      "<object data=\"d\" somecolorparameter=\"#00ff00\" width=\"10\" height=\"20\">fallback</object>"
      "<a href=\"http://l\"><img src=\"x\" width=\"5\" height=\"5\"></a>");
  // Four attachments in document order: img, iframe, object, and the linked img.
  ASSERT_EQ(text.attachments.size(), 4u);
  EXPECT_EQ(text.attachments[0].kind, html::AttachmentKind::Image);
  EXPECT_EQ(text.attachments[0].contentUrl, "http://i/a.jpg");
  EXPECT_EQ(text.attachments[0].displaySize, (Size{40, 30}));
  EXPECT_EQ(*text.attachments[0].attribute("alt"), "a");
  EXPECT_EQ(text.attachments[1].kind, html::AttachmentKind::Iframe);
  // An iframe with no width or height falls back to kDefaultEmbedSize.
  EXPECT_EQ(text.attachments[1].displaySize, html::kDefaultEmbedSize);
  EXPECT_EQ(text.attachments[2].kind, html::AttachmentKind::Object);
  // Attributes the renderer does not interpret are still kept and can be read back through
  // attribute().
  EXPECT_EQ(*text.attachments[2].attribute("somecolorparameter"), "#00ff00");
  EXPECT_EQ(text.attachments[3].link, 0);
  // Content between the iframe and object tags is dropped from the text instead of shown as
  // fallback.
  EXPECT_EQ(text.plainText().find("ignored"), std::string::npos);
  EXPECT_EQ(text.plainText().find("fallback"), std::string::npos);
}

TEST(HtmlRenderer, ImagesLargerThanTheLimitShrinkKeepingTheirAspectRatio) {
  html::Options options;
  options.maxImageSize = Size{200, 100};
  struct Case {
    std::string attributes;
    Size shown;
  };
  const std::vector<Case> cases = {
      {"width=\"400\" height=\"100\"", {200, 50}},   // too wide
      {"width=\"100\" height=\"400\"", {25, 100}},   // too tall
      {"width=\"1000\" height=\"1000\"", {100, 100}},
      {"width=\"50\" height=\"20\"", {50, 20}},      // never enlarged
      {"width=\"0\" height=\"0\"", {0, 0}},
      {"width=\"100000\" height=\"1\"", {200, 0.002}},
      {"", {100, 100}},                              // unknown size
  };
  for (const Case& c : cases) {
    const Size shown = renderHtml("<img src=\"u\" " + c.attributes + ">", options).attachments.at(0).displaySize;
    // Compared with a tolerance because a scaled side such as 0.002 is fractional.
    EXPECT_NEAR(shown.width, c.shown.width, 1e-9) << c.attributes;
    EXPECT_NEAR(shown.height, c.shown.height, 1e-9) << c.attributes;
  }
}

TEST(HtmlRenderer, DataUrlImagesAreKnownAtOnceAndSizeTheAttachment) {
  // Draws an 8x4 blue image and encodes its PNG bytes as base64 by hand, so the data URL holds a
  // real decodable image.
  graphics::Canvas canvas(Size{8, 4});
  canvas.fillRect(graphics::Rect(0, 0, 8, 4), Color::fromRGBA8(0, 0, 255));
  const auto png = canvas.pngBytes();
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  for (size_t i = 0; i < png.size(); i += 3) {
    // Packs up to three bytes into 24 bits, with missing bytes treated as zero. The bits are then
    // emitted as four 6-bit alphabet indexes.
    const uint32_t n = uint32_t(png[i]) << 16 | (i + 1 < png.size() ? uint32_t(png[i + 1]) << 8 : 0) |
                       (i + 2 < png.size() ? png[i + 2] : 0);
    base64 += kAlphabet[n >> 18 & 63];
    base64 += kAlphabet[n >> 12 & 63];
    // A short final group gets '=' padding in place of the characters that would encode absent
    // bytes.
    base64 += i + 1 < png.size() ? kAlphabet[n >> 6 & 63] : '=';
    base64 += i + 2 < png.size() ? kAlphabet[n & 63] : '=';
  }
  const AttributedString text = renderHtml("<img src=\"data:image/png;base64," + base64 + "\" width=\"16\">");
  // The image is decoded during render. With only width="16" given, the height follows the 8:4
  // ratio: 16 * 4 / 8 = 8.
  ASSERT_TRUE(text.attachments.at(0).image);
  EXPECT_EQ(text.attachments[0].displaySize, (Size{16, 8}));
}

TEST(HtmlRenderer, BackgroundBlocksSpanTheirParagraphs) {
  const AttributedString text =
      renderHtml("<div>a</div><div style=\"background-color:#ffeeaa\">b<p>c</p></div><div style=\"background:red\"></div>d");
  ASSERT_EQ(text.blocks.size(), 1u);  // the empty block draws nothing
  EXPECT_EQ(text.blocks[0].backgroundColor, Color::fromRGBA8(255, 238, 170));
  // Paragraph indexes are a=0, b=1, c=2, d=3, since the empty div makes no paragraph. The block
  // covers b and c, and endParagraph is exclusive.
  EXPECT_EQ(text.blocks[0].firstParagraph, 1u);
  EXPECT_EQ(text.blocks[0].endParagraph, 3u);
}

TEST(HtmlRenderer, BlockFlushCallbackSeesEveryBlockAndItsChildren) {
  std::vector<std::string> seen;
  html::Options options;
  // The callback runs during renderHtml, once per block in the order it is flushed, with seen
  // captured by reference. Only element children are listed, so "text" does not appear, and an img
  // child is marked with "*".
  options.willFlushBlock = [&](html::Element& block) {
    std::string entry = block.name() + ":";
    for (const html::Element& child : block.children()) entry += child.name() + (child.hasAttachment() ? "*" : "") + ",";
    seen.push_back(entry);
  };
  renderHtml("text<img src=\"u\"><div><b>x</b><p>y</p></div>", options);
  EXPECT_THAT(seen, testing::ElementsAre("body:img*,div,", "div:b,p,", "p:"));
}

TEST(HtmlRenderer, ColoursParseInEveryWrittenForm) {
  // Names match in any case and ignore surrounding spaces. Three-digit hex repeats each digit, and
  // eight-digit hex carries alpha.
  EXPECT_EQ(html::parseColor("purple"), Color::fromRGBA8(128, 0, 128));
  EXPECT_EQ(html::parseColor(" Red "), Color::fromRGBA8(255, 0, 0));
  EXPECT_EQ(html::parseColor("#0f0"), Color::fromRGBA8(0, 255, 0));
  EXPECT_EQ(html::parseColor("#11223380"), Color::fromRGBA8(0x11, 0x22, 0x33, 0x80));
  // Color components here are fractions from 0 to 1, so an alpha of 0.5 is kept as given.
  EXPECT_EQ(html::parseColor("rgba(0, 0, 255, 0.5)"), (Color{0, 0, 1, 0.5}));
  EXPECT_EQ(html::parseColor("rgb(100%, 0%, 0%)"), Color::fromRGBA8(255, 0, 0));
  EXPECT_EQ(html::parseColor("transparent"), Color::clear());
  // Every malformed form, the empty string included, yields a false result instead of a colour.
  for (const char* bad : {"", "#12", "notacolour", "rgb(1,2)", "#gggggg", "rgb(a,b,c)"}) {
    EXPECT_FALSE(html::parseColor(bad)) << bad;
  }
}

}  // namespace
