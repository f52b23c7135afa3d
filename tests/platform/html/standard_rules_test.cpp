// Rules of HTML and CSS that notes depend on, each as a table of inputs and what the rule makes of them:
// line boxes of br, CSS length units, inherited vertical-align of sub and sup, fixed-pitch faces, the
// comment states of the tokenizer, legacy font sizes, the schemes of link and image URLs, propagated
// text decorations and the colour of their lines, the em of default block spacing, the background
// shorthand, inline backgrounds behind their children, translucent backgrounds over those behind them,
// padding inside a background, percentage top and bottom spaces, where declarations end, comments and
// !important in style attributes, preformatted elements and textarea.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/html/css.h"
#include "platform/html/layout.h"
#include "platform/html/renderer.h"

namespace {

using html::AttributedString;
using html::RunStyle;

// The options every note is shown with: absolute sizes grow by 1.3.
html::Options noteOptions() {
  html::Options options;
  options.textSizeMultiplier = 1.3;
  return options;
}

constexpr double kNoteTextSize = 12 * 1.3;

std::shared_ptr<const AttributedString> rendered(const std::string& text, const html::Options& options = noteOptions()) {
  return std::make_shared<const AttributedString>(html::render(text, options));
}

double heightOf(const std::string& text) { return html::Layout(rendered(text), 300).size().height; }

// The style of the run holding the first occurrence of `needle`.
RunStyle styleOf(const AttributedString& text, const std::string& needle) {
  for (const auto& paragraph : text.paragraphs) {
    const size_t at = paragraph.text.find(needle);
    if (at == std::string::npos) continue;
    for (const auto& run : paragraph.runs) {
      if (run.start <= at && at < run.end) return run.style;
    }
  }
  ADD_FAILURE() << "no run holds " << needle;
  return {};
}

// CSS block formatting: a br ends the line it stands on, so a br alone in a block makes one line box
// (as a no-break space would), a second br after text makes an empty line, and a block's last br adds
// none. The empty line is as high as the br's font makes it.
TEST(HtmlStandardRules, BrInOtherwiseEmptyBlockMakesOneLineBox) {
  struct Case {
    std::string html;
    std::string sameHeightAs;
  };
  const std::vector<Case> cases = {
      {"<div>a</div><div><br></div><div>b</div>", "<div>a</div><div>&nbsp;</div><div>b</div>"},
      {"<p>a</p><p><br></p><p>b</p>", "<p>a</p><p>&nbsp;</p><p>b</p>"},
      {"<div><br></div>", "<div>&nbsp;</div>"},
      {"<div><br><br></div>", "<div>&nbsp;<br>&nbsp;</div>"},
      {"<div>a<br><br></div><div>b</div>", "<div>a</div><div>&nbsp;</div><div>b</div>"},
      {"<div>a<br></div><div>b</div>", "<div>a</div><div>b</div>"},
      {"<div><font size=\"7\"><br></font></div>", "<div><font size=\"7\">&nbsp;</font></div>"},
      {"<div>a<font size=\"7\"><br><br></font></div>", "<div>a<font size=\"7\"><br>&nbsp;</font></div>"},
      {"<div style=\"line-height:40px\"><br></div>", "<div style=\"line-height:40px\">&nbsp;</div>"},
      {"<br><div>b</div>", "&nbsp;<div>b</div>"},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(heightOf(c.html), heightOf(c.sameHeightAs), 0.01) << c.html;
  }
  EXPECT_GT(heightOf("<div>a</div><div><br></div><div>b</div>"), heightOf("<div>a</div><div>b</div>") + 10);
  EXPECT_EQ(rendered("<div>a</div><div><br></div><div>b</div>")->plainText(), "a\n\nb");
}

// CSS absolute lengths: 1in = 2.54cm = 25.4mm = 101.6q = 72pt = 6pc = 96px; em is the element's font
// size (wherever font-size is declared), rem the root's, % of font-size the parent's. Font sizes and
// line heights of the note grow by its text size multiplier, margins do not.
TEST(HtmlStandardRules, CssPtIsFourThirdsPxAndEveryAbsoluteUnitIsAFixedRatioOfPx) {
  struct Case {
    std::string style;
    double fontSize;
  };
  const std::vector<Case> fontSizes = {
      {"font-size:12pt", 16 * 1.3},          {"font-size:9PT", 12 * 1.3},
      {"font-size:16px", 16 * 1.3},          {"font-size:1pc", 16 * 1.3},
      {"font-size:0.25in", 24 * 1.3},        {"font-size:1cm", 96 / 2.54 * 1.3},
      {"font-size:5mm", 48 / 2.54 * 1.3},    {"font-size:20q", 48 / 2.54 * 1.3},
      {"font-size:2em", 2 * kNoteTextSize},  {"font-size:150%", 1.5 * kNoteTextSize},
      {"font-size:16", 16 * 1.3},
  };
  for (const Case& c : fontSizes) {
    EXPECT_NEAR(styleOf(*rendered("<span style=\"" + c.style + "\">x</span>"), "x").fontSize, c.fontSize, 1e-9) << c.style;
  }
  // em and % of font-size are the parent's size, also where the element has a size of its own.
  EXPECT_NEAR(styleOf(*rendered("<h1 style=\"font-size:50%\">x</h1>"), "x").fontSize, 0.5 * kNoteTextSize, 1e-9);
  EXPECT_NEAR(styleOf(*rendered("<sub style=\"font-size:1em\">x</sub>"), "x").fontSize, kNoteTextSize, 1e-9);
  // rem is the root's size, whatever the parent's.
  EXPECT_NEAR(styleOf(*rendered("<span style=\"font-size:10px\"><span style=\"font-size:2rem\">x</span></span>"), "x").fontSize,
              2 * kNoteTextSize, 1e-9);

  struct Margin {
    std::string style;
    double indent;
  };
  const std::vector<Margin> margins = {
      {"margin-left:21pt", 28},   {"margin-left:1in", 96},      {"margin-left:2.54cm", 96},
      {"margin-left:25.4mm", 96}, {"margin-left:101.6q", 96},   {"margin-left:6pc", 96},
      {"margin-left:10px", 10},   {"margin-left:10", 10},       {"margin-left:2rem", 2 * kNoteTextSize},
      {"margin-left:2em;font-size:10px", 2 * 13},  // em of the element's own size, declared after
  };
  for (const Margin& c : margins) {
    const auto text = rendered("<div style=\"" + c.style + "\">x</div>");
    ASSERT_EQ(text->paragraphs.size(), 1u) << c.style;
    EXPECT_NEAR(text->paragraphs[0].style.headIndent, c.indent, 1e-9) << c.style;
  }

  const auto lineHeight = rendered("<div style=\"line-height:15pt\">x</div>");
  EXPECT_NEAR(lineHeight->paragraphs.at(0).style.minimumLineHeight, 20 * 1.3, 1e-9);
  const auto image = rendered("<img src=\"u\" style=\"width:0.5in;height:36pt\">");
  EXPECT_NEAR(image->attachments.at(0).displaySize.width, 48, 1e-9);
  EXPECT_NEAR(image->attachments.at(0).displaySize.height, 48, 1e-9);
}

// CSS vertical-align: sub and super move the baseline of everything inside the element, nested
// inline elements included (they sit on their parent's shifted baseline); a sub inside a sup moves
// from the sup's baseline.
TEST(HtmlStandardRules, VerticalAlignSubAndSuperAreInheritedAndAccumulate) {
  html::Options plain;  // sizes as written
  const double subSize = 12 * 0.7;
  const double subRise = -0.3 * subSize;
  const double supRise = 0.5 * subSize;
  struct Case {
    std::string html;
    std::string needle;
    double rise;
  };
  const std::vector<Case> cases = {
      {"a<sub>n</sub>", "n", subRise},
      {"a<sub><i>n</i></sub>", "n", subRise},
      {"a<sub><b>n</b></sub>", "n", subRise},
      {"a<sub><span style=\"color:red\">n</span></sub>", "n", subRise},
      {"a<sub><span style=\"font-size:20px\">n</span></sub>", "n", subRise},
      {"q<sup><i>n</i>\xE2\x88\x92" "1</sup>", "n", supRise},
      {"q<sup><i>n</i>\xE2\x88\x92" "1</sup>", "1", supRise},
      {"x<sup>a<sub>b</sub></sup>", "b", supRise - 0.3 * subSize * 0.7},
      {"x<sub>a<sub>b</sub></sub>", "b", subRise - 0.3 * subSize * 0.7},
      {"x<sub>a</sub>b", "b", 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(styleOf(*rendered(c.html, plain), c.needle).rise, c.rise, 1e-9) << c.html << " " << c.needle;
  }
  EXPECT_EQ(styleOf(*rendered("a<sup><i>n</i></sup>", plain), "n").baselineShift, html::BaselineShift::Superscript);

  // Drawn: an element that changes nothing else draws exactly as the plain subscript does.
  auto drawn = [](const std::string& text) {
    const html::Layout layout(rendered(text), 200);
    graphics::Canvas canvas(graphics::Size{200, std::ceil(layout.size().height)});
    layout.draw(canvas, graphics::Point{0, 0});
    return canvas.pngBytes();
  };
  for (const char* same : {"a<sub><span>n</span></sub>", "a<sub><font>n</font></sub>"}) {
    EXPECT_EQ(drawn(same), drawn("a<sub>n</sub>")) << same;
  }
}

// The user agent style sheet sets pre, code, tt, kbd and samp in the generic monospace family, as a
// font-family may: every character of a fixed-pitch face has one advance, so a run of "i" is as wide as
// a run of "M".
TEST(HtmlStandardRules, MonospaceElementsResolveToAFixedPitchFace) {
  auto linkWidth = [](const std::string& open, const std::string& close, const std::string& word) {
    const html::Layout layout(rendered(open + "<a href=\"http://x\">" + word + "</a>" + close), 2000);
    EXPECT_EQ(layout.linkRuns().size(), 1u) << open;
    return layout.linkRuns().empty() ? 0.0 : layout.linkRuns()[0].frame.width();
  };
  struct Case {
    std::string open, close;
  };
  const std::vector<Case> cases = {
      {"<pre>", "</pre>"}, {"<code>", "</code>"}, {"<tt>", "</tt>"},
      {"<kbd>", "</kbd>"}, {"<samp>", "</samp>"}, {"<pre><code>", "</code></pre>"},
      {"<span style=\"font-family:monospace\">", "</span>"},
      {"<span style=\"font-family:Consolas, monospace\">", "</span>"},
      {"<font face=\"monospace\">", "</font>"},
  };
  for (const Case& c : cases) {
    const double narrow = linkWidth(c.open, c.close, "iiiiiiiiiiiiiiii");
    const double wide = linkWidth(c.open, c.close, "MMMMMMMMMMMMMMMM");
    EXPECT_GT(narrow, 50) << c.open;
    EXPECT_NEAR(narrow, wide, 1.0) << c.open;
    EXPECT_NE(styleOf(*rendered(c.open + "x" + c.close), "x").fontFamily.find("DejaVu Sans Mono"), std::string::npos) << c.open;
  }
  // Serif text, for contrast: the widths differ.
  EXPECT_GT(linkWidth("", "", "MMMMMMMMMMMMMMMM"), 1.5 * linkWidth("", "", "iiiiiiiiiiiiiiii"));
}

// The tokenizer's comment states: "-->" and "--!>" (the comment end bang state) end a comment, as do
// "<!-->" and "<!--->" at once (abrupt closing) and the end of the input; "--" before anything else
// does not.
TEST(HtmlStandardRules, CommentStatesEndCommentsWhereTheTokenizerDoes) {
  struct Case {
    std::string html;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a<!--x-->b", "ab"},
      {"a<!--x--!>b", "ab"},          // comment end bang state
      {"a<!--x---!>b", "ab"},
      {"a<!--x--!-->b", "ab"},        // "--!" then "-->"
      {"a<!-->b", "ab"},              // abrupt closing of an empty comment
      {"a<!--->b", "ab"},
      {"a<!---->b", "ab"},
      {"a<!----!>b", "ab"},
      {"a<!--x----->b", "ab"},
      {"a<!-- -- >b-->c", "ac"},      // "--" before a space
      {"a<!--x-!>b-->c", "ac"},       // one dash is no end
      {"a<!--x--!x>b-->c", "ac"},
      {"a<!--<!-- x -->b", "ab"},     // a nested opening changes nothing
      {"a<!--x", "a"},                // the end of the input ends the comment
      {"a<!--x--", "a"},
      {"a<!--x--!", "a"},
      {"a<!--", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(rendered(c.html)->plainText(), c.text) << c.html;
}

// The legacy font size rules: skip white space, read an optional sign and digits (without digits the
// attribute does nothing), a signed value is relative to 3, clamp to 1..7; then 1..7 are x-small, small,
// medium, large, x-large, xx-large and xxx-large: 10, 13, 16, 18, 24, 32 and 48px (times the note's
// multiplier).
TEST(HtmlStandardRules, LegacyFontSizeMapsToCssAbsoluteSizeKeywords) {
  struct Case {
    std::string size;
    double pixels;
  };
  const std::vector<Case> cases = {
      {"1", 10},   {"2", 13},   {"3", 16},   {"4", 18},   {"5", 24},  {"6", 32},  {"7", 48},
      {"+1", 18},  {"-1", 13},  {"+2", 24},  {"-2", 10},  {"+0", 16}, {"+4", 48}, {"+9", 48},
      {"-3", 10},  {"0", 10},   {"8", 48},   {" 5", 24},  {"5px", 24}, {"99999999999", 48},
      {"x", 12},   {"", 12},    {"+", 12},   {"- 1", 12},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(styleOf(*rendered("<font size=\"" + c.size + "\">x</font>"), "x").fontSize, c.pixels * 1.3, 1e-9)
        << "size=\"" << c.size << "\"";
  }
}

// CSS absolute-size keywords: xx-small to xxx-large are 9, 10, 13, 16, 18, 24, 32 and 48px (medium is
// 16px, as <font size="3">), times the note's multiplier. larger and smaller step along that table from
// the parent's size (a parent between two entries moves in proportion; beyond its ends by 1.2).
TEST(HtmlStandardRules, CssAbsoluteSizeKeywordsAreTheTableAroundMedium16px) {
  struct Case {
    std::string html;
    double pixels;
  };
  const std::vector<Case> cases = {
      {"<span style=\"font-size:xx-small\">x</span>", 9},
      {"<span style=\"font-size:x-small\">x</span>", 10},
      {"<span style=\"font-size:small\">x</span>", 13},
      {"<span style=\"font-size:medium\">x</span>", 16},
      {"<span style=\"font-size:Large\">x</span>", 18},
      {"<span style=\"font-size:x-large\">x</span>", 24},
      {"<span style=\"font-size:xx-large\">x</span>", 32},
      {"<span style=\"font-size:xxx-large\">x</span>", 48},
      {"<span style=\"font-size:40px\"><span style=\"font-size:medium\">x</span></span>", 16},
      {"<span style=\"font-size:medium\"><span style=\"font-size:larger\">x</span></span>", 18},
      {"<span style=\"font-size:medium\"><span style=\"font-size:smaller\">x</span></span>", 13},
      {"<font size=\"6\"><span style=\"font-size:larger\">x</span></font>", 48},
      {"<span style=\"font-size:14.5px\"><span style=\"font-size:larger\">x</span></span>", 17},
      {"<span style=\"font-size:xxx-large\"><span style=\"font-size:larger\">x</span></span>", 48 * 1.2},
      {"<span style=\"font-size:xx-small\"><span style=\"font-size:smaller\">x</span></span>", 9 / 1.2},
      {"<span style=\"font-size:small\"><span style=\"font-size:larger\"><span style=\"font-size:smaller\">x</span></span></span>", 13},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(styleOf(*rendered(c.html), "x").fontSize, c.pixels * 1.3, 1e-9) << c.html;
  }
}

// HTML drops a newline right after <pre>; CSS makes no line box of a line break that ends a block's
// last line, preserved or not. So a final newline (or br) of a pre adds no empty line, a second one does.
TEST(HtmlStandardRules, PreFinalLineBreakMakesNoEmptyLineBox) {
  struct Case {
    std::string html;
    std::string sameAs;
    std::string plainText;
  };
  const std::vector<Case> cases = {
      {"<pre>a\n</pre>", "<pre>a</pre>", "a"},
      {"<pre>\na\n</pre>", "<pre>a</pre>", "a"},
      {"<pre>a<br></pre>", "<pre>a</pre>", "a"},
      {"<pre>a\nb\n</pre><div>c</div>", "<pre>a\nb</pre><div>c</div>", "a\nb\nc"},
      {"<pre>a\n<b>b</b>\n</pre>", "<pre>a\n<b>b</b></pre>", "a\nb"},
      {"<pre>a\n\n</pre>", "<pre>a\n&nbsp;</pre>", "a\n"},
      {"<pre>a  \n</pre>", "<pre>a  </pre>", "a  "},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(heightOf(c.html), heightOf(c.sameAs), 0.01) << c.html;
    EXPECT_EQ(rendered(c.html)->plainText(), c.plainText) << c.html;
  }
  EXPECT_GT(heightOf("<pre>a\n\n</pre>"), heightOf("<pre>a</pre>") + 10);
}

// HTML tree construction: only a line feed that is the very next token after a pre or listing start tag
// is dropped (CR LF counts as one line feed, as the input stream normalises it); every other line feed in
// a pre stays a line break, at the start of a paragraph too (after a block, an element or a comment).
TEST(HtmlStandardRules, PreDropsOnlyTheLineFeedRightAfterItsStartTag) {
  struct Case {
    std::string html;
    std::string sameAs;
    std::string plainText;
  };
  const std::vector<Case> cases = {
      {"<pre><div>a</div>\nb</pre>", "<pre><div>a</div>&nbsp;\nb</pre>", "a\n\nb"},
      {"<pre><p>a</p>\nb</pre>", "<pre><p>a</p>&nbsp;\nb</pre>", "a\n\nb"},
      {"<pre><span>\na</span></pre>", "<pre>&nbsp;\na</pre>", "\na"},
      {"<pre><code>\na</code></pre>", "<pre>&nbsp;\na</pre>", "\na"},
      {"<pre><b></b>\na</pre>", "<pre>&nbsp;\na</pre>", "\na"},
      {"<pre><!-- c -->\na</pre>", "<pre>&nbsp;\na</pre>", "\na"},
      {"<pre><div>\na</div></pre>", "<pre>&nbsp;\na</pre>", "\na"},
      {"<pre>a</pre><pre><div>b</div>\n\nc</pre>", "<pre>a</pre><pre><div>b</div>&nbsp;\n&nbsp;\nc</pre>", "a\nb\n\n\nc"},
      {"<pre>a\r\nb</pre>", "<pre>a\nb</pre>", "a\nb"},
      {"<pre>\r\na\r\n\r\nb</pre>", "<pre>a\n\nb</pre>", "a\n\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rendered(c.html)->plainText(), c.plainText) << testing::PrintToString(c.html);
    EXPECT_NEAR(heightOf(c.html), heightOf(c.sameAs), 0.01) << testing::PrintToString(c.html);
  }
}

// CSS cascade, declaration order: of the declarations of one property in a block the last valid one
// wins (a shorthand sets each of its longhands), and a declaration the parser drops (an invalid value)
// takes no part.
TEST(HtmlStandardRules, CssLastValidDeclarationOfAPropertyWins) {
  struct Indent {
    std::string style;
    double head, tail;
  };
  const std::vector<Indent> indents = {
      {"margin-left:10px;margin-left:20px", 20, 0},
      {"margin-right:10px;margin-right:20px", 0, 20},
      {"margin-left:10%;margin-left:8px", 8, 0},
      {"margin:0;margin-left:8px", 8, 0},
      {"margin-left:8px;margin:0", 0, 0},
      {"margin-left:8px;margin:0 auto", 0, 0},
      {"margin-left:8px;margin-left:auto", 0, 0},
      {"margin:4px;margin-right:1px", 4, 1},
      {"margin-left:8px;margin:1px 2px 3px bogus", 8, 0},
      {"padding-left:8px;padding-left:4px", 4, 0},
      {"padding:0;padding-left:8px", 8, 0},
      {"padding-left:8px;padding:0 4px", 4, 4},
      {"padding-left:8px;margin-left:2px;margin-left:3px;padding-left:1px", 4, 0},
  };
  for (const Indent& c : indents) {
    const auto text = rendered("<div style=\"" + c.style + "\">x</div>");
    ASSERT_EQ(text->paragraphs.size(), 1u) << c.style;
    EXPECT_NEAR(text->paragraphs[0].style.headIndent, c.head, 1e-9) << c.style;
    EXPECT_NEAR(text->paragraphs[0].style.tailIndent, c.tail, 1e-9) << c.style;
    EXPECT_NEAR(text->paragraphs[0].style.headIndentFraction, 0, 1e-9) << c.style;
  }

  struct Spacing {
    std::string html;
    double before;  // of the paragraph "b"
  };
  const std::vector<Spacing> spacings = {
      {"<div>a</div><div style=\"margin-top:4px;margin-top:10px\">b</div>", 10},
      {"<p style=\"margin-bottom:20px;margin:0\">a</p><div>b</div>", 0},
      {"<p style=\"margin:0;margin-bottom:3px\">a</p><div>b</div>", 3},
      {"<div>a</div><div style=\"padding-top:4px;padding:1px\">b</div>", 1},
  };
  for (const Spacing& c : spacings) {
    const auto text = rendered(c.html);
    ASSERT_EQ(text->paragraphs.size(), 2u) << c.html;
    EXPECT_NEAR(text->paragraphs[1].style.spacingBefore, c.before, 1e-9) << c.html;
  }

  struct Run {
    std::string html;
    std::function<bool(const RunStyle&)> holds;
  };
  const std::vector<Run> runs = {
      {"<span style=\"text-decoration:underline;text-decoration:line-through\">x</span>",
       [](const RunStyle& s) { return !s.underline && s.strikethrough; }},
      {"<span style=\"text-decoration:line-through;text-decoration-line:underline\">x</span>",
       [](const RunStyle& s) { return s.underline && !s.strikethrough; }},
      {"<span style=\"font-style:italic;font-style:bogus\">x</span>", [](const RunStyle& s) { return s.italic; }},
      {"<i style=\"font-style:bogus\">x</i>", [](const RunStyle& s) { return s.italic; }},
      {"<span style=\"font-size:20px;font-size:bogus\">x</span>",
       [](const RunStyle& s) { return std::abs(s.fontSize - 20 * 1.3) < 1e-9; }},
      {"<h1 style=\"font-size:huge\">x</h1>", [](const RunStyle& s) { return std::abs(s.fontSize - 2 * kNoteTextSize) < 1e-9; }},
  };
  for (const Run& c : runs) EXPECT_TRUE(c.holds(styleOf(*rendered(c.html), "x"))) << c.html;
}

// CSS box model: margin and padding take one to four lengths, for top, right, bottom and left (a missing
// right is the top, a missing bottom the top, a missing left the right); left and right indent the block,
// top and bottom space it from the blocks around it (margins collapse with their neighbours' margins, a
// padding keeps them apart). A declaration with a value that is no length (or a negative padding) is
// dropped whole.
TEST(HtmlStandardRules, CssMarginAndPaddingShorthandsSetTopRightBottomLeft) {
  struct Case {
    std::string style;
    double top, right, bottom, left;
  };
  const double em = kNoteTextSize;
  const std::vector<Case> cases = {
      {"margin:10px", 10, 10, 10, 10},
      {"margin:1px 2px", 1, 2, 1, 2},
      {"margin:1px 2px 3px", 1, 2, 3, 2},
      {"margin:1px 2px 3px 4px", 1, 2, 3, 4},
      {"margin:1px  2px\t3px 4px !important", 1, 2, 3, 4},
      {"MARGIN:0.25in 1cm", 24, 96 / 2.54, 24, 96 / 2.54},
      {"margin:1em 2em", em, 2 * em, em, 2 * em},
      {"margin:3pt 0 auto 1rem", 4, 0, 0, em},
      {"margin:-5px 3px", 0, 3, 0, 3},
      {"margin-top:5px;margin-bottom:6px;margin-left:7px;margin-right:8px", 5, 8, 6, 7},
      {"padding:10px", 10, 10, 10, 10},
      {"padding:1px 2px 3px 4px", 1, 2, 3, 4},
      {"padding:1pt 2pt", 4.0 / 3, 8.0 / 3, 4.0 / 3, 8.0 / 3},
      {"padding-top:5px;padding-bottom:6px;padding-left:7px;padding-right:8px", 5, 8, 6, 7},
      {"margin:10px;padding:1px 2px", 11, 12, 11, 12},
      {"margin:4px;margin:1px 2px 3px 4px 5px", 4, 4, 4, 4},
      {"margin:4px;margin:1px bogus", 4, 4, 4, 4},
      {"margin:4px;margin:1px 2px,", 4, 4, 4, 4},
      {"padding:4px;padding:-1px 2px", 4, 4, 4, 4},
      {"padding:4px;padding:1px auto", 4, 4, 4, 4},
      {"padding:4px;padding-left:-1px", 4, 4, 4, 4},
  };
  for (const Case& c : cases) {
    const std::string html = "<div>a</div><div style=\"" + c.style + "\">x</div><div>b</div>";
    const auto text = rendered(html);
    ASSERT_EQ(text->paragraphs.size(), 3u) << c.style;
    const html::ParagraphStyle& x = text->paragraphs[1].style;
    EXPECT_NEAR(x.spacingBefore, c.top, 1e-9) << c.style;
    EXPECT_NEAR(x.tailIndent, c.right, 1e-9) << c.style;
    EXPECT_NEAR(text->paragraphs[2].style.spacingBefore, c.bottom, 1e-9) << c.style;
    EXPECT_NEAR(x.headIndent, c.left, 1e-9) << c.style;
  }

  // Percentages are of the containing block's width, as for margin-left.
  const auto percent = rendered("<div style=\"margin:0 10% 0 5%;padding:0 0 0 5%\">x</div>");
  EXPECT_NEAR(percent->paragraphs.at(0).style.headIndentFraction, 0.1, 1e-9);
  EXPECT_NEAR(percent->paragraphs.at(0).style.tailIndentFraction, 0.1, 1e-9);

  struct Collapse {
    std::string html;
    double before;  // of the paragraph "x"
  };
  const std::vector<Collapse> collapses = {
      {"<div>a</div><div style=\"margin-top:10px\"><div style=\"margin-top:8px\">x</div></div>", 10},
      {"<div>a</div><div style=\"padding-top:10px\"><div style=\"margin-top:8px\">x</div></div>", 18},
      {"<div>a</div><div style=\"margin:6px 0;padding-top:10px\"><div style=\"margin-top:8px\">x</div></div>", 24},
      {"<div style=\"margin-bottom:6px\">a</div><div style=\"margin-top:10px\">x</div>", 10},
      {"<div style=\"padding-bottom:6px\"><div style=\"margin-bottom:5px\">a</div></div><div style=\"margin-top:4px\">x</div>", 15},
  };
  for (const Collapse& c : collapses) {
    const auto text = rendered(c.html);
    ASSERT_EQ(text->paragraphs.size(), 2u) << c.html;
    EXPECT_NEAR(text->paragraphs[1].style.spacingBefore, c.before, 1e-9) << c.html;
  }

  // Office documents write their paragraphs without margins; they sit as close as divs do.
  EXPECT_NEAR(heightOf("<p style=\"margin:0cm;margin-bottom:.0001pt\">a</p><p style=\"margin:0cm;margin-bottom:.0001pt\">b</p>"),
              heightOf("<div>a</div><div>b</div>"), 0.01);
  // A block's background covers its padding: the text is indented by it, the background is not.
  const auto filled = rendered("<div style=\"background-color:#ff0;padding-left:20px;margin-left:4px\">x</div>");
  ASSERT_EQ(filled->blocks.size(), 1u);
  EXPECT_NEAR(filled->blocks[0].headIndent, 4, 1e-9);
  EXPECT_NEAR(filled->paragraphs.at(0).style.headIndent, 4 + 20 + 6, 1e-9);
}

// CSS box model: a block's background covers its padding box, so its top and bottom padding lie inside
// the background, its margins outside. Padding keeps the margins of what the block holds from collapsing
// with its own: they lie inside too. (A block with a background has 6 points of padding of its own on
// every side besides what its style gives.)
TEST(HtmlStandardRules, CssBackgroundCoversTheTopAndBottomPadding) {
  struct Case {
    std::string style;
    std::string content;
    double marginTop, marginBottom;  // outside the background
    double insideTop, insideBottom;  // between the background's edges and the content's line
  };
  const std::vector<Case> cases = {
      {"padding:20px 0", "x", 0, 0, 26, 26},
      {"padding-top:10px", "x", 0, 0, 16, 6},
      {"padding-bottom:10px", "x", 0, 0, 6, 16},
      {"margin:8px 0;padding:4px 0 12px", "x", 8, 8, 10, 18},
      {"padding-top:4px", "<div style=\"margin-top:10px\">x</div>", 0, 0, 20, 6},
      {"", "<p>x</p>", 0, 0, 6, 6 + 0.5 * kNoteTextSize},
      {"margin-top:10px", "<div style=\"margin-top:30px\">x</div>", 10, 0, 36, 6},
      {"padding:2px 0", "<div style=\"padding:3px 0\">x</div>", 0, 0, 11, 11},
  };
  const double line = heightOf("<div>a</div>");
  for (const Case& c : cases) {
    const std::string html = "<div>a</div><div style=\"background:#ff0;" + c.style + "\">" + c.content + "</div><div>b</div>";
    const html::Layout layout(rendered(html), 300);
    ASSERT_EQ(layout.blocks().size(), 1u) << html;
    const graphics::Rect frame = layout.blocks()[0].frame;
    EXPECT_NEAR(frame.minY(), line + c.marginTop, 0.01) << html;
    EXPECT_NEAR(layout.size().height - frame.maxY(), line + c.marginBottom, 0.01) << html;
    EXPECT_NEAR(frame.height(), c.insideTop + line + c.insideBottom, 0.01) << html;
  }
  // Nested blocks with backgrounds: the inner one's margin lies inside the outer one, the inner one's
  // padding inside both.
  const html::Layout nested(
      rendered("<div style=\"background:#ff0\"><div style=\"background:#0ff;margin-top:5px;padding-top:7px\">x</div></div>"), 300);
  ASSERT_EQ(nested.blocks().size(), 2u);
  EXPECT_NEAR(nested.blocks()[0].frame.minY(), 0, 0.01);
  EXPECT_NEAR(nested.blocks()[1].frame.minY(), 6 + 5, 0.01);
  EXPECT_NEAR(nested.blocks()[1].frame.maxY() + 6, nested.blocks()[0].frame.maxY(), 0.01);
  EXPECT_NEAR(nested.blocks()[1].frame.height(), 7 + 6 + line + 6, 0.01);
  // The last block's bottom padding is part of the text's height.
  EXPECT_NEAR(heightOf("<div style=\"background:#ff0;padding:10px 0\">x</div>"), 16 + line + 16, 0.01);
}

// CSS box model: a percentage margin or padding, top and bottom too, is of the containing block's width
// (the laid-out width less the indents of the blocks around), so the space it makes grows with the
// width; it collapses with other margins as a length does.
TEST(HtmlStandardRules, CssVerticalPercentageMarginsAreOfTheContainingBlocksWidth) {
  struct Case {
    std::string html;      // three lines: a, x and b
    double at300, at200;   // the space between them at the widths 300 and 200
  };
  const std::vector<Case> cases = {
      {"<div>a</div><div style=\"margin-top:10%\">x</div><div>b</div>", 30, 20},
      {"<div>a</div><div style=\"margin-bottom:5%\">x</div><div>b</div>", 15, 10},
      {"<div>a</div><div style=\"margin:10% 0\">x</div><div>b</div>", 60, 40},
      {"<div>a</div><div style=\"padding:10% 0 5%\">x</div><div>b</div>", 45, 30},
      {"<div style=\"margin-bottom:25px\">a</div><div style=\"margin-top:10%\">x</div><div>b</div>", 30, 25},
      {"<p>a</p><div style=\"margin-top:2%\">x</div><div>b</div>", 0.5 * kNoteTextSize, 0.5 * kNoteTextSize},
      {"<div>a</div><div style=\"margin-left:100px\"><div style=\"margin-top:10%\">x</div></div><div>b</div>", 20, 10},
      {"<div>a</div><div style=\"margin-left:50%\"><div style=\"margin-top:10%\">x</div></div><div>b</div>", 15, 10},
      {"<div>a</div><div style=\"margin-top:10%;padding-top:1px\"><div style=\"margin-top:10%\">x</div></div><div>b</div>", 61, 41},
      {"<div>a</div><div style=\"margin-top:10%\"><div style=\"margin-top:5%\">x</div></div><div>b</div>", 30, 20},
      {"<div>a</div><div style=\"margin-top:-10%\">x</div><div>b</div>", 0, 0},
  };
  const double line = heightOf("<div>a</div>");
  for (const Case& c : cases) {
    const auto text = rendered(c.html);
    EXPECT_NEAR(html::Layout(text, 300).size().height - 3 * line, c.at300, 0.01) << c.html;
    EXPECT_NEAR(html::Layout(text, 200).size().height - 3 * line, c.at200, 0.01) << c.html;
  }
  // A block's background covers a percentage padding too.
  const html::Layout padded(rendered("<div style=\"background:#ff0;padding:10% 0 5%\">x</div><div>b</div>"), 300);
  ASSERT_EQ(padded.blocks().size(), 1u);
  EXPECT_NEAR(padded.blocks()[0].frame.minY(), 0, 0.01);
  EXPECT_NEAR(padded.blocks()[0].frame.height(), 6 + 30 + line + 15 + 6, 0.01);
  EXPECT_NEAR(padded.size().height, padded.blocks()[0].frame.height() + line, 0.01);
}

// CSS line-height: a bare number is a multiple of the font's line height, inherited as that number; a
// length is a fixed height, em and % of the element's own font size, and nested blocks inherit the
// height it computes to (not the em or %).
TEST(HtmlStandardRules, CssLineHeightLengthIsFixedAndNumberIsAMultiple) {
  struct Case {
    std::string html;
    double fixed;     // minimum = maximum line height, 0 for none
    double multiple;  // 0 for none
  };
  const std::vector<Case> cases = {
      {"<div style=\"line-height:2em\">x</div>", 2 * kNoteTextSize, 0},
      {"<div style=\"line-height:150%\">x</div>", 1.5 * kNoteTextSize, 0},
      {"<div style=\"line-height:2em;font-size:20px\">x</div>", 2 * 20 * 1.3, 0},
      {"<div style=\"line-height:20px\">x</div>", 20 * 1.3, 0},
      {"<div style=\"line-height:2rem\">x</div>", 2 * kNoteTextSize, 0},
      {"<div style=\"line-height:1.5\">x</div>", 0, 1.5},
      {"<div style=\"line-height:2em\"><p style=\"font-size:20px\">x</p></div>", 2 * kNoteTextSize, 0},
      {"<div style=\"line-height:20px\"><p>x</p></div>", 20 * 1.3, 0},
      {"<div style=\"line-height:2\"><p style=\"font-size:20px\">x</p></div>", 0, 2},
      {"<div style=\"line-height:20px\"><div style=\"line-height:1.5\">x</div></div>", 0, 1.5},
      {"<div style=\"line-height:2\"><div style=\"line-height:normal\">x</div></div>", 0, 0},
  };
  for (const Case& c : cases) {
    const auto text = rendered(c.html);
    ASSERT_EQ(text->paragraphs.size(), 1u) << c.html;
    const html::ParagraphStyle& style = text->paragraphs[0].style;
    EXPECT_NEAR(style.minimumLineHeight, c.fixed, 1e-9) << c.html;
    EXPECT_NEAR(style.maximumLineHeight, c.fixed, 1e-9) << c.html;
    EXPECT_NEAR(style.lineHeightMultiple, c.multiple, 1e-9) << c.html;
  }
  // 2em of the note's text size is 2 * 12px (times the multiplier): the same lines as 24px.
  EXPECT_NEAR(heightOf("<div style=\"line-height:2em\">x<br>y</div>"), heightOf("<div style=\"line-height:24px\">x<br>y</div>"), 0.01);
}

// CSS box model: a percentage of margin-left or margin-right is of the containing block's width, the
// width laid out for less the margins (and list and background paddings) of the blocks around it.
TEST(HtmlStandardRules, CssPercentageMarginsAreOfTheContainingBlockWidth) {
  const std::string image = "<img src=\"u\" width=\"10\" height=\"10\">";
  struct Case {
    std::string html;
    double width;
    double imageX;
  };
  const std::vector<Case> cases = {
      {"<div style=\"margin-left:10%\">" + image + "</div>", 300, 30},
      {"<div style=\"margin-left:10%\">" + image + "</div>", 600, 60},
      {"<div style=\"margin-left:20px\"><div style=\"margin-left:10%\">" + image + "</div></div>", 300, 20 + 28},
      {"<div style=\"margin-left:10%\"><div style=\"margin-left:10%\">" + image + "</div></div>", 300, 30 + 27},
      {"<div style=\"margin-right:50%\"><div style=\"margin-left:50%\">" + image + "</div></div>", 300, 75},
      {"<blockquote><div style=\"margin-left:10%\">" + image + "</div></blockquote>", 300, 20 + 26},
      {"<div style=\"margin-left:10%\"><div style=\"margin-left:8px\">" + image + "</div></div>", 400, 48},
      {"<div style=\"margin-left:-10%\">" + image + "</div>", 300, 0},
  };
  for (const Case& c : cases) {
    html::Layout layout(rendered(c.html), c.width);
    ASSERT_EQ(layout.attachments().size(), 1u) << c.html;
    EXPECT_NEAR(layout.attachments()[0].frame.x(), c.imageX, 1e-6) << c.html << " at " << c.width;
  }
  // A block's background reaches from its left margin to its right one.
  html::Layout block(rendered("<div style=\"margin-left:10%;margin-right:20%;background-color:#ff0\">x</div>"), 300);
  ASSERT_EQ(block.blocks().size(), 1u);
  EXPECT_NEAR(block.blocks()[0].frame.x(), 30, 1e-6);
  EXPECT_NEAR(block.blocks()[0].frame.width(), 300 - 30 - 60, 1e-6);
}

// The URL parser drops leading and trailing C0 controls and spaces and every tab and line break before
// it reads the scheme, in any case. Script URLs and data: URLs make no link (the text stays, plain);
// an image whose source is a script, an SVG document or a data: URL without a raster image type is no
// attachment at all.
TEST(HtmlStandardRules, UrlParserSchemeDropsScriptAndDataUrls) {
  struct LinkCase {
    std::string href;
    bool link;
  };
  const std::vector<LinkCase> links = {
      {"http://a.example/", true},
      {"mailto:a@example.com", true},
      {"/relative/javascript:x", true},
      {"javascript%3Aalert(1)", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"&#32; javascript:alert(1)", false},
      {"java&#9;script:alert(1)", false},
      {"java&#10;script:alert(1)", false},
      {"jav&#13;ascript:alert(1)", false},
      {"\njavascript:alert(1)", false},
      {"vbscript:msgbox(1)", false},
      {"VBScript:msgbox(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"DATA:text/html;base64,PGI+eDwvYj4=", false},
      {"data:image/png;base64,AAAA", false},
  };
  const html::Options options = noteOptions();
  for (const LinkCase& c : links) {
    const auto text = rendered("<a href=\"" + c.href + "\">word</a>");
    EXPECT_EQ(text->plainText(), "word") << c.href;
    const RunStyle style = styleOf(*text, "word");
    EXPECT_EQ(text->links.size(), c.link ? 1u : 0u) << c.href;
    EXPECT_EQ(style.link >= 0, c.link) << c.href;
    EXPECT_EQ(style.underline, c.link) << c.href;
    EXPECT_EQ(style.color == options.linkColor, c.link) << c.href;
  }

  struct ImageCase {
    std::string src;
    bool kept;
  };
  const std::vector<ImageCase> images = {
      {"http://i.example/a.jpg", true},
      {"202603/memo/a.jpg", true},
      {"data:image/png;base64,AAAA", true},
      {"DATA:IMAGE/PNG;base64,AAAA", true},
      {"data:image/jpeg;base64,AAAA", true},
      {"data:image/gif;base64,AAAA", true},
      {"data: image/gif ;base64,AAAA", true},
      {"javascript:alert(1)", false},
      {" JAVASCRIPT:alert(1)", false},
      {"java&#9;script:alert(1)", false},
      {"vbscript:msgbox(1)", false},
      {"data:image/svg+xml,<svg/>", false},
      {"data:image/svg+xml;base64,PHN2Zy8+", false},
      {"data:image/svg&#10;+xml,<svg/>", false},
      {"data:,x", false},
      {"data:;base64,AAAA", false},
      {"data:text/html,<b>x</b>", false},
  };
  for (const ImageCase& c : images) {
    const auto text = rendered("a<img src=\"" + c.src + "\">b");
    EXPECT_EQ(text->attachments.size(), c.kept ? 1u : 0u) << c.src;
    EXPECT_EQ(text->plainText(), c.kept ? "a\xEF\xBF\xBC" "b" : "ab") << c.src;
  }
  // A script image inside a link leaves the link, and the link nothing to hold.
  const auto linked = rendered("<a href=\"http://a.example/\"><img src=\"javascript:x\"></a>");
  EXPECT_TRUE(linked->attachments.empty());
  EXPECT_TRUE(linked->paragraphs.empty());
}

// CSS text decoration: decorations are not inherited but propagated to every in-flow descendant, whose
// text they are drawn across. A descendant's own text-decoration (none included) sets only its own lines,
// which add to those propagated; an element's own value replaces its own default (that of u, s or a link).
TEST(HtmlStandardRules, CssTextDecorationsPropagateToDescendantsAndNoneRemovesNoAncestorLine) {
  struct Case {
    std::string html;
    bool underline, strikethrough;  // of "x"
  };
  const std::vector<Case> cases = {
      {"<u>a<span style=\"text-decoration:none\">x</span></u>", true, false},
      {"<u><span style=\"text-decoration-line:none\">x</span></u>", true, false},
      {"<s>a<span style=\"text-decoration:none\">x</span></s>", false, true},
      {"<strike><b style=\"text-decoration:none\">x</b></strike>", false, true},
      {"<del><i style=\"text-decoration:none\">x</i></del>", false, true},
      {"<span style=\"text-decoration:underline\"><span style=\"text-decoration:none\">x</span></span>", true, false},
      {"<div style=\"text-decoration:line-through\"><p style=\"text-decoration:none\">x</p></div>", false, true},
      {"<a href=\"http://a.example/\"><span style=\"text-decoration:none\">x</span></a>", true, false},
      {"<u><s style=\"text-decoration:none\">x</s></u>", true, false},
      {"<s style=\"text-decoration:underline\">x</s>", true, false},
      {"<u style=\"text-decoration:line-through\">x</u>", false, true},
  };
  for (const Case& c : cases) {
    const RunStyle style = styleOf(*rendered(c.html), "x");
    EXPECT_EQ(style.underline, c.underline) << c.html;
    EXPECT_EQ(style.strikethrough, c.strikethrough) << c.html;
  }

  // Drawn: the ancestor's line runs on under the descendant, as if the descendant said nothing.
  auto drawn = [](const std::string& text) {
    const html::Layout layout(rendered(text), 200);
    graphics::Canvas canvas(graphics::Size{200, std::ceil(layout.size().height)});
    layout.draw(canvas, graphics::Point{0, 0});
    return canvas.pngBytes();
  };
  EXPECT_EQ(drawn("<u>a<span style=\"text-decoration:none\">b</span></u>"), drawn("<u>ab</u>"));
  EXPECT_NE(drawn("<u>ab</u>"), drawn("ab"));
}

// CSS text decoration: a line is drawn in the colour of the element that declares it, and a descendant
// whose text has another colour draws the propagated line unchanged (a link's underline stays in the
// link's colour); an element that declares a line itself draws that line in its own colour.
TEST(HtmlStandardRules, CssTextDecorationLineIsDrawnInTheColourOfTheElementThatDeclaresIt) {
  const graphics::Color red = graphics::Color::fromRGBA8(255, 0, 0), blue = graphics::Color::fromRGBA8(0, 0, 255);
  const graphics::Color link = html::Options().linkColor;
  // The nested text: no-break spaces, which have no glyph, so that only the lines are drawn there.
  const std::string spaces = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
  struct Case {
    std::string html;
    std::string same;  // draws exactly as `html`: `spaces` in the colour of the element declaring the line
    std::optional<graphics::Color> underline, strikethrough;  // the colours of the lines under `spaces`
  };
  const std::vector<Case> cases = {
      {"<u style=\"color:red\">a<span style=\"color:blue\">" + spaces + "</span>a</u>",
       "<u style=\"color:red\">a" + spaces + "a</u>", red, std::nullopt},
      {"<s style=\"color:red\">a<font color=\"blue\">" + spaces + "</font>a</s>",
       "<s style=\"color:red\">a" + spaces + "a</s>", std::nullopt, red},
      {"<a href=\"http://a.example/\">a<span style=\"color:red\">" + spaces + "</span>a</a>",
       "<a href=\"http://a.example/\">a" + spaces + "a</a>", link, std::nullopt},
      {"<span style=\"text-decoration:underline line-through;color:red\">a<span style=\"color:blue\">" + spaces + "</span></span>",
       "<span style=\"text-decoration:underline line-through;color:red\">a" + spaces + "</span>", red, red},
      // The declaring element's colour is its own, whatever sets it.
      {"<p style=\"color:red\"><u>a<span style=\"color:blue\">" + spaces + "</span></u></p>",
       "<p style=\"color:red\"><u>a" + spaces + "</u></p>", red, std::nullopt},
      // Its own line in its own colour, the ancestor's in the ancestor's.
      {"<u style=\"color:red\">a<u style=\"color:blue\">" + spaces + "</u>a</u>",
       "<u style=\"color:red\">a</u><u style=\"color:blue\">" + spaces + "</u><u style=\"color:red\">a</u>", blue, std::nullopt},
      {"<u style=\"color:red\">a<s style=\"color:blue\">" + spaces + "</s>a</u>",
       "<u style=\"color:red\">a</u><s style=\"color:blue\"><u style=\"color:red\">" + spaces + "</u></s><u style=\"color:red\">a</u>",
       red, blue},
      // A descendant's text-decoration:none neither removes the line nor recolours it.
      {"<u style=\"color:red\">a<span style=\"color:blue;text-decoration:none\">" + spaces + "</span>a</u>",
       "<u style=\"color:red\">a" + spaces + "a</u>", red, std::nullopt},
  };
  auto drawn = [](const std::string& text) {
    const html::Layout layout(rendered(text), 300);
    graphics::Canvas canvas(graphics::Size{300, std::ceil(layout.size().height)});
    layout.draw(canvas, graphics::Point{0, 0});
    return canvas.snapshot();
  };
  // Pixels whose premultiplied channels differ by more than where a line drawn in two pieces (at a
  // change of text colour) meets a glyph's antialiased edge.
  auto differingPixels = [](const graphics::ImagePtr& a, const graphics::ImagePtr& b) {
    if (a->size() != b->size()) return a->width() * a->height();
    const auto apart = [](const graphics::Rgba8& p, const graphics::Rgba8& q, uint8_t graphics::Rgba8::*channel) {
      return std::abs(int(p.*channel) * p.alpha - int(q.*channel) * q.alpha) > 48 * 255;
    };
    int differing = 0;
    for (int y = 0; y < a->height(); ++y) {
      for (int x = 0; x < a->width(); ++x) {
        const graphics::Rgba8 p = a->pixelAt(x, y), q = b->pixelAt(x, y);
        differing += apart(p, q, &graphics::Rgba8::red) || apart(p, q, &graphics::Rgba8::green) ||
                     apart(p, q, &graphics::Rgba8::blue) || std::abs(int(p.alpha) - int(q.alpha)) > 48;
      }
    }
    return differing;
  };
  for (const Case& c : cases) {
    const RunStyle style = styleOf(*rendered(c.html), "\u00a0");
    EXPECT_EQ(style.underline, c.underline.has_value()) << c.html;
    EXPECT_EQ(style.strikethrough, c.strikethrough.has_value()) << c.html;
    if (c.underline) {
      EXPECT_EQ(style.underlineColor, *c.underline) << c.html;
    }
    if (c.strikethrough) {
      EXPECT_EQ(style.strikethroughColor, *c.strikethrough) << c.html;
    }
    EXPECT_EQ(differingPixels(drawn(c.html), drawn(c.same)), 0) << c.html;
  }
}

// CSS values: em in an element's own box properties is the element's own computed font size (only in
// font-size itself is it the parent's). The default spacing of p (0.5em below), h1-h6 (0.4em above and
// below), pre, listing, xmp and blockquote (0.5em) and of a list outside lists (0.3em) is in that em,
// whatever sets the size.
TEST(HtmlStandardRules, CssEmOfDefaultBlockSpacingIsTheElementsOwnFontSize) {
  struct Case {
    std::string element;
    double top, bottom;  // space above and below the element
  };
  const std::vector<Case> cases = {
      {"<p style=\"font-size:24px\">x</p>", 0, 0.5 * 24 * 1.3},
      {"<p style=\"font-size:2em\">x</p>", 0, kNoteTextSize},
      {"<p style=\"font-size:xx-large\">x</p>", 0, 0.5 * 32 * 1.3},
      {"<h1 style=\"font-size:10px\">x</h1>", 0.4 * 10 * 1.3, 0.4 * 10 * 1.3},
      {"<h3 style=\"font-size:200%\">x</h3>", 0.4 * 2 * kNoteTextSize, 0.4 * 2 * kNoteTextSize},
      {"<pre style=\"font-size:20px\">x</pre>", 0.5 * 20 * 1.3, 0.5 * 20 * 1.3},
      {"<listing style=\"font-size:20px\">x</listing>", 0.5 * 20 * 1.3, 0.5 * 20 * 1.3},
      {"<xmp style=\"font-size:20px\">x</xmp>", 0.5 * 20 * 1.3, 0.5 * 20 * 1.3},
      {"<blockquote style=\"font-size:20px\">x</blockquote>", 0.5 * 20 * 1.3, 0.5 * 20 * 1.3},
      {"<ul style=\"font-size:20px\"><li>x</li></ul>", 0.3 * 20 * 1.3, 0.3 * 20 * 1.3},
      {"<ol style=\"font-size:10pt\"><li>x</li></ol>", 0.3 * 40 / 3 * 1.3, 0.3 * 40 / 3 * 1.3},
  };
  for (const Case& c : cases) {
    const std::string html = "<div>a</div>" + c.element + "<div>b</div>";
    const auto text = rendered(html);
    EXPECT_EQ(text->paragraphs.size(), 3u) << html;
    if (text->paragraphs.size() != 3) continue;
    EXPECT_NEAR(text->paragraphs[1].style.spacingBefore, c.top, 1e-9) << html;
    EXPECT_NEAR(text->paragraphs[2].style.spacingBefore, c.bottom, 1e-9) << html;
  }
}

// CSS backgrounds: background is a shorthand that sets every background longhand, those it does not give
// to their initial values (background-color's is transparent). So a background of none, an image or a
// position after a background-color removes the colour, one with a colour sets it, and one that is no
// background value is dropped. No image is loaded.
TEST(HtmlStandardRules, CssBackgroundShorthandResetsTheColourItDoesNotGive) {
  struct Case {
    std::string style;
    std::optional<graphics::Color> color;
  };
  const graphics::Color red = graphics::Color::fromRGBA8(255, 0, 0);
  const graphics::Color blue = graphics::Color::fromRGBA8(0, 0, 255);
  const std::vector<Case> cases = {
      {"background-color:red;background:none", std::nullopt},
      {"background-color:red;background:transparent", std::nullopt},
      {"background-color:red;background:url(a.png)", std::nullopt},
      {"background-color:red;background:URL( 'a b.png' ) no-repeat left top / 10px 20% fixed", std::nullopt},
      {"background-color:red;background:linear-gradient(#fff, #000)", std::nullopt},
      {"background-color:red;background:0 0", std::nullopt},
      {"background:red;background:none", std::nullopt},
      {"background-color:red;background:url(a.png) #00f", blue},
      {"background-color:red;background:url(a.png), url(b.png) center blue", blue},
      {"background-color:blue;background:rgb(255, 0, 0) none", red},
      {"background-color:red;background:bogus", red},
      {"background-color:red;background:url(a.png) bogus", red},
      {"background-color:red;background:blue red", red},
  };
  for (const Case& c : cases) {
    const auto block = rendered("<div style=\"" + c.style + "\">x</div>");
    const std::optional<graphics::Color> blockColor =
        block->blocks.empty() ? std::nullopt : std::optional(block->blocks[0].backgroundColor);
    EXPECT_LE(block->blocks.size(), 1u) << c.style;
    EXPECT_EQ(blockColor, c.color) << c.style;
    const RunStyle inlineStyle = styleOf(*rendered("<span style=\"" + c.style + "\">x</span>"), "x");
    EXPECT_EQ(inlineStyle.background, c.color) << c.style;
  }
}

// CSS backgrounds: an inline box's background is painted behind all of its content, its descendants'
// boxes included. Background is not inherited, but a descendant's box is transparent unless it gives
// itself a colour, so the ancestor's shows through it; a descendant's own colour wins inside it. A block
// in an inline element lies outside the inline's box, and a block's own background stays its text block's.
TEST(HtmlStandardRules, CssBackgroundOfAnInlineBoxLiesBehindItsChildren) {
  struct Case {
    std::string html;
    std::string word;
    std::optional<graphics::Color> background;
  };
  const graphics::Color yellow = graphics::Color::fromRGBA8(255, 255, 0);
  const graphics::Color red = graphics::Color::fromRGBA8(255, 0, 0);
  const std::vector<Case> cases = {
      {"<span style=\"background:yellow\">plain<b>bold</b></span>", "bold", yellow},
      {"<span style=\"background-color:yellow\">plain<i>slanted</i> after</span>", "slanted", yellow},
      {"<span style=\"background:yellow\"><b><i><u>deep</u></i></b></span>", "deep", yellow},
      {"<span style=\"background:yellow\"><span style=\"color:red\">coloured</span></span>", "coloured", yellow},
      {"<span style=\"background:yellow\"><a href=\"https://example.com/\">linked</a></span>", "linked", yellow},
      {"<span style=\"background:yellow\"><sub>lowered</sub></span>", "lowered", yellow},
      {"<span style=\"background:yellow\"><span style=\"background:transparent\">through</span></span>", "through", yellow},
      {"<span style=\"background:yellow\"><span style=\"background-color:transparent\">through</span></span>", "through", yellow},
      {"<span style=\"background:yellow\"><span style=\"background:none\">through</span></span>", "through", yellow},
      {"<span style=\"background:yellow\"><span style=\"background:red\"><b>own</b></span>after</span>", "own", red},
      {"<span style=\"background:red\"><span style=\"background:yellow\">inner</span><b>outer</b></span>", "outer", red},
      {"<div style=\"background:#00f\"><span style=\"background:yellow\">plain<b>bold</b></span></div>", "bold", yellow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(styleOf(*rendered(c.html), c.word).background, c.background) << c.html;
  }
  // Guards of what stays: a block in a highlighted span has no run background, nor does the text of a
  // block with a background, whose colour is its text block's alone.
  EXPECT_EQ(styleOf(*rendered("<span style=\"background:yellow\">a<div>block</div></span>"), "block").background, std::nullopt);
  const auto block = rendered("<div style=\"background:yellow\">plain<b>bold</b></div>");
  EXPECT_EQ(styleOf(*block, "bold").background, std::nullopt);
  ASSERT_EQ(block->blocks.size(), 1u);
  EXPECT_EQ(block->blocks[0].backgroundColor, yellow);
}

// CSS backgrounds and compositing: a box's background is painted over whatever lies behind it, its
// ancestors' backgrounds included, so a translucent one blends with them (source-over) instead of
// replacing them, whether the ancestor is an inline box or a block.
TEST(HtmlStandardRules, CssTranslucentBackgroundIsPaintedOverItsAncestorsBackground) {
  struct Case {
    std::string html;
    double x;  // where the inner box's background lies, a point to the right of the text's left edge
    graphics::Rgba8 pixel;
  };
  const std::string blank = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
  const std::string translucentRed = "<span style=\"background:rgba(255,0,0,.3)\">" + blank + "</span>";
  const std::vector<Case> cases = {
      {"<span style=\"background:yellow\">" + translucentRed + "</span>", 10, {255, 179, 0, 255}},
      {"<span style=\"background-color:#00f\"><b>" + translucentRed + "</b></span>", 10, {77, 0, 179, 255}},
      {"<span style=\"background:yellow\"><span style=\"background:rgba(0,0,255,.5)\">" + translucentRed +
           "</span></span>",
       10, {166, 89, 89, 255}},
      {"<div style=\"background:yellow\">" + translucentRed + "</div>", 16, {255, 179, 0, 255}},
      {"<div style=\"background:yellow\"><div style=\"background:rgba(255,0,0,.3)\">" + blank + "</div></div>", 8,
       {255, 179, 0, 255}},
      {"<span style=\"background:yellow\"><span style=\"background:#f00\">" + blank + "</span></span>", 10, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    const html::Layout layout(rendered(c.html), 200);
    graphics::Canvas canvas(graphics::Size{200, std::ceil(layout.size().height)});
    canvas.fillRect(graphics::Rect(0, 0, 200, std::ceil(layout.size().height)), graphics::Color::white());
    layout.draw(canvas, graphics::Point{0, 0});
    const graphics::Rgba8 drawn = canvas.snapshot()->pixelAt(int(c.x), int(layout.size().height / 2));
    EXPECT_NEAR(drawn.red, c.pixel.red, 2) << c.html;
    EXPECT_NEAR(drawn.green, c.pixel.green, 2) << c.html;
    EXPECT_NEAR(drawn.blue, c.pixel.blue, 2) << c.html;
  }
  // The run carries the colour its background and those behind it make together.
  const auto blended = styleOf(*rendered("<span style=\"background:yellow\">" + translucentRed + "</span>"), "\xC2\xA0").background;
  ASSERT_TRUE(blended.has_value());
  EXPECT_NEAR(blended->red, 1, 1e-9);
  EXPECT_NEAR(blended->green, 0.7, 1e-9);
  EXPECT_NEAR(blended->blue, 0, 1e-9);
  EXPECT_NEAR(blended->alpha, 1, 1e-9);
}

// CSS syntax: a declaration ends at a ";" of its own level only; a ";" inside a function's parentheses
// (an unquoted url's too), a bracket or brace block, or a string (its escapes included) belongs to the
// value. A string, url or block left open runs on to the end of the text.
TEST(HtmlStandardRules, CssSemicolonInsideAFunctionOrStringDoesNotEndTheDeclaration) {
  using Declarations = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string style;
    Declarations declarations;
  };
  const std::vector<Case> cases = {
      {"background:url(data:image/png;base64,AAAA) red;color:blue",
       {{"background", "url(data:image/png;base64,AAAA) red"}, {"color", "blue"}}},
      {"background:URL( data:image/gif;base64,R0lG );color:blue", {{"background", "URL( data:image/gif;base64,R0lG )"}, {"color", "blue"}}},
      {"background:url(\"a;b.png\")", {{"background", "url(\"a;b.png\")"}}},
      {"background:url(it's;x.png)", {{"background", "url(it's;x.png)"}}},
      {"background:url(x;color:red;)", {{"background", "url(x;color:red;)"}}},
      {"font-family:\"a;b\";color:red", {{"font-family", "\"a;b\""}, {"color", "red"}}},
      {"font-family:'a;b', serif", {{"font-family", "'a;b', serif"}}},
      {"font-family:\"a\\\";b\";color:red", {{"font-family", "\"a\\\";b\""}, {"color", "red"}}},
      {"x:f(g(;), [;], {;});color:red", {{"x", "f(g(;), [;], {;})"}, {"color", "red"}}},
      {"x:f(];color:red)", {{"x", "f(];color:red)"}}},
      {"font-family:\"a;color:red", {{"font-family", "\"a;color:red"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html::css::parseDeclarations(c.style), c.declarations) << c.style;
  }
  // What the renderer makes of them: the colour after a data URL applies, the url's second half sets none.
  const graphics::Color blue = graphics::Color::fromRGBA8(0, 0, 255);
  EXPECT_EQ(styleOf(*rendered("<span style=\"background:url(data:image/png;base64,AAAA) blue\">x</span>"), "x").background, blue);
  EXPECT_EQ(styleOf(*rendered("<span style=\"background:url(x;color:red;)\">x</span>"), "x").color, graphics::Color::black());
}

// CSS syntax: comments ("/*" to the next "*/", or to the end of the text) are no tokens: they may stand
// anywhere between tokens, between declarations and inside values, and separate the tokens around
// them. Inside a string or an unquoted url "/*" is text, and a comment does not end inside a string.
TEST(HtmlStandardRules, CssCommentsAreDroppedWhereverTheyStandOutsideStringsAndUrls) {
  using Declarations = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string style;
    Declarations declarations;
  };
  const std::vector<Case> cases = {
      {"/* note */color:red", {{"color", "red"}}},
      {"color:red;/* background:blue; */font-weight:bold", {{"color", "red"}, {"font-weight", "bold"}}},
      {"color:/* c */red", {{"color", "red"}}},
      {"color:red/* c */;background:blue", {{"color", "red"}, {"background", "blue"}}},
      {"color /* c */ : red", {{"color", "red"}}},
      {"margin:1px/**/2px", {{"margin", "1px 2px"}}},
      {"color:red;/* a; b: c", {{"color", "red"}}},
      {"color:red;/* \"*/font-weight:bold", {{"color", "red"}, {"font-weight", "bold"}}},
      {"font-family:\"a /* b */ c\"", {{"font-family", "\"a /* b */ c\""}}},
      {"font-family:\"a /* b\";color:red", {{"font-family", "\"a /* b\""}, {"color", "red"}}},
      {"background:url(a/*b*/.png)", {{"background", "url(a/*b*/.png)"}}},
      {"color:red /* ! */ !important", {{"color", "red"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html::css::parseDeclarations(c.style), c.declarations) << c.style;
  }
  // What the renderer makes of them: a commented-out declaration sets nothing.
  const RunStyle styled = styleOf(*rendered("<span style=\"/* bold */color:/* c */blue;/*font-style:italic;*/\">x</span>"), "x");
  EXPECT_EQ(styled.color, graphics::Color::fromRGBA8(0, 0, 255));
  EXPECT_FALSE(styled.italic);
}

// CSS syntax: a declaration is important when its value ends in "!" and the identifier "important"
// (any case, white space or comments between); they are then no part of the value. A "!" elsewhere,
// inside a string or a url among them, belongs to the value, and a value left with one is invalid.
TEST(HtmlStandardRules, CssImportantIsOnlyABangAndImportantEndingTheValue) {
  using Declarations = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string style;
    Declarations declarations;
  };
  const std::vector<Case> cases = {
      {"color:red !important", {{"color", "red"}}},
      {"color:red!IMPORTANT", {{"color", "red"}}},
      {"color:red ! important ", {{"color", "red"}}},
      {"font-family:\"a!important b\", serif", {{"font-family", "\"a!important b\", serif"}}},
      {"font-family:\"a!b\" !important;color:red", {{"font-family", "\"a!b\""}, {"color", "red"}}},
      {"font-family:'Wow!', serif", {{"font-family", "'Wow!', serif"}}},
      {"background:url(a!important.png) red", {{"background", "url(a!important.png) red"}}},
      {"background:url(a!b.png) !important", {{"background", "url(a!b.png)"}}},
      {"color:red !ie", {{"color", "red !ie"}}},
      {"color:red !important x", {{"color", "red !important x"}}},
      {"color:red !importantx", {{"color", "red !importantx"}}},
      {"color:!important", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html::css::parseDeclarations(c.style), c.declarations) << c.style;
  }
  // What the renderer makes of them: the family named in the string is used whole, and an invalid
  // value sets nothing.
  EXPECT_EQ(styleOf(*rendered("<span style=\"font-family:'Ma!gic', serif\">x</span>"), "x").fontFamily.rfind("Magic, ", 0), 0u);
  EXPECT_EQ(styleOf(*rendered("<span style=\"color:blue;color:red !ie\">x</span>"), "x").color, graphics::Color::fromRGBA8(0, 0, 255));
}

// HTML rendering: listing, plaintext, pre and xmp are blocks of preformatted monospace text (white space
// kept, lines broken at line feeds) with pre's margins, and like pre their start tags close an open p.
// xmp's content is raw text (markup and character references in it are text), as is everything after a
// plaintext start tag; a line feed right after a listing start tag is dropped as after pre's, not after
// xmp's or plaintext's.
TEST(HtmlStandardRules, ListingPlaintextAndXmpArePreformattedLikePre) {
  struct Case {
    std::string html;
    std::string sameAs;
    std::string plainText;
  };
  const std::vector<Case> cases = {
      {"<listing>a  b\n c</listing>", "<pre>a  b\n c</pre>", "a  b\n c"},
      {"<listing>\na\n\nb</listing>", "<pre>\na\n\nb</pre>", "a\n\nb"},
      {"<div>a</div><listing>b</listing><div>c</div>", "<div>a</div><pre>b</pre><div>c</div>", "a\nb\nc"},
      {"<p>a<listing>b</listing>c</p>", "<p>a</p><pre>b</pre>c", "a\nb\nc"},
      {"<xmp><b>a</b> &amp;  b</xmp>", "<pre>&lt;b&gt;a&lt;/b&gt; &amp;amp;  b</pre>", "<b>a</b> &amp;  b"},
      {"<xmp>\na</xmp>", "<pre>\n\na</pre>", "\na"},
      {"<p>a<xmp>b</xmp>c", "<p>a</p><pre>b</pre>c", "a\nb\nc"},
      {"<XMP>a</xmp >b", "<pre>a</pre>b", "a\nb"},
      {"<plaintext>a <b>b</b>\n</plaintext> &lt;", "<pre>a &lt;b&gt;b&lt;/b&gt;\n&lt;/plaintext&gt; &amp;lt;</pre>",
       "a <b>b</b>\n</plaintext> &lt;"},
      {"<plaintext>\na", "<pre>\n\na</pre>", "\na"},
  };
  for (const Case& c : cases) {
    const auto text = rendered(c.html);
    EXPECT_EQ(text->plainText(), c.plainText) << testing::PrintToString(c.html);
    EXPECT_NEAR(heightOf(c.html), heightOf(c.sameAs), 0.01) << testing::PrintToString(c.html);
  }
  for (const char* element : {"listing", "xmp", "plaintext"}) {
    const std::string html = std::string("<") + element + ">x  y";
    const auto text = rendered(html);
    ASSERT_EQ(text->paragraphs.size(), 1u) << element;
    EXPECT_TRUE(text->paragraphs[0].style.preservesWhitespace) << element;
    EXPECT_NE(styleOf(*text, "x").fontFamily.find("DejaVu Sans Mono"), std::string::npos) << element;
    EXPECT_TRUE(styleOf(*text, "x").monospace) << element;
  }
}

// HTML: textarea is an RCDATA element: its content, up to its end tag, is text (markup in it is text,
// character references are decoded), less a line feed right after the start tag, and it is the control's
// value. The rendering shows it as a text control: the value with its white space kept (pre-wrap), in a
// box of the field colour; here a block of preformatted monospace text in a text block.
TEST(HtmlStandardRules, TextareaShowsItsRcdataContentAsPreformattedTextInABox) {
  struct Case {
    std::string html;
    std::string plainText;
  };
  const std::vector<Case> cases = {
      {"<textarea>a  b\n c</textarea>", "a  b\n c"},
      {"<textarea>\na</textarea>", "a"},
      {"<textarea>\n\na</textarea>", "\na"},
      {"<textarea>\r\na</textarea>", "a"},
      {"<textarea><b>x</b> &amp; &lt;i&gt;</textarea>", "<b>x</b> & <i>"},
      {"<textarea>a<!-- b --></textarea>", "a<!-- b -->"},
      {"a<textarea>b</textarea>c", "a\nb\nc"},
      {"<textarea>x</TEXTAREA >y", "x\ny"},
      {"<textarea>x</textareax></textarea>", "x</textareax>"},
      {"<textarea>a", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rendered(c.html)->plainText(), c.plainText) << testing::PrintToString(c.html);
  }
  const auto text = rendered("<div>a</div><textarea rows=\"3\">x  y\nz</textarea><div>b</div>");
  ASSERT_EQ(text->paragraphs.size(), 3u);
  EXPECT_TRUE(text->paragraphs[1].style.preservesWhitespace);
  EXPECT_TRUE(styleOf(*text, "x").monospace);
  EXPECT_NE(styleOf(*text, "x").fontFamily.find("DejaVu Sans Mono"), std::string::npos);
  ASSERT_EQ(text->blocks.size(), 1u);
  EXPECT_EQ(text->blocks[0].firstParagraph, 1u);
  EXPECT_EQ(text->blocks[0].endParagraph, 2u);
  EXPECT_EQ(text->blocks[0].backgroundColor, graphics::Color::white());
  // Its own style may still colour it.
  const auto styled = rendered("<textarea style=\"background:#ff0;color:red\">x</textarea>");
  ASSERT_EQ(styled->blocks.size(), 1u);
  EXPECT_EQ(styled->blocks[0].backgroundColor, graphics::Color::fromRGBA8(255, 255, 0));
  EXPECT_EQ(styleOf(*styled, "x").color, graphics::Color::fromRGBA8(255, 0, 0));
}

}  // namespace
