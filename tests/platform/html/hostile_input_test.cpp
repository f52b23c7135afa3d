// Hostile HTML is normal input: every case renders, lays out and draws without a crash, shows no script
// or style text, opens no connection (the renderer has no network code: links and images stay URLs),
// yields valid UTF-8 without NUL, and does work linear in its size (operation counts of the renderer at
// two sizes; bench/html prints the times).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/html/layout.h"
#include "platform/html/renderer.h"

namespace {

// Reserving the final length lets the megabyte inputs be built without reallocating.
std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The sequence length comes from the lead byte's high bits: 0xxxxxxx one byte, 110xxxxx two,
// 1110xxxx three, 11110xxx four. Any other lead byte fails, and so do a zero byte, a sequence cut
// off by the end, and a following byte not of the form 10xxxxxx.
bool validUtf8WithoutNul(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) return false;
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

struct HostileCase {
  const char* name;
  std::function<std::string(size_t n)> make;  // an input that grows with n
};

// The table is built once, on first use; its count must equal the 23 in INSTANTIATE_TEST_SUITE_P
// and CoversEveryCase, or cases go untested or the range indexes past the end.
const std::vector<HostileCase>& hostileCases() {
  // The NUL case passes an explicit length to std::string so that the embedded zero bytes are kept
  // instead of ending the literal.
  static const std::vector<HostileCase> cases = {
      {"deeply nested elements", [](size_t n) { return repeat("<div><span>", n) + "deep" + repeat("</span></div>", n); }},
      {"nested without end tags", [](size_t n) { return repeat("<b><i><u><font size=7>", n) + "x"; }},
      {"stray end tags", [](size_t n) { return "<b>x" + repeat("</i></p></div></li>", n) + "y"; }},
      {"end tags that close far", [](size_t n) { return repeat("<div>" + repeat("<b>", 20) + "x</div>", n); }},
      {"many attributes", [](size_t n) { std::string s = "<img src=\"u\""; for (size_t i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=\"v\""; return s + ">"; }},
      {"one huge attribute", [](size_t n) { return "<a href=\"javascript:" + std::string(n * 20, 'a') + "\">link</a>"; }},
      {"huge style attribute", [](size_t n) { return "<span style=\"" + repeat("color:red;font-size:", n) + "\">x</span>"; }},
      {"unclosed attribute quote", [](size_t n) { return "<img src=\"" + repeat("<b>a</b>", n); }},
      {"script content", [](size_t n) { return "<script>" + repeat("alert('SCRIPT');</scrip", n) + "</script>after"; }},
      {"unclosed script", [](size_t n) { return "before<script>" + repeat("alert('SCRIPT');", n); }},
      {"style content", [](size_t n) { return "<style>" + repeat("body{color:red} SCRIPT ", n) + "</style>after"; }},
      {"javascript and file links", [](size_t n) { return repeat("<a href=\"javascript:alert(1)\">j</a><a href=\"file:///etc/passwd\">f</a>", n); }},
      {"NUL bytes everywhere", [](size_t n) { return repeat(std::string("<di\0v st\0yle=\"co\0lor:red\">t\0x&am\0p;</div>", 37), n); }},
      {"invalid UTF-8", [](size_t n) { return repeat("\xff\xfe\xc3(\xe2\x82\xed\xa0\x80\xf4\x90\x80\x80<b>\xc0\xaf</b>", n); }},
      {"entities out of range", [](size_t n) { return repeat("&#99999999999;&#xFFFFFFFFFFFF;&#xD800;&#0;&#x0;&NotAnEntity;&", n); }},
      {"ampersand runs", [](size_t n) { return repeat("&amp&lt&gtaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", n); }},
      {"unterminated comment", [](size_t n) { return "a<!--" + repeat("<b>x</b>", n); }},
      {"lone angle brackets", [](size_t n) { return repeat("< <1 <> </ </> <!", n); }},
      {"zero-size and enormous images", [](size_t n) { return repeat("<img src=\"u\" width=\"0\" height=\"0\"><img src=\"v\" width=\"100000\" height=\"100000\"><img width=\"-5\" height=\"1e309\">", n); }},
      {"nested lists", [](size_t n) { return repeat("<ul><li>item", n); }},
      {"nested tables", [](size_t n) { return repeat("<table><tr><td>cell", n); }},
      {"nested background blocks", [](size_t n) { return repeat("<div style=\"background-color:#eee\">x", n); }},
      {"megabytes of text", [](size_t n) { return repeat("中文 text 文字 ", n * 10); }},
  };
  return cases;
}

class HostileInput : public testing::TestWithParam<size_t> {};

TEST_P(HostileInput, RendersSafelyInLinearWork) {
  const HostileCase& hostile = hostileCases()[GetParam()];
  html::Options options;
  // Caps images at 300 × 300, the bound the attachment checks below enforce.
  options.maxImageSize = graphics::Size{300, 300};
  // Exercises the per-block hook by asking every child's attachment display size as blocks are
  // flushed.
  options.willFlushBlock = [](html::Element& block) {
    for (html::Element& child : block.children()) (void)child.attachmentDisplaySize();
  };
  html::RenderStats small, large;
  // The n = 1000 render is kept only for its operation count; the n = 10000 text is kept for the
  // checks below.
  html::render(hostile.make(1000), options, &small);
  const std::string input = hostile.make(10000);
  const auto text = std::make_shared<const html::AttributedString>(html::render(input, options, &large));
  // Ten times the input may cost at most about ten times the work.
  EXPECT_LE(double(large.operations), 12.0 * double(small.operations)) << hostile.name;

  const std::string shown = text->plainText();
  EXPECT_TRUE(validUtf8WithoutNul(shown)) << hostile.name;
  // Each script and style case puts SCRIPT inside the hidden content, so finding the word means
  // that content was shown.
  EXPECT_EQ(shown.find("SCRIPT"), std::string::npos) << hostile.name;
  for (const auto& attachment : text->attachments) {
    EXPECT_GE(attachment.displaySize.width, 0);
    EXPECT_LE(attachment.displaySize.width, 300) << hostile.name;
    EXPECT_LE(attachment.displaySize.height, 300) << hostile.name;
  }
  // Laid out at width 320 and drawn on a 320 × 200 canvas, only to show that neither step fails on
  // the result.
  const html::Layout layout(text, 320);
  EXPECT_GE(layout.size().height, 0);
  graphics::Canvas canvas(graphics::Size{320, 200});
  layout.draw(canvas, graphics::Point{0, 0});
}

// The lambda turns each case name into a test name, replacing every character that is not a letter
// or digit with an underscore, because gtest parameter names may hold only those.
INSTANTIATE_TEST_SUITE_P(Table, HostileInput, testing::Range<size_t>(0, 23), [](const auto& info) {
  std::string name = hostileCases()[info.param].name;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST(HostileInputTable, CoversEveryCase) { EXPECT_EQ(hostileCases().size(), 23u); }

TEST(HostileInputTable, ScriptAndStyleNeverShowButTheirNeighboursDo) {
  // The content of script, style and title elements is dropped even with an upper-case tag, a
  // space before the closing bracket and attributes on an end tag, while the text between them
  // stays.
  const auto text = html::render("a<script>b</script>c<style>d</style>e<title>f</title>g<SCRIPT >h</script foo>i", {});
  EXPECT_EQ(text.plainText(), "acegi");
}

}  // namespace
