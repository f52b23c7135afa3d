/*
 * A one-line text control that draws and edits the text model reached through editor() and
 * mutableEditor(). Edits arrive through the TextInput hooks, which refresh the clear button and
 * left view and send control events. Drawing builds a UTF-8 window of the text around the caret
 * with shown(), picks a font with displayedFont(), and shifts the text with textOriginX() so the
 * caret stays visible. A touch runs the same window and origin in reverse to turn a point into a
 * UTF-16 position. The editing_ flag, set by didBeginEditing and cleared by didEndEditing, decides
 * which accessories show and whether the caret and selection are drawn.
 */
#include "platform/ui/text_field.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/graphics/text_measurer.h"
#include "platform/ui/gesture.h"

namespace ui {

using graphics::Color;
using graphics::Font;
using graphics::Point;
using graphics::Rect;

namespace {

// The clear button is a square this many points on a side, kClearButtonMargin points in from the
// right edge.
constexpr double kClearButtonSize = 19;
constexpr double kClearButtonMargin = 6;
constexpr double kBorderPadding = 7;
// Shrinking never goes below this size, even when minimumFontSize_ is smaller or 0.
constexpr double kSmallestFont = 6;
// The field shows this many UTF-16 units at most on each side of the caret: a megabyte of text costs
// no more to draw than a line of it.
constexpr size_t kShownWindow = 2000;
constexpr Color kCaretColor = Color::fromRGBA8(0, 122, 255);
constexpr Color kSelectionColor = Color::fromRGBA8(0, 122, 255, 60);
constexpr Color kClearButtonColor = Color::fromRGBA8(178, 178, 182);

// Every width, caret and hit-test query in this file uses the same default layout, so their
// results agree.
graphics::TextLayout oneLine() { return graphics::TextLayout{}; }

double widthOf(std::string_view text, const Font& font) {
  return graphics::currentTextMeasurer()->measure(text, font, oneLine()).size.width;
}

double caretX(std::string_view text, const Font& font, size_t byte) {
  return graphics::currentTextMeasurer()->caretPosition(text, font, oneLine(), byte).x;
}

}  // namespace

// The clear button starts hidden; refreshAccessories decides when it shows.
TextField::TextField(const Rect& frame) : Control(frame), clearButton_(Button::create()) {
  clearButton_->setTitle("\u2715");
  clearButton_->setTitleColor(Color::white());
  clearButton_->titleLabel()->setFont(Font::boldSystemFont(10));
  clearButton_->setBackgroundColor(kClearButtonColor);
  clearButton_->layer().cornerRadius = kClearButtonSize / 2;
  clearButton_->setHidden(true);
  // The action captures nothing and finds the field through the button's superview; if that is not
  // a TextField, a tap does nothing.
  clearButton_->addAction(ControlEvent::TouchUpInside, [](Control& sender) {
    if (auto field = std::dynamic_pointer_cast<TextField>(sender.superview())) field->clearTapped();
  });
  addSubview(clearButton_);
}

void TextField::setText(std::string_view text) {
  mutableEditor().setText(text);
  refreshAccessories();
}

// Refreshes the accessories only when text was removed; no EditingChanged is sent.
bool TextField::truncateText(size_t units) {
  const bool cut = mutableEditor().truncate(units);
  if (cut) refreshAccessories();
  return cut;
}

void TextField::setBorderStyle(TextBorderStyle style) {
  border_ = style;
  setNeedsLayout();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
  clearMode_ = mode;
  refreshAccessories();
}

void TextField::setLeftView(ViewPtr view) {
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) addSubview(leftView_);
  refreshAccessories();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
  leftMode_ = mode;
  refreshAccessories();
}

bool TextField::showsMode(TextFieldViewMode mode) const {
  switch (mode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    case TextFieldViewMode::Always: return true;
  }
  return false;
}

void TextField::refreshAccessories() {
  // Only committed text counts here: a field holding nothing but pre-edit text hides its clear
  // button.
  clearButton_->setHidden(!showsMode(clearMode_) || editor().empty());
  if (leftView_) leftView_->setHidden(!showsMode(leftMode_));
  setNeedsLayout();
}

// --- Geometry --------------------------------------------------------------------------------------------

Rect TextField::clearButtonRectForBounds(const Rect& b) const {
  // The button is vertically centred: with a height of 30 it starts at minY + 5.5.
  return Rect(b.maxX() - kClearButtonSize - kClearButtonMargin, b.minY() + (b.height() - kClearButtonSize) / 2,
              kClearButtonSize, kClearButtonSize);
}

