/*
 * Tests text measuring through two measurers. FixedMetricsTextMeasurer's rule-based sizes allow
 * exact expectations. The pango-backed measurer is checked by relations, such as more lines or
 * wider bold text. A TextLayout built by within() sets the width, height and line limits and the
 * break mode, and measure returns the size, the line count and whether text was cut. Further tests
 * cover the scoped replacement of the current measurer, boundingRectWithSize, font-name parsing,
 * and carets mapped to and from byte offsets.
 */
#include "platform/graphics/text_measurer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace graphics {
namespace {

constexpr double kUnlimited = std::numeric_limits<double>::infinity();

// A zero height or line count sets no limit; width 0 also leaves lines unwrapped, as the cases
// measured with within(0) show.
TextLayout within(double width, double height = 0, int lines = 0, LineBreakMode mode = LineBreakMode::WordWrap) {
  TextLayout layout;
  layout.maxSize = Size{width, height};
  layout.numberOfLines = lines;
  layout.lineBreak = mode;
  return layout;
}

struct FixedCase {
  const char* name;
  std::string text;
  TextLayout layout;
  Size size;
  int lines;
  bool truncated;
};

// Font size 10 throughout: ASCII 5 wide, other characters 10 wide, lines 12 high.
TEST(FixedMetricsTextMeasurerTest, MeasuresByTheFixedRules) {
  const FixedCase cases[] = {
      {"empty text", "", within(0), {0, 0}, 0, false},
      {"ascii on one line", "abcd", within(0), {20, 12}, 1, false},
      {"chinese on one line", "中文", within(kUnlimited), {20, 12}, 1, false},
      {"words wrap between words", "hello world", within(30), {25, 24}, 2, false},
      {"a space at the line end takes no width", "hello world", within(25), {25, 24}, 2, false},
      {"a long word breaks between characters", "abcdefghij", within(20), {20, 36}, 3, false},
      {"char wrap breaks anywhere", "ab cdefgh", within(20, 0, 0, LineBreakMode::CharWrap), {20, 36}, 3, false},
      {"chinese wraps between characters", "一二三四五", within(25), {20, 36}, 3, false},
      {"mixed text breaks around chinese", "ab中文cd", within(30), {30, 24}, 2, false},
      {"paragraphs and an empty line", "ab\n\ncd", within(0), {10, 36}, 3, false},
      {"the height keeps whole lines", "a b c d", within(5, 30), {5, 24}, 2, true},
      {"the first line is kept even when too high", "a b", within(5, 3), {5, 12}, 1, true},
      {"number of lines", "a b c d", within(5, 0, 3), {5, 36}, 3, true},
      {"clip keeps the last line as it is", "hello world", within(40, 0, 1, LineBreakMode::Clip), {25, 12}, 1, true},
      {"tail truncation adds the ellipsis", "hello world", within(40, 0, 1, LineBreakMode::TruncateTail), {35, 12}, 1,
       true},
      {"the ellipsis takes room from the line", "abcdefgh ij", within(40, 0, 1, LineBreakMode::TruncateTail),
       {40, 12}, 1, true},
      {"nothing truncated when all fits", "hello", within(40, 0, 1, LineBreakMode::TruncateTail), {25, 12}, 1, false},
  };
  // Under one-line tail truncation "hello world" becomes "hello…", 25 + 10 = 35, with the ellipsis
  // 10 wide like any non-ASCII character; "abcdefgh" already fills 40, so it shrinks to "abcdef…",
  // 30 + 10 = 40.
  FixedMetricsTextMeasurer measurer;
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TextMetrics m = measurer.measure(c.text, Font::systemFont(10), c.layout);
    EXPECT_DOUBLE_EQ(m.size.width, c.size.width);
    EXPECT_DOUBLE_EQ(m.size.height, c.size.height);
    EXPECT_EQ(m.lines, c.lines);
    EXPECT_EQ(m.truncated, c.truncated);
  }
}

