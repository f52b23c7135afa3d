/*
 * Handles text editing over UTF-16 code units, with UTF-8 used only at the API edges. Characters
 * are grouped using glib's Unicode properties: characterEndFrom walks code points while joins says
 * the next one continues the current character. The boundary helpers build on that walk, and so do
 * EditableText and the display mapping. EditableText keeps the text in units_, a selection as
 * anchor_ and focus_, and IME marked text in marked_. That marked text stays outside units_ and
 * appears only in displayUnits at focus_. Each edit widens its range to whole characters, clips
 * insertions to maxLength_ (0 means no limit) and then collapses the caret to a boundary.
 */
#include "platform/ui/text_editing.h"

#include <glib.h>

#include <algorithm>

namespace ui {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point starting at `i` (a lone surrogate reads as itself) and its length in units.
char32_t codePointAt(const std::u16string& s, size_t i, size_t* length = nullptr) {
  if (isHigh(s[i]) && i + 1 < s.size() && isLow(s[i + 1])) {
    if (length) *length = 2;
    return 0x10000 + ((char32_t(s[i]) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
  }
  if (length) *length = 1;
  return s[i];
}

// The code point ending at `i` (i > 0) and its length.
char32_t codePointBefore(const std::u16string& s, size_t i, size_t* length = nullptr) {
  // Steps back over a whole surrogate pair only when a low unit is preceded by a high one;
  // otherwise it steps back over the single unit before `i`.
  if (i >= 2 && isLow(s[i - 1]) && isHigh(s[i - 2])) return codePointAt(s, i - 2, length);
  if (length) *length = 1;
  return s[i - 1];
}

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

bool isControl(char32_t c) {
  if (c == '\r' || c == '\n') return true;
  const GUnicodeType type = g_unichar_type(gunichar(c));
  return type == G_UNICODE_CONTROL || type == G_UNICODE_LINE_SEPARATOR || type == G_UNICODE_PARAGRAPH_SEPARATOR;
}

// Code points that belong to the character before them.
bool extendsPrevious(char32_t c) {
  return g_unichar_ismark(gunichar(c)) || c == kZeroWidthJoiner || c == 0x200C ||
         (c >= 0xFE00 && c <= 0xFE0F) ||      // variation selectors
         (c >= 0xE0100 && c <= 0xE01EF) ||    // their supplement
         (c >= 0x1F3FB && c <= 0x1F3FF) ||    // skin-tone modifiers
         (c >= 0xE0020 && c <= 0xE007F);      // tag characters of subdivision flags
}

bool isPictographic(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
         g_unichar_type(gunichar(c)) == G_UNICODE_OTHER_SYMBOL;
}

GUnicodeBreakType breakType(char32_t c) { return g_unichar_break_type(gunichar(c)); }

// Whether `next` continues the character that ends with `previous`; `indicatorsBefore` is the number of
// regional indicators in a row that end with `previous`.
bool joins(char32_t previous, char32_t next, size_t indicatorsBefore) {
  if (previous == '\r' && next == '\n') return true;
  if (isControl(previous) || isControl(next)) return false;
  const GUnicodeBreakType a = breakType(previous), b = breakType(next);
  if (a == G_UNICODE_BREAK_HANGUL_L_JAMO &&
      (b == G_UNICODE_BREAK_HANGUL_L_JAMO || b == G_UNICODE_BREAK_HANGUL_V_JAMO ||
       b == G_UNICODE_BREAK_HANGUL_LV_SYLLABLE || b == G_UNICODE_BREAK_HANGUL_LVT_SYLLABLE)) {
    return true;
  }
  if ((a == G_UNICODE_BREAK_HANGUL_LV_SYLLABLE || a == G_UNICODE_BREAK_HANGUL_V_JAMO) &&
      (b == G_UNICODE_BREAK_HANGUL_V_JAMO || b == G_UNICODE_BREAK_HANGUL_T_JAMO)) {
    return true;
  }
  if ((a == G_UNICODE_BREAK_HANGUL_LVT_SYLLABLE || a == G_UNICODE_BREAK_HANGUL_T_JAMO) &&
      b == G_UNICODE_BREAK_HANGUL_T_JAMO) {
    return true;
  }
  if (extendsPrevious(next)) return true;
  if (previous == kZeroWidthJoiner && isPictographic(next)) return true;
  // Regional indicators join in pairs. With three in a row, the second joins because one came
  // before it (odd), and the third does not (two, even). So "RI RI RI" makes a pair followed by a
  // single indicator.
  return isRegionalIndicator(previous) && isRegionalIndicator(next) && indicatorsBefore % 2 == 1;
}

// The end of the character that starts at the boundary `start` (start < size).
size_t characterEndFrom(const std::u16string& s, size_t start) {
  size_t length = 0;
  char32_t previous = codePointAt(s, start, &length);
  size_t i = start + length;
  // The count tracks the run of regional indicators ending at `previous`. It resets to 0 at any
  // code point that is not an indicator, so pairing starts fresh after other text.
  size_t indicators = isRegionalIndicator(previous) ? 1 : 0;
  while (i < s.size()) {
    const char32_t next = codePointAt(s, i, &length);
    if (!joins(previous, next, indicators)) break;
    indicators = isRegionalIndicator(next) ? indicators + 1 : 0;
    previous = next;
    i += length;
  }
  return i;
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(char16_t(0xD800 + (c >> 10)));
    out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(char16_t(c));
  }
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

size_t lineStartBefore(const std::u16string& s, size_t position) {
  const size_t newline = position == 0 ? std::u16string::npos : s.rfind(u'\n', position - 1);
  return newline == std::u16string::npos ? 0 : newline + 1;
}

size_t lineEndFrom(const std::u16string& s, size_t position) {
  const size_t newline = s.find(u'\n', position);
  return newline == std::u16string::npos ? s.size() : newline;
}

// Advances `count` characters from `from`, but not past `limit`.
size_t advanceCharacters(const std::u16string& s, size_t from, size_t count, size_t limit) {
  for (; count > 0 && from < limit; --count) from = std::min(limit, characterEndFrom(s, from));
  return from;
}

// Counts characters, not units. A surrogate pair or a base with its marks counts as 1.
size_t charactersBetween(const std::u16string& s, size_t from, size_t to) {
  size_t n = 0;
  for (; from < to; ++n) from = characterEndFrom(s, from);
  return n;
}

}  // namespace

// --- Character helpers -----------------------------------------------------------------------------------

bool isCharacterBoundary(const std::u16string& s, size_t position) {
  // Both ends of the text are always boundaries. A position between the two units of a surrogate
  // pair never is.
  if (position == 0 || position >= s.size()) return true;
  if (isLow(s[position]) && isHigh(s[position - 1])) return false;
  size_t length = 0;
  const char32_t previous = codePointBefore(s, position, &length);
  // Counts the run of regional indicators that ends just before `position`, walking back one code
  // point at a time. This parity is what joins needs to decide whether the next indicator pairs.
  size_t indicators = 0;
  for (size_t i = position; i > 0 && isRegionalIndicator(codePointBefore(s, i, &length)); i -= length) ++indicators;
  return !joins(previous, codePointAt(s, position), indicators);
}

// Steps back one code point at a time until a boundary is reached. Positions past the end are
// clamped to the size first.
size_t characterBoundaryAtOrBefore(const std::u16string& s, size_t position) {
  position = std::min(position, s.size());
  size_t length = 0;
  while (position > 0 && !isCharacterBoundary(s, position)) {
    codePointBefore(s, position, &length);
    position -= length;
  }
  return position;
}

size_t characterBoundaryAtOrAfter(const std::u16string& s, size_t position) {
  position = std::min(position, s.size());
  // When `position` lies inside a character, this returns that character's end.
  return isCharacterBoundary(s, position) ? position : nextCharacterBoundary(s, position);
}

size_t previousCharacterBoundary(const std::u16string& s, size_t position) {
  position = characterBoundaryAtOrBefore(s, position);
  if (position == 0) return 0;
  size_t length = 0;
  codePointBefore(s, position, &length);
  // Steps one code point back from a boundary and then snaps to the boundary at or before it. This
  // moves back by exactly one whole character, including marks and pairs.
  return characterBoundaryAtOrBefore(s, position - length);
}

size_t nextCharacterBoundary(const std::u16string& s, size_t position) {
  // Starts from the boundary at or before `position` and walks whole characters until it has
  // passed `position`. The max keeps the result no lower than the clamped position, which matters
  // when the text is empty or `position` is at the end.
  size_t at = characterBoundaryAtOrBefore(s, position);
  while (at < s.size() && at <= position) at = characterEndFrom(s, at);
  return std::max(at, std::min(position, s.size()));
}

size_t characterCount(const std::u16string& s) { return charactersBetween(s, 0, s.size()); }

// Malformed input never throws. Each bad lead byte, or each sequence that is cut short or badly
// continued, becomes one replacement unit, and decoding then moves on by one byte. For example,
// "\xE2\x82" at the end gives two replacements: the lead byte lacks its third byte, and 0x82 is
// not a lead byte.
std::u16string utf8ToUtf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = byte(i);
    size_t length = 0;
    char32_t code = 0;
    // The narrowed second-byte ranges reject overlong forms (lead E0 and F0), surrogate code
    // points (lead ED) and values above 0x10FFFF (lead F4). Lead bytes C0, C1 and F5 to FF leave
    // `length` at 0 and so count as invalid.
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (c < 0x80) {
      length = 1, code = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, code = c & 0x0F;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, code = c & 0x07;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    bool valid = length > 0 && i + length <= in.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char b = byte(i + k);
      valid = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
      code = (code << 6) | (b & 0x3F);
    }
    if (!valid) {
      out.push_back(char16_t(kReplacement));
      ++i;
      continue;
    }
    appendUtf16(out, code);
    i += length;
  }
  return out;
}