Rect TextField::leftViewRectForBounds(const Rect& b) const {
  if (!leftView_) return Rect(b.minX(), b.minY(), 0, 0);
  const graphics::Size size = leftView_->frame().size;
  return Rect(b.minX(), b.minY() + (b.height() - size.height) / 2, size.width, size.height);
}

// The border inset comes first, then the shown left view and clear button narrow the rect.
// Example: bounds 0 to 200, rounded border, clear button shown gives left 7, right min(193, 175) =
// 175, width 168. The width never goes below 0.
Rect TextField::textRectForBounds(const Rect& b) const {
  double left = b.minX() + (border_ == TextBorderStyle::None ? 0 : kBorderPadding);
  double right = b.maxX() - (border_ == TextBorderStyle::None ? 0 : kBorderPadding);
  if (leftView_ && showsMode(leftMode_)) left = std::max(left, leftViewRectForBounds(b).maxX());
  if (showsMode(clearMode_) && !editor().empty()) right = std::min(right, clearButtonRectForBounds(b).minX());
  return Rect(left, b.minY(), std::max(0.0, right - left), b.height());
}

Rect TextField::currentTextRect() const {
  // Pre-edit text counts as content, so the placeholder rect is used only when both the text and
  // the pre-edit are empty.
  const bool empty = editor().empty() && !editor().hasMarkedText();
  return empty ? placeholderRectForBounds(bounds()) : editing_ ? editingRectForBounds(bounds()) : textRectForBounds(bounds());
}

// Frames are set even for hidden accessories, so they are already in place when they appear.
void TextField::layoutSubviews() {
  clearButton_->setFrame(clearButtonRectForBounds(bounds()));
  if (leftView_) leftView_->setFrame(leftViewRectForBounds(bounds()));
}

// --- What is shown ---------------------------------------------------------------------------------------

TextField::Shown TextField::shown() const {
  const EditableText& e = editor();
  const std::u16string display = e.displayUnits();
  const size_t caret = e.displayCaret();
  // Only about kShownWindow units on each side of the caret are converted. Example: with the caret
  // at 5000, the window runs from the boundary at or before 3000 to the boundary at or after 7000.
  // Positions before `from` map to byte 0.
  const size_t from = characterBoundaryAtOrBefore(display, caret > kShownWindow ? caret - kShownWindow : 0);
  const size_t to = characterBoundaryAtOrAfter(display, caret + kShownWindow);
  const detail::DisplayText text = detail::displayText(display, from, to, true, secure_);
  const auto at = [&](size_t unit) { return text.byteAt(unit < from ? 0 : unit - from); };
  const TextRange selected = e.selection();
  Shown shown;
  shown.caret = at(caret);
  shown.selectionStart = at(selected.location);
  shown.selectionEnd = at(selected.end());
  // The pre-edit is inserted at the editor caret, so its range starts there and spans its own
  // length in units.
  shown.markedStart = at(e.caret());
  shown.markedEnd = at(e.caret() + e.markedText().size());
  shown.text = text.text;
  return shown;
}

// The font shrinks only while the shown text is wider than the text rect, and only when the rect
// has room at all.
Font TextField::displayedFont() const {
  if (!adjustsFont_ || (editor().empty() && !editor().hasMarkedText())) return font_;
  const double room = currentTextRect().width();
  const std::string text = shown().text;
  const double width = widthOf(text, font_);
  if (width <= room || room <= 0) return font_;
  const double smallest = std::max(minimumFontSize_, kSmallestFont);
  // The first guess scales the point size by room / width and rounds it down to a half point.
  // Example: 17 pt, room 150, width 200 gives floor(25.5) / 2 = 12.5. After that it drops 0.5 at a
  // time, at most 64 times, until the text fits or the floor is reached.
  double size = std::max(smallest, std::floor(2 * font_.pointSize() * room / width) / 2);
  for (int i = 0; i < 64 && size > smallest && widthOf(text, font_.withSize(size)) > room; ++i) size -= 0.5;
  return font_.withSize(std::max(size, smallest));
}

