// The editing model shared by text fields and text views: a text, a caret and a selection over UTF-16
// positions, and the input method's pre-edit (marked) text.
//
// Invariant: the caret and both ends of the selection always stand on character boundaries, where a
// character is a whole grapheme cluster (a base code point with its combining marks, an emoji with its
// modifiers and joined parts, a flag's pair of regional indicators, a Hangul syllable, CR LF). No
// operation can split a surrogate pair or a composed character: moves step over whole characters,
// deletions remove whole characters, and every length limit cuts before the character that would cross it.
//
// Texts come in as UTF-8; invalid bytes become U+FFFD. Any code point is kept, NUL included.
// The pre-edit text is shown at the caret but is not part of text() until the input method commits it
// with insertText. Plain value type; main thread only where a widget owns it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct TextRange {
  size_t location = 0;  // UTF-16 units
  size_t length = 0;
  size_t end() const { return location + length; }
  bool operator==(const TextRange&) const = default;
};

enum class CaretMove { Left, Right, Up, Down, LineStart, LineEnd, DocumentStart, DocumentEnd };

class EditableText {
 public:
  std::string text() const;
  const std::u16string& units() const { return units_; }
  size_t length() const { return units_.size(); }  // UTF-16 units
  bool empty() const { return units_.empty(); }
  // Replaces the whole text (cut to the maximum length); the caret goes to the end; the pre-edit ends.
  void setText(std::string_view utf8);

  // --- Caret and selection -------------------------------------------------------------------------
  TextRange selection() const;
  size_t caret() const { return focus_; }
  // Clamped to the text and widened to whole characters.
  void setSelection(TextRange range);
  std::string selectedText() const;
  void selectAll();
  // Up and Down move between hard lines, keeping the column (in characters) where it exists.
  void move(CaretMove move, bool extendSelection);

  // --- Editing (each returns whether the text changed) ------------------------------------------------
  // Replaces `range` (widened to whole characters) with `utf8`, as much of it as the maximum length
  // allows (cut at a character boundary). The caret ends after the inserted text; the pre-edit ends.
  bool replace(TextRange range, std::string_view utf8);
  bool insertText(std::string_view utf8) { return replace(selection(), utf8); }
  // The selection, or else the character before (after) the caret.
  bool deleteBackward();
  bool deleteForward();
  // The range deleteBackward/deleteForward would remove (empty when nothing).
  TextRange backwardDeletionRange() const;
  TextRange forwardDeletionRange() const;

  // --- Pre-edit text -----------------------------------------------------------------------------------
  // Shows `utf8` at the caret as uncommitted text with its own cursor (in UTF-16 units of the pre-edit,
  // clamped). A selection is deleted first (that changes the text: the return value says so).
  bool setMarkedText(std::string_view utf8, size_t cursor);
  void unmarkText();
  const std::u16string& markedText() const { return marked_; }
  bool hasMarkedText() const { return !marked_.empty(); }
  size_t markedCursor() const { return markedCursor_; }

  // --- Limits ----------------------------------------------------------------------------------------
  // 0: none. Edits never make the text longer than this (a longer text already there stays).
  size_t maxLength() const { return maxLength_; }
  void setMaxLength(size_t units) { maxLength_ = units; }
  // Cuts the text to at most `units` UTF-16 units at a character boundary; returns whether it changed.
  bool truncate(size_t units);

  // --- What is shown ---------------------------------------------------------------------------------
  // The text with the pre-edit inserted at the caret (UTF-16), and where the caret shows in it.
  std::u16string displayUnits() const;
  size_t displayCaret() const { return focus_ + markedCursor_; }

 private:
  TextRange widened(TextRange range) const;  // clamped, both ends on character boundaries
  void collapseTo(size_t position);
  void clampToText();

  std::u16string units_;
  size_t anchor_ = 0;  // where the selection started; the caret (focus) is its other end
  size_t focus_ = 0;
  std::u16string marked_;
  size_t markedCursor_ = 0;
  size_t maxLength_ = 0;
};

// --- Character helpers (UTF-16 positions) ---------------------------------------------------------------

// Whether `position` stands between two characters (0 and the end always do).
bool isCharacterBoundary(const std::u16string& text, size_t position);
// The boundary before / after `position` (0 / the end when none).
size_t previousCharacterBoundary(const std::u16string& text, size_t position);
size_t nextCharacterBoundary(const std::u16string& text, size_t position);
// `position` itself when it is a boundary, else the boundary before it.
size_t characterBoundaryAtOrBefore(const std::u16string& text, size_t position);
size_t characterBoundaryAtOrAfter(const std::u16string& text, size_t position);
size_t characterCount(const std::u16string& text);

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// The longest prefix of `utf8` of at most `units` UTF-16 units that ends between two characters: what a
// screen's "cut the text to N characters" rule keeps.
std::string prefixOfWholeCharacters(std::string_view utf8, size_t units);

namespace detail {

// A span of a text in the form it is drawn in (UTF-8; NUL and other control characters as U+FFFD; line
// breaks as spaces when single-line; one bullet per character when secure), with the byte offset of every
// character boundary, so that positions map both ways.
struct DisplayText {
  std::string text;
  std::vector<size_t> units;  // boundaries in UTF-16 units of the source (relative to `from`)...
  std::vector<size_t> bytes;  // ...and the byte offsets they start at in `text`
  size_t byteAt(size_t unit) const;   // the first boundary at or after `unit`
  size_t unitAt(size_t byte) const;   // the last boundary at or before `byte`
};
DisplayText displayText(const std::u16string& source, size_t from, size_t to, bool singleLine, bool secure);

}  // namespace detail
}  // namespace ui