// A lone surrogate, whether high or low, is written as the replacement character. A valid pair is
// written as one four-byte sequence.
std::string utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (isHigh(in[i]) && i + 1 < in.size() && isLow(in[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00);
      ++i;
    } else if (isHigh(in[i]) || isLow(in[i])) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

// `units` counts UTF-16 units, not bytes. The cut is moved back to a character boundary, so the
// result may be shorter than `units` but never splits a character.
std::string prefixOfWholeCharacters(std::string_view utf8, size_t units) {
  std::u16string text = utf8ToUtf16(utf8);
  if (text.size() <= units) return utf16ToUtf8(text);
  text.resize(characterBoundaryAtOrBefore(text, units));
  return utf16ToUtf8(text);
}

// --- Editable text --------------------------------------------------------------------------------------

std::string EditableText::text() const { return utf16ToUtf8(units_); }

// Text over maxLength_ is cut back to a character boundary. Any marked text is dropped, and the
// caret ends up collapsed at the end.
void EditableText::setText(std::string_view utf8) {
  units_ = utf8ToUtf16(utf8);
  if (maxLength_ > 0 && units_.size() > maxLength_) units_.resize(characterBoundaryAtOrBefore(units_, maxLength_));
  marked_.clear();
  markedCursor_ = 0;
  collapseTo(units_.size());
}

TextRange EditableText::selection() const {
  const size_t start = std::min(anchor_, focus_);
  return TextRange{start, std::max(anchor_, focus_) - start};
}

// Clamps the location and length to the text first, then grows the range outward to whole
// characters. A range that starts inside a surrogate pair therefore covers the whole pair.
TextRange EditableText::widened(TextRange range) const {
  const size_t location = std::min(range.location, units_.size());
  const size_t start = characterBoundaryAtOrBefore(units_, location);
  const size_t end = characterBoundaryAtOrAfter(units_, location + std::min(range.length, units_.size() - location));
  return TextRange{start, end - start};
}

void EditableText::setSelection(TextRange range) {
  const TextRange whole = widened(range);
  anchor_ = whole.location;
  focus_ = whole.end();
}

std::string EditableText::selectedText() const {
  const TextRange r = selection();
  return utf16ToUtf8(std::u16string_view(units_).substr(r.location, r.length));
}

void EditableText::selectAll() {
  anchor_ = 0;
  focus_ = units_.size();
}

void EditableText::collapseTo(size_t position) { anchor_ = focus_ = std::min(position, units_.size()); }

// Used after the text shrinks. It clamps both ends to the new size and pulls them back to
// boundaries.
void EditableText::clampToText() {
  anchor_ = characterBoundaryAtOrBefore(units_, anchor_);
  focus_ = characterBoundaryAtOrBefore(units_, focus_);
}

void EditableText::move(CaretMove move, bool extend) {
  const TextRange selected = selection();
  // Without extend, Left and Right on a selection only collapse it to that side, the same way many
  // text fields behave.
  if (!extend && selected.length > 0 && (move == CaretMove::Left || move == CaretMove::Right)) {
    collapseTo(move == CaretMove::Left ? selected.location : selected.end());
    return;
  }
  size_t to = focus_;
  switch (move) {
    case CaretMove::Left: to = previousCharacterBoundary(units_, focus_); break;
    // Right moves to the end of the character at focus_. This is a boundary because focus_ is kept
    // on boundaries.
    case CaretMove::Right: to = focus_ < units_.size() ? characterEndFrom(units_, focus_) : focus_; break;
    case CaretMove::LineStart: to = lineStartBefore(units_, focus_); break;
    case CaretMove::LineEnd: to = lineEndFrom(units_, focus_); break;
    case CaretMove::DocumentStart: to = 0; break;
    case CaretMove::DocumentEnd: to = units_.size(); break;
    case CaretMove::Up:
    case CaretMove::Down: {
      const size_t start = lineStartBefore(units_, focus_);
      // The column is counted in characters, so moving between lines keeps the visual column even
      // when a line contains surrogate pairs or marks.
      const size_t column = charactersBetween(units_, start, focus_);
      if (move == CaretMove::Up) {
        if (start == 0) {
          to = 0;
          break;
        }
        // The limit start - 1 is the newline that ends the previous line, so a shorter previous
        // line puts the caret at its end.
        const size_t previousStart = lineStartBefore(units_, start - 1);
        to = advanceCharacters(units_, previousStart, column, start - 1);
      } else {
        const size_t end = lineEndFrom(units_, focus_);
        if (end == units_.size()) {
          to = end;
          break;
        }
        // Same column on the next line, capped at that line's end. On the last line, Down goes to
        // the end of the text.
        to = advanceCharacters(units_, end + 1, column, lineEndFrom(units_, end + 1));
      }
      break;
    }
  }
  focus_ = to;
  if (!extend) anchor_ = to;
}

bool EditableText::replace(TextRange range, std::string_view utf8) {
  const TextRange whole = widened(range);
  const size_t start = whole.location;
  const size_t removed = whole.length;
  std::u16string inserted = utf8ToUtf16(utf8);
  // Room counts units left after removal. For example, with maxLength_ 10, 8 units and 2 selected,
  // room is 4. A longer insertion is cut to whole characters within those 4 units.
  if (maxLength_ > 0) {
    const size_t kept = units_.size() - removed;
    const size_t room = maxLength_ > kept ? maxLength_ - kept : 0;
    if (inserted.size() > room) inserted.resize(characterBoundaryAtOrBefore(inserted, room));
  }
  marked_.clear();
  markedCursor_ = 0;
  // Marked text has already been cleared even when nothing else changes.
  if (removed == 0 && inserted.empty()) return false;
  units_.replace(start, removed, inserted);
  // The inserted text may have joined the character after it (a base before an orphan mark).
  const size_t after = start + inserted.size();
  collapseTo(characterBoundaryAtOrAfter(units_, after));
  return true;
}

// With a collapsed caret this covers the whole previous character, so a flag pair or a base with
// its marks is removed in one step.
TextRange EditableText::backwardDeletionRange() const {
  const TextRange selected = selection();
  if (selected.length > 0 || focus_ == 0) return selected;
  const size_t from = previousCharacterBoundary(units_, focus_);
  return TextRange{from, focus_ - from};
}

TextRange EditableText::forwardDeletionRange() const {
  const TextRange selected = selection();
  if (selected.length > 0 || focus_ >= units_.size()) return selected;
  return TextRange{focus_, characterEndFrom(units_, focus_) - focus_};
}

bool EditableText::deleteBackward() {
  const TextRange r = backwardDeletionRange();
  if (r.length == 0) return false;
  units_.erase(r.location, r.length);
  collapseTo(characterBoundaryAtOrBefore(units_, r.location));
  return true;
}

bool EditableText::deleteForward() {
  const TextRange r = forwardDeletionRange();
  if (r.length == 0) return false;
  units_.erase(r.location, r.length);
  collapseTo(characterBoundaryAtOrBefore(units_, r.location));
  return true;
}

// Any selection is deleted first. The marked text is kept apart from units_. The return value
// reports only whether units_ changed, not whether the marked text changed.
bool EditableText::setMarkedText(std::string_view utf8, size_t cursor) {
  bool changed = false;
  const TextRange selected = selection();
  if (selected.length > 0) {
    units_.erase(selected.location, selected.length);
    collapseTo(characterBoundaryAtOrBefore(units_, selected.location));
    changed = true;
  }
  marked_ = utf8ToUtf16(utf8);
  // `cursor` is a unit offset into the marked text and is snapped back to a character boundary in
  // it.
  markedCursor_ = characterBoundaryAtOrBefore(marked_, cursor);
  return changed;
}

void EditableText::unmarkText() {
  marked_.clear();
  markedCursor_ = 0;
}

bool EditableText::truncate(size_t units) {
  if (units_.size() <= units) return false;
  units_.resize(characterBoundaryAtOrBefore(units_, units));
  clampToText();
  return true;
}

// Marked text is shown at the caret without becoming part of units_. An empty marked text returns
// the units unchanged.
std::u16string EditableText::displayUnits() const {
  if (marked_.empty()) return units_;
  std::u16string shown = units_;
  shown.insert(focus_, marked_);
  return shown;
}

// --- Display form ---------------------------------------------------------------------------------------

namespace detail {

// `units` and `bytes` are parallel and ascending: each entry is the start of a character, and the
// final pair marks the end. A unit past the last entry maps to the full byte length.
size_t DisplayText::byteAt(size_t unit) const {
  const auto it = std::lower_bound(units.begin(), units.end(), unit);
  return it == units.end() ? text.size() : bytes[size_t(it - units.begin())];
}

// Maps a byte to the start unit of the character that contains it. A byte before the first entry
// maps to 0.
size_t DisplayText::unitAt(size_t byte) const {
  const auto it = std::upper_bound(bytes.begin(), bytes.end(), byte);
  return it == bytes.begin() ? 0 : units[size_t(it - bytes.begin()) - 1];
}

// Entries are recorded once per character, with units measured relative to `from`. In secure mode
// each character, however many units it has, shows as one bullet, and the maps still point at the
// character starts.
DisplayText displayText(const std::u16string& source, size_t from, size_t to, bool singleLine, bool secure) {
  DisplayText out;
  to = std::min(to, source.size());
  for (size_t i = std::min(from, to); i < to;) {
    out.units.push_back(i - from);
    out.bytes.push_back(out.text.size());
    const size_t end = std::min(to, characterEndFrom(source, i));
    if (secure) {
      out.text += "\u2022";
      i = end;
      continue;
    }
    while (i < end) {
      size_t length = 0;
      char32_t c = codePointAt(source, i, &length);
      // In single-line mode CR and LF become spaces. Other controls except tab become the
      // replacement character, as do lone surrogates.
      if (c == '\n' || c == '\r') {
        c = singleLine ? U' ' : c;
      } else if (c != '\t' && isControl(c)) {
        c = kReplacement;
      } else if ((c >= 0xD800 && c <= 0xDFFF)) {
        c = kReplacement;
      }
      appendUtf8(out.text, c);
      i += length;
    }
  }
  out.units.push_back(to - std::min(from, to));
  out.bytes.push_back(out.text.size());
  return out;
}

}  // namespace detail
}  // namespace ui
