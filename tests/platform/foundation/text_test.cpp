/*
 * Checks the UTF-8 text helpers. utf16Length counts UTF-16 code units, and the prefix functions
 * cut at a unit or byte budget without splitting a code point. format and debugLogf produce the
 * whole output however long the expansion is.
 */
#include "platform/foundation/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/log.h"

namespace {

using namespace foundation;

TEST(TextTest, Utf16LengthCountsSurrogatePairsAsTwo) {
  struct Case {
    const char* text;
    size_t units;
  } cases[] = {{"", 0}, {"abc", 3}, {"语文", 2}, {"a😀b", 4}, {"é", 1}};
  for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(TextTest, PrefixNeverSplitsACodePoint) {
  EXPECT_EQ(prefixUtf16("语文数学", 2), "语文");
  EXPECT_EQ(prefixUtf16("a😀b", 2), "a");  // the pair would need units 2 and 3
  EXPECT_EQ(prefixUtf16("a😀b", 3), "a😀");
  EXPECT_EQ(prefixUtf16("abc", 10), "abc");
  // Each of the two characters is three UTF-8 bytes, so 4 bytes fit only the first and 6 fit both.
  EXPECT_EQ(prefixUtf8Bytes("语文", 4), "语");
  EXPECT_EQ(prefixUtf8Bytes("语文", 6), "语文");
}

TEST(TextTest, FormatsSystemTextsAndDebugLinesAlike) {
  EXPECT_EQ(format("记住%d/总计%d", 3, 10), "记住3/总计10");
  EXPECT_EQ(format("%s", ""), "");
  const std::string longText(300, 'x');  // longer than any fixed buffer a formatter might start with
  EXPECT_EQ(format("<%s>", longText.c_str()), "<" + longText + ">");
  LogCapture log;
  debugLogf("记住 %s.", longText.c_str());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"记住 " + longText + "."});
}

}  // namespace