// Text that fits follows the alignment. Wider text starts at the left edge when not editing. While
// editing it moves left just enough to keep the 2-point caret inside. Example: width 100 with the
// caret at x 150 gives minX - 52.
double TextField::textOriginX(const Shown& shown, const Font& font, const Rect& rect) const {
  const double width = widthOf(shown.text, font);
  if (width <= rect.width()) {
    switch (alignment_) {
      case graphics::TextAlignment::Left: return rect.minX();
      case graphics::TextAlignment::Center: return rect.minX() + (rect.width() - width) / 2;
      case graphics::TextAlignment::Right: return rect.maxX() - width;
    }
  }
  if (!editing_) return rect.minX();
  const double caret = caretX(shown.text, font, shown.caret);
  return rect.minX() - std::max(0.0, caret - (rect.width() - 2));
}

Rect TextField::caretRect() const {
  const Rect rect = currentTextRect();
  const Font font = displayedFont();
  const double line = graphics::currentTextMeasurer()->lineHeight(font);
  const Shown s = shown();
  // With nothing shown, the caret sits by alignment; on the right it goes 2 points in, so its full
  // width stays inside the rect.
  const double x = s.text.empty() ? (alignment_ == graphics::TextAlignment::Center ? rect.midX()
                                     : alignment_ == graphics::TextAlignment::Right ? rect.maxX() - 2
                                                                                     : rect.minX())
                                  : textOriginX(s, font, rect) + caretX(s.text, font, s.caret);
  return Rect(x, rect.midY() - line / 2, 2, line);
}

// Painting order: border first, then everything else clipped to the text rect. That is the
// placeholder, or else the selection fill, the text, and the pre-edit underline. The caret comes
// last and is clipped too.
void TextField::drawContent(graphics::Canvas& canvas) const {
  const Rect b = bounds();
  if (border_ == TextBorderStyle::RoundedRect) {
    canvas.fillRoundedRect(b, 5, Color::white());
    canvas.strokeRoundedRect(b, 5, 0.5, Color::fromRGBA8(204, 204, 204));
  } else if (border_ == TextBorderStyle::Line) {
    canvas.strokeRoundedRect(b, 0, 1, Color::black());
  }
  const Rect rect = currentTextRect();
  canvas.save();
  canvas.clipToRect(rect);
  const bool empty = editor().empty() && !editor().hasMarkedText();
  if (empty) {
    if (!placeholder_.empty()) {
      graphics::TextStyle style;
      // The placeholder keeps the configured font; only real text shrinks.
      style.font = font_;
      style.color = placeholderColor_;
      style.alignment = alignment_;
      style.verticalAlignment = graphics::VerticalAlignment::Center;
      style.lineBreak = graphics::LineBreakMode::TruncateTail;
      canvas.drawText(placeholder_, rect, style);
    }
  } else {
    const Font font = displayedFont();
    const Shown s = shown();
    const double x = textOriginX(s, font, rect);
    const double line = graphics::currentTextMeasurer()->lineHeight(font);
    const double top = rect.midY() - line / 2;
    const auto xAt = [&](size_t byte) { return x + caretX(s.text, font, byte); };
    if (editing_ && s.selectionStart != s.selectionEnd) {
      const double from = xAt(s.selectionStart);
      canvas.fillRect(Rect(from, top, xAt(s.selectionEnd) - from, line), kSelectionColor);
    }
    graphics::TextStyle style;
    style.font = font;
    style.color = textColor_;
    style.verticalAlignment = graphics::VerticalAlignment::Center;
    style.lineBreak = graphics::LineBreakMode::Clip;
    canvas.drawText(s.text, Rect(x, rect.minY(), widthOf(s.text, font) + 1, rect.height()), style);
    if (s.markedStart != s.markedEnd) {
      const double from = xAt(s.markedStart);
      // The pre-edit is underlined with a 1-point line on the bottom row of the line box.
      canvas.fillRect(Rect(from, top + line - 1, xAt(s.markedEnd) - from, 1), textColor_);
    }
  }
  if (editing_ && editor().selection().length == 0) canvas.fillRect(caretRect(), kCaretColor);
  canvas.restore();
}

std::string TextField::displayedText() const {
  if (!secure_) return text();
  std::string bullets;
  // The count is of characters, not UTF-16 units: an emoji made of several code points shows as
  // one bullet.
  for (size_t i = characterCount(editor().units()); i > 0; --i) bullets += "\u2022";
  return bullets;
}

// --- Editing ---------------------------------------------------------------------------------------------