TEST(FixedMetricsTextMeasurerTest, AttributedRunsKeepTheirSizes) {
  const AttributedText text{{TextRun{"ab", Font::systemFont(10)}, TextRun{"中", Font::boldSystemFont(20)}}};
  const TextMetrics m = FixedMetricsTextMeasurer().measure(text, within(0));
  // "ab" at size 10 is 2 × 5 wide and "中" at size 20 is 20, so the width 30 shows that each run is
  // measured at its own font size.
  EXPECT_DOUBLE_EQ(m.size.width, 30);
  EXPECT_DOUBLE_EQ(m.size.height, 24);  // the line is as high as its largest font
}

TEST(CurrentTextMeasurerTest, IsPangoUnlessATestInstallsAnother) {
  // ScopedTextMeasurer installs its measurer for its lifetime and puts the previous one back when
  // it goes, which the check after the block verifies.
  EXPECT_EQ(currentTextMeasurer(), pangoTextMeasurer());
  {
    const auto fixed = std::make_shared<FixedMetricsTextMeasurer>();
    ScopedTextMeasurer scoped(fixed);
    EXPECT_EQ(currentTextMeasurer(), fixed);
  }
  EXPECT_EQ(currentTextMeasurer(), pangoTextMeasurer());
}

TEST(BoundingRectWithSizeTest, WrapsWithinTheWidthAndTruncatesToTheHeight) {
  ScopedTextMeasurer fixed(std::make_shared<FixedMetricsTextMeasurer>());
  // At width 30, "hello" (25) fits but "hello world" (55) does not, so the text takes two 12-high
  // lines.
  EXPECT_EQ(boundingRectWithSize("hello world", Size{30, kUnlimited}, Font::systemFont(10)), (Size{25, 24}));
  // Two lines fit the height; the second ends in "…" because more text follows.
  EXPECT_EQ(boundingRectWithSize("aaaa bbbb cccc", Size{30, 25}, Font::systemFont(10)), (Size{30, 24}));
  // Empty text gives a zero size even with limits set.
  EXPECT_EQ(boundingRectWithSize("", Size{30, 25}, Font::systemFont(10)), (Size{0, 0}));
}

TEST(PangoTextMeasurerTest, MeasuresChineseAndLatinText) {
  const auto pango = pangoTextMeasurer();
  for (const char* text : {"复习计划", "Remember", "请选择/创建便签集"}) {
    SCOPED_TRACE(text);
    const TextMetrics m = pango->measure(text, Font::systemFont(15), within(0));
    // Pango metrics depend on the installed fonts, so these checks set loose bounds instead of
    // exact values.
    EXPECT_GT(m.size.width, 15);
    EXPECT_GT(m.size.height, 10);
    EXPECT_EQ(m.lines, 1);
  }
  EXPECT_GT(pango->lineHeight(Font::systemFont(20)), pango->lineHeight(Font::systemFont(10)));
}

TEST(PangoTextMeasurerTest, WrapsLimitsAndTruncatesLines) {
  const auto pango = pangoTextMeasurer();
  const std::string text = "依据记忆曲线每日推送学习内容，依据记忆曲线每日推送学习内容";
  const Font font = Font::systemFont(14);
  const TextMetrics oneLine = pango->measure(text, font, within(0));
  const TextMetrics wrapped = pango->measure(text, font, within(100));
  EXPECT_GT(wrapped.lines, 2);
  EXPECT_LE(wrapped.size.width, 100);
  // The tolerance of one point per line allows for the rounding of each line's height.
  EXPECT_NEAR(wrapped.size.height, wrapped.lines * oneLine.size.height, wrapped.lines);
  EXPECT_FALSE(wrapped.truncated);

  const TextMetrics two = pango->measure(text, font, within(100, 0, 2, LineBreakMode::TruncateTail));
  EXPECT_EQ(two.lines, 2);
  EXPECT_TRUE(two.truncated);
  EXPECT_NEAR(two.size.height, 2 * oneLine.size.height, 2);

  // A height of one and a half lines leaves room for one whole line, and the rest is cut, so
  // truncated is set even in word-wrap mode.
  const TextMetrics byHeight = pango->measure(text, font, within(100, oneLine.size.height * 1.5));
  EXPECT_EQ(byHeight.lines, 1);
  EXPECT_TRUE(byHeight.truncated);
}

