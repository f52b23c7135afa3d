/*
 * Checks that the editable text model works in UTF-16 units but only ever stops, selects, deletes
 * or cuts at whole-character boundaries. Each character case lists the only caret positions
 * allowed, and the tests walk, select, truncate and delete through them. Other tests cover the
 * maximum length, replacement of malformed UTF-8, uncommitted composition text and moving by
 * lines, each on a fresh EditableText.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/text_editing.h"

namespace {

using ui::CaretMove;
using ui::EditableText;
using ui::TextRange;

// Sets the text through setText, so any cut or cleanup setText applies also applies to every test
// text built here.
EditableText editing(const std::string& text) {
  EditableText e;
  e.setText(text);
  return e;
}

struct Characters {
  const char* name;
  std::string text;
  std::vector<size_t> boundaries;  // every caret position, in UTF-16 units
};

// Texts whose characters span several code units or code points.
const std::vector<Characters>& characterCases() {
  // Each boundary list ends at the text's length in UTF-16 units. For example, the surrogate pair
  // case is 1 + 2 + 1 units, giving {0, 1, 3, 4}.
  static const std::vector<Characters> cases = {
      {"surrogate pair", "a\U0001F600b", {0, 1, 3, 4}},
      {"combining acute", "e\u0301x", {0, 2, 3}},
      {"two combining marks", "a\u0323\u0302", {0, 3}},
      {"skin tone", "\U0001F44D\U0001F3FD!", {0, 4, 5}},
      {"joined family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", {0, 8}},
      {"two flags", "\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8", {0, 4, 8}},
      {"hangul jamo", "\u1112\u1161\u11AB\u1100", {0, 3, 4}},
      {"variation selector", "\u2764\uFE0Fx", {0, 2, 3}},
      {"CR LF", "a\r\nb", {0, 1, 3, 4}},
      {"right to left", "\u05E9\u05DC\u05D5\u05DD", {0, 1, 2, 3, 4}},
      {"NUL", std::string("a\0b", 3), {0, 1, 2, 3}},
  };
  return cases;
}

TEST(TextEditingTest, CaretMovesAndDeletionsStepOverWholeCharacters) {
  for (const Characters& c : characterCases()) {
    EditableText e = editing(c.text);
    std::vector<size_t> forward{0};
    e.move(CaretMove::DocumentStart, false);
    // Stepping right must land on each boundary in turn. One extra stop would mean the caret went
    // inside a character.
    while (e.caret() < e.length()) {
      e.move(CaretMove::Right, false);
      forward.push_back(e.caret());
    }
    EXPECT_EQ(forward, c.boundaries) << c.name;
    std::vector<size_t> backward{e.length()};
    while (e.caret() > 0) {
      e.move(CaretMove::Left, false);
      backward.insert(backward.begin(), e.caret());
    }
    EXPECT_EQ(backward, c.boundaries) << c.name;

    // Deleting from the end removes one whole character per press, leaving only whole characters.
    EditableText d = editing(c.text);
    // Each press must drop exactly one character. For the surrogate pair case, three presses leave
    // lengths 3, 1, then 0, and a fourth press reports that nothing was deleted.
    for (size_t i = c.boundaries.size() - 1; i > 0; --i) {
      ASSERT_TRUE(d.deleteBackward()) << c.name;
      EXPECT_EQ(d.length(), c.boundaries[i - 1]) << c.name;
      EXPECT_EQ(d.units(), ui::utf8ToUtf16(c.text).substr(0, c.boundaries[i - 1])) << c.name;
    }
    EXPECT_FALSE(d.deleteBackward());
    // Forward deletion likewise.
    EditableText f = editing(c.text);
    f.move(CaretMove::DocumentStart, false);
    for (size_t i = 1; i < c.boundaries.size(); ++i) {
      ASSERT_TRUE(f.deleteForward()) << c.name;
      EXPECT_EQ(f.length(), c.boundaries.back() - c.boundaries[i]) << c.name;
    }
  }
}

TEST(TextEditingTest, SelectionsAndLimitsNeverEndInsideACharacter) {
  for (const Characters& c : characterCases()) {
    // Tries every location and length, including ones that start or end inside a character. The
    // selection may only grow outward to the surrounding boundaries, never shrink.
    for (size_t location = 0; location <= c.boundaries.back(); ++location) {
      for (size_t length = 0; location + length <= c.boundaries.back(); ++length) {
        EditableText e = editing(c.text);
        e.setSelection(TextRange{location, length});
        const TextRange r = e.selection();
        EXPECT_TRUE(std::count(c.boundaries.begin(), c.boundaries.end(), r.location)) << c.name << location;
        EXPECT_TRUE(std::count(c.boundaries.begin(), c.boundaries.end(), r.end())) << c.name << location;
        EXPECT_LE(r.location, location);
        EXPECT_GE(r.end(), location + length);
      }
      EditableText cut = editing(c.text);
      // Truncation rounds down. Cutting the surrogate pair case at 2 must leave 1, not half a
      // pair.
      cut.truncate(location);
      EXPECT_TRUE(std::count(c.boundaries.begin(), c.boundaries.end(), cut.length())) << c.name << location;
      EXPECT_LE(cut.length(), location);
    }
  }
}

TEST(TextEditingTest, CutToLengthKeepsWholeCharactersOnly) {
  struct Case {
    std::string text;
    size_t units;
    std::string expected;
  };
  const Case cases[] = {
      {"12345678901234567890abcde", 20, "12345678901234567890"},
      {"12345678901234567890", 20, "12345678901234567890"},
      {"abc\U0001F600", 4, "abc"},
      {"abc\U0001F600", 5, "abc\U0001F600"},
      {"e\u0301e\u0301", 3, "e\u0301"},
      {"\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8", 6, "\U0001F1E8\U0001F1F3"},
      {"", 5, ""},
  };
  // The limit counts UTF-16 units. "abc" plus an emoji needs 5 units, so a limit of 4 keeps only
  // "abc".
  for (const Case& c : cases) EXPECT_EQ(ui::prefixOfWholeCharacters(c.text, c.units), c.expected) << c.text;
}

TEST(TextEditingTest, AMaximumLengthCutsInsertionsAtACharacterBoundary) {
  EditableText e;
  e.setMaxLength(5);
  EXPECT_TRUE(e.insertText("ab"));
  // "ab" uses 2 of the 5 units. "c" plus one 2-unit emoji fills the remaining 3, and the second
  // emoji is dropped whole. The result is still true because part was inserted.
  EXPECT_TRUE(e.insertText("c\U0001F600\U0001F600"));  // room for 3 units: "c" and one emoji
  EXPECT_EQ(e.text(), "abc\U0001F600");
  EXPECT_FALSE(e.insertText("x"));
  e.selectAll();
  // Replacing the full selection frees all 5 units, and the joined sequence of 2 + 1 + 2 units
  // fits exactly.
  EXPECT_TRUE(e.insertText("\U0001F468\u200D\U0001F469"));  // 5 units: fits whole
  EXPECT_EQ(e.length(), 5u);
  e.setText("123456789");
  EXPECT_EQ(e.text(), "12345");
}

TEST(TextEditingTest, AnyInputIsKeptOrReplacedButNeverCorruptsTheText) {
  struct Case {
    std::string input;
    std::string stored;
  };
  const Case cases[] = {
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xFF\xFEok", "\uFFFD\uFFFDok"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is not UTF-8
      {"\xE4\xBD", "\uFFFD\uFFFD"},            // truncated sequence
      {"\xF0\x9F\x98", "\uFFFD\uFFFD\uFFFD"},
      {"\u05E9\u05DC\u05D5\u05DD 123", "\u05E9\u05DC\u05D5\u05DD 123"},
  };
  for (const Case& c : cases) {
    EditableText e;
    // Each malformed byte shown here becomes its own U+FFFD, while the NUL and the right-to-left
    // text are stored unchanged.
    e.insertText(c.input);
    EXPECT_EQ(e.text(), c.stored);
  }
  // A megabyte of mixed text pasted into the middle of a text.
  std::string big;
  while (big.size() < (1 << 20)) big += "x\U0001F600e\u0301\u05D0\U0001F1E8\U0001F1F3";
  EditableText e = editing("[]");
  e.setSelection(TextRange{1, 0});
  EXPECT_TRUE(e.insertText(big));
  EXPECT_EQ(e.text(), "[" + big + "]");
  // After the paste the caret sits just before the closing "]".
  EXPECT_EQ(e.caret(), e.length() - 1);
  EXPECT_TRUE(e.deleteBackward());  // one flag
  // The text ends in a flag, which is two surrogate pairs, so one backward delete removes 4 units.
  EXPECT_EQ(e.length(), ui::utf8ToUtf16("[" + big + "]").size() - 4);
  // Each repeat of the pattern holds 5 characters: x, the emoji, e with its accent, the Hebrew
  // letter and the flag.
  EXPECT_EQ(ui::characterCount(ui::utf8ToUtf16(big)), big.size() / std::string("x\U0001F600e\u0301\u05D0\U0001F1E8\U0001F1F3").size() * 5);
}

TEST(TextEditingTest, PreEditTextStaysOutOfTheTextUntilCommitted) {
  EditableText e = editing("ab");
  e.setSelection(TextRange{1, 0});
  // Marked text leaves the committed text unchanged, so the call reports false here. At 523 it
  // reports true once the selection has been removed.
  EXPECT_FALSE(e.setMarkedText("ni", 2));
  EXPECT_EQ(e.text(), "ab");
  EXPECT_EQ(ui::utf16ToUtf8(e.displayUnits()), "anib");
  // The display caret is 1 for "a" plus the 2 marked units.
  EXPECT_EQ(e.displayCaret(), 3u);
  EXPECT_TRUE(e.insertText("\u4F60"));
  EXPECT_EQ(e.text(), "a\u4F60b");
  EXPECT_FALSE(e.hasMarkedText());
  // A selection is replaced when composing starts.
  e.selectAll();
  EXPECT_TRUE(e.setMarkedText("h", 1));
  EXPECT_EQ(e.text(), "");
}

TEST(TextEditingTest, ArrowsMoveByLinesAndExtendSelections) {
  EditableText e = editing("abcd\nx\nefgh");  // lines start at 0, 5, 7
  e.setSelection(TextRange{3, 0});
  e.move(CaretMove::Down, false);
  // Column 3 does not exist on the one-character line "x", so the caret clamps to that line's end
  // at 6.
  EXPECT_EQ(e.caret(), 6u);  // the short line's end
  e.move(CaretMove::Down, false);
  // The next Down uses the clamped column 1, not the earlier column 3, so the caret lands at 7 +
  // 1.
  EXPECT_EQ(e.caret(), 8u);  // column 1 of the last line
  e.move(CaretMove::Up, true);
  e.move(CaretMove::Up, true);
  // Extending up twice from 8 passes through 6 and reaches column 1 of the first line. With the
  // anchor still at 8, the selection becomes {1, 7}.
  EXPECT_EQ(e.selection(), (TextRange{1, 7}));
  e.move(CaretMove::Right, false);  // collapses to the selection's end
  EXPECT_EQ(e.caret(), 8u);
  e.move(CaretMove::LineStart, true);
  EXPECT_EQ(e.selectedText(), "e");
  e.move(CaretMove::DocumentEnd, false);
  EXPECT_EQ(e.caret(), e.length());
}

}  // namespace