void TextField::touchEnded(const Touch& touch) {
  const bool inside = pointInside(touch.locationIn(this));
  // Holds a strong reference so the field outlives anything the base handling or the responder
  // change does.
  const ViewPtr keep = shared_from_this();
  Control::touchEnded(touch);
  if (!inside || !isEnabled()) return;
  if (!isFirstResponder() && !becomeFirstResponder()) return;
  // Caret placement is skipped while pre-edit text exists, so below this line the display text
  // equals the committed text. The window here therefore matches the one shown() builds.
  if (editor().hasMarkedText() || editor().empty()) return;
  // The caret goes to the character boundary nearest to the finger.
  const EditableText& e = editor();
  const size_t caret = e.caret();
  const size_t from = characterBoundaryAtOrBefore(e.units(), caret > kShownWindow ? caret - kShownWindow : 0);
  const size_t to = characterBoundaryAtOrAfter(e.units(), caret + kShownWindow);
  const detail::DisplayText text = detail::displayText(e.units(), from, to, true, secure_);
  const Font font = displayedFont();
  Shown s = shown();
  const double x = textOriginX(s, font, currentTextRect());
  const Point at = touch.locationIn(this);
  // The finger's x is made relative to the text origin; y = 1 keeps the hit inside the single
  // line. The byte is mapped back with unitAt and offset by `from` to give an absolute UTF-16
  // position.
  const size_t byte = graphics::currentTextMeasurer()->indexAtPoint(text.text, font, oneLine(), Point{at.x - x, 1});
  mutableEditor().setSelection(TextRange{from + text.unitAt(byte), 0});
  selectionDidChange();
}

bool TextField::canBecomeFirstResponder() {
  if (!isEnabled()) return false;
  const auto delegate = delegate_.lock();
  // With no delegate, or one that does not answer, the field may become first responder.
  return !delegate || delegate->textFieldShouldBeginEditing(*this).value_or(true);
}

bool TextField::shouldChangeText(TextRange range, const std::string& text) {
  const auto delegate = delegate_.lock();
  return !delegate || delegate->textField_shouldChangeCharactersInRange_replacementString(*this, range, text).value_or(true);
}

// CR LF becomes a single space, and a lone CR or LF becomes a space. Example: "a\r\nb\rc" gives "a
// b c". Scanning bytes works because these bytes never occur inside a multi-byte UTF-8 sequence.
std::string TextField::normalizedInput(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out.push_back(utf8[i] == '\n' || utf8[i] == '\r' ? ' ' : utf8[i]);
  }
  return out;
}

// Accessories are refreshed before EditingChanged is sent, so action handlers see the clear button
// state for the new text.
void TextField::textDidChange() {
  const ViewPtr keep = shared_from_this();
  refreshAccessories();
  sendActions(ControlEvent::EditingChanged);
}

void TextField::selectionDidChange() {}

void TextField::didBeginEditing() {
  const ViewPtr keep = shared_from_this();
  // editing_ is set before the refresh so WhileEditing accessories appear. The delegate hears of
  // the change before the control event is sent.
  editing_ = true;
  refreshAccessories();
  if (auto delegate = delegate_.lock()) delegate->textFieldDidBeginEditing(*this);
  sendActions(ControlEvent::EditingDidBegin);
}

void TextField::didEndEditing() {
  const ViewPtr keep = shared_from_this();
  editing_ = false;
  refreshAccessories();
  if (auto delegate = delegate_.lock()) delegate->textFieldDidEndEditing(*this);
  sendActions(ControlEvent::EditingDidEnd);
}

// The pre-edit is ended before the delegate is asked. A delegate answering no stops
// EditingDidEndOnExit but not that step.
void TextField::pressReturn() {
  const ViewPtr keep = shared_from_this();
  mutableEditor().unmarkText();
  const auto delegate = delegate_.lock();
  if (delegate && !delegate->textFieldShouldReturn(*this).value_or(true)) return;
  sendActions(ControlEvent::EditingDidEndOnExit);
}

// Checks run in order: delegate veto, then gaining focus, then an already empty text. Unlike
// setText, clearing here sends EditingChanged through textDidChange.
void TextField::clearTapped() {
  const ViewPtr keep = shared_from_this();
  const auto delegate = delegate_.lock();
  if (delegate && !delegate->textFieldShouldClear(*this).value_or(true)) return;
  if (!isFirstResponder() && !becomeFirstResponder()) return;
  if (editor().empty()) return;
  mutableEditor().setText("");
  textDidChange();
}

}  // namespace ui