TEST(PangoTextMeasurerTest, BoldIsWiderAndUnknownFamiliesFallBack) {
  const auto pango = pangoTextMeasurer();
  const double regular = pango->measure("Knowledge", Font::systemFont(20), within(0)).size.width;
  EXPECT_GT(pango->measure("Knowledge", Font::boldSystemFont(20), within(0)).size.width, regular);
  // Whether or not the named family is installed, the mixed text must measure to a real width
  // through some font.
  const TextMetrics fallback = pango->measure("复习 Review", Font::named("Helvetica-Bold", 17), within(0));
  EXPECT_GT(fallback.size.width, 50);
  // Font::named splits the name at the dash into family and style; by these cases Bold and
  // CondensedBlack count as bold and Light does not.
  EXPECT_EQ(Font::named("Helvetica-Bold", 17).family(), "Helvetica");
  EXPECT_TRUE(Font::named("Helvetica-Bold", 17).isBold());
  EXPECT_FALSE(Font::named("STHeitiSC-Light", 17).isBold());
  EXPECT_TRUE(Font::named("HelveticaNeue-CondensedBlack", 48).isBold());
  EXPECT_EQ(Font::named("HelveticaNeue-CondensedBlack", 48).family(), "HelveticaNeue");
}

TEST(CaretPositionTest, CaretsFollowTheLayoutAndPointsMapBackToTheNearestBoundary) {
  const Font font = Font::systemFont(10);
  const FixedMetricsTextMeasurer fixed;
  // Indexes are byte offsets into UTF-8: "复" takes bytes 2 to 4, so index 2 is before it at x 10,
  // and index 5 is after it at 10 + 10 = 20.
  EXPECT_EQ(fixed.caretPosition("ab复c", font, within(0), 2), (Point{10, 0}));
  EXPECT_EQ(fixed.caretPosition("ab复c", font, within(0), 5), (Point{20, 0}));
  // Index 4 in "ab", newline, "cd" falls after "c" on the second line: x 5, y 12.
  EXPECT_EQ(fixed.caretPosition("ab\ncd", font, within(0), 4), (Point{5, 12}));
  EXPECT_EQ(fixed.indexAtPoint("ab复c", font, within(0), Point{16, 5}), 5u);  // nearer the end of 复
  // A point right of the second line's end maps to the end of the text, byte 5.
  EXPECT_EQ(fixed.indexAtPoint("ab\ncd", font, within(0), Point{100, 14}), 5u);

  // Pango: carets advance along a wrapped text, line by line, and every point maps back to a boundary.
  const auto pango = pangoTextMeasurer();
  const std::string text = "依据记忆曲线每日推送学习内容 remember";
  const TextLayout narrow = within(60);
  // Starting at (−1, −1) lets the first caret pass the ordering check.
  Point previous{-1, -1};
  for (size_t i = 0; i <= text.size(); ++i) {
    // Skips UTF-8 continuation bytes (10xxxxxx), which are not character boundaries; i equal to
    // the size checks the caret at the end of the text.
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    const Point p = pango->caretPosition(text, font, narrow, i);
    EXPECT_TRUE(p.y > previous.y || (p.y == previous.y && p.x > previous.x)) << i;
    // The point is moved 0.1 right of the caret and 2 down so that it falls inside the caret's
    // line, nearest that boundary.
    const size_t back = pango->indexAtPoint(text, font, narrow, Point{p.x + 0.1, p.y + 2});
    EXPECT_EQ(back, i) << i;
    previous = p;
  }
  EXPECT_GT(previous.y, 20);  // it wrapped
}

TEST(PangoTextMeasurerTest, AttributedTextGrowsWithItsLargestRun) {
  const auto pango = pangoTextMeasurer();
  // Only the second run's size differs, so the larger height and width come from that 24-point
  // run.
  const AttributedText small{{TextRun{"查看答案", Font::systemFont(12)}}};
  const AttributedText mixed{{TextRun{"查看", Font::systemFont(12)}, TextRun{"答案", Font::systemFont(24)}}};
  EXPECT_GT(pango->measure(mixed, within(0)).size.height, pango->measure(small, within(0)).size.height);
  EXPECT_GT(pango->measure(mixed, within(0)).size.width, pango->measure(small, within(0)).size.width);
}

}  // namespace
}  // namespace graphics
