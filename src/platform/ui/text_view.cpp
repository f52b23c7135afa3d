/*
 * A scrolling, word-wrapped text editor view built on ScrollView and TextInput. It keeps a lazily
 * built display form of the editor's text, pre-edit included, in display_. textChanged measures
 * that text to set the content height, and it runs again whenever the text, font, insets or width
 * change. Taps and editor callbacks move the caret and scroll it into view, and each change is
 * then passed on to the weakly held TextViewDelegate. Drawing shows either the placeholder or the
 * display text, plus a caret while editing with a collapsed selection.
 */
#include "platform/ui/text_view.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/text_measurer.h"
#include "platform/ui/gesture.h"

namespace ui {

using graphics::Color;
using graphics::Point;
using graphics::Rect;

namespace {

constexpr Color kCaretColor = Color::fromRGBA8(0, 122, 255);

}  // namespace

// The view starts white and does not bounce vertically when its content fits.
TextView::TextView(const Rect& frame) : ScrollView(frame) {
  setBackgroundColor(Color::white());
  setAlwaysBounceVertical(false);
}

// Text set here goes through textChanged only, never textDidChange, so no delegate change callback
// runs and the caret is not scrolled.
void TextView::setText(std::string_view text) {
  mutableEditor().setText(text);
  textChanged();
}

void TextView::setFont(graphics::Font font) {
  font_ = std::move(font);
  textChanged();
}

// Turning editing off also resigns first responder, which ends any edit in progress.
void TextView::setEditable(bool editable) {
  editable_ = editable;
  if (!editable) resignFirstResponder();
}

void TextView::setTextContainerInset(graphics::EdgeInsets inset) {
  containerInset_ = inset;
  textChanged();
}

// The same delegate is stored in the base for scroll callbacks and here for text callbacks, and
// both are weak, so the view never owns it.
void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
  ScrollView::setDelegate(delegate);
  textDelegate_ = std::move(delegate);
}

// Clamped to at least 1 so the wrapping width never reaches zero or goes negative; for example, a
// width of 10 with insets of 8 and 8 gives 1, not -6.
double TextView::textWidth() const {
  return std::max(1.0, bounds().width() - containerInset_.left - containerInset_.right);
}

graphics::TextLayout TextView::layout() const {
  graphics::TextLayout layout;
  layout.maxSize = graphics::Size{textWidth(), 0};
  layout.lineBreak = graphics::LineBreakMode::WordWrap;
  return layout;
}

// Built on first use and cached until textChanged, selectionDidChange or didEndEditing resets it,
// so drawing, caret placement and hit-testing share one copy.
const detail::DisplayText& TextView::display() const {
  if (!display_) display_ = detail::displayText(editor().displayUnits(), 0, SIZE_MAX, false, false);
  return *display_;
}

// The cache is reset before measuring so the new text is measured, not the old. The height is at
// least one line, so empty text still has a line of content. For example, text 40 high with top
// and bottom insets of 8 gives a content height of 56.
void TextView::textChanged() {
  display_.reset();
  const auto measurer = graphics::currentTextMeasurer();
  const double height = std::max(measurer->measure(display().text, font_, layout()).size.height,
                                 measurer->lineHeight(font_));
  // The width that was measured is recorded so layoutSubviews re-measures only when the width
  // changes.
  laidOutWidth_ = bounds().width();
  setContentSize(graphics::Size{bounds().width(), height + containerInset_.top + containerInset_.bottom});
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // laidOutWidth_ starts at -1, so the first layout always measures.
  if (laidOutWidth_ != bounds().width()) textChanged();
}

Rect TextView::caretRect() const {
  const detail::DisplayText& shown = display();
  const auto measurer = graphics::currentTextMeasurer();
  // The caret's display unit is mapped to a byte offset in the display text, because the measurer
  // works in bytes.
  const Point at = measurer->caretPosition(shown.text, font_, layout(), shown.byteAt(editor().displayCaret()));
  // Shifted by the left and top insets into view coordinates, drawn 2 points wide and one line
  // high.
  return Rect(containerInset_.left + at.x, containerInset_.top + at.y, 2, measurer->lineHeight(font_));
}

void TextView::scrollCaretToVisible(bool animated) {
  // Pending layout runs first, so the width and content size used for the caret are current.
  layoutIfNeeded();
  // With the container's margins, so that the first and last lines show whole with their insets.
  const Rect caret = caretRect();
  scrollRectToVisible(Rect(caret.x(), caret.y() - containerInset_.top, caret.width(),
                           caret.height() + containerInset_.top + containerInset_.bottom),
                      animated);
}

void TextView::drawContent(graphics::Canvas& canvas) const {
  const Rect area(containerInset_.left, containerInset_.top, textWidth(),
                  std::max(0.0, contentSize().height - containerInset_.top - containerInset_.bottom));
  graphics::TextStyle style;
  style.font = font_;
  style.numberOfLines = 0;
  style.lineBreak = graphics::LineBreakMode::WordWrap;
  // The placeholder shows only when there is neither text nor marked text, so a composition in
  // progress hides it.
  if (editor().empty() && !editor().hasMarkedText()) {
    if (!placeholder_.empty()) {
      style.color = placeholderColor_;
      // The tall box keeps the placeholder from being clipped, since the content height of empty
      // text is only one line.
      canvas.drawText(placeholder_, Rect(area.origin, graphics::Size{area.width(), 1e6}), style);
    }
  } else {
    style.color = textColor_;
    canvas.drawText(display().text, Rect(area.origin, graphics::Size{area.width(), area.height() + 1}), style);
  }
  // The caret is drawn only while editing with a collapsed selection; a range selection shows no
  // caret.
  if (editing_ && editor().selection().length == 0) canvas.fillRect(caretRect(), kCaretColor);
}

void TextView::touchEnded(const Touch& touch) {
  // Held so the view outlives the callbacks below, even if one of them drops its last other
  // reference.
  const ViewPtr keep = shared_from_this();
  ScrollView::touchEnded(touch);
  // Only touches that end inside an editable view move the caret; if becoming first responder is
  // refused, the tap does nothing more.
  if (!editable_ || !pointInside(touch.locationIn(this))) return;
  if (!isFirstResponder() && !becomeFirstResponder()) return;
  // While marked text is being composed, a tap leaves the caret where it is.
  if (editor().hasMarkedText()) return;
  const Point at = touch.locationIn(this);
  const detail::DisplayText& shown = display();
  const size_t byte = graphics::currentTextMeasurer()->indexAtPoint(
      shown.text, font_, layout(), Point{at.x - containerInset_.left, at.y - containerInset_.top});
  mutableEditor().setSelection(TextRange{shown.unitAt(byte), 0});
  selectionDidChange();
}

bool TextView::canBecomeFirstResponder() {
  if (!editable_) return false;
  const auto delegate = textDelegate();
  // Editing is allowed unless the delegate returns false; with no delegate, or a nullopt answer,
  // it is allowed.
  return !delegate || delegate->textViewShouldBeginEditing(*this).value_or(true);
}

bool TextView::shouldChangeText(TextRange range, const std::string& text) {
  const auto delegate = textDelegate();
  // Same default as above: a change goes ahead unless a delegate explicitly answers false.
  return !delegate || delegate->textView_shouldChangeTextInRange_replacementText(*this, range, text).value_or(true);
}

void TextView::textDidChange() {
  const ViewPtr keep = shared_from_this();
  // The text is re-measured before scrolling so the caret is placed against the new content size.
  textChanged();
  scrollCaretToVisible(false);
  if (auto delegate = textDelegate()) delegate->textViewDidChange(*this);
}

void TextView::selectionDidChange() {
  const ViewPtr keep = shared_from_this();
  display_.reset();  // the pre-edit may have changed
  scrollCaretToVisible(false);
  if (auto delegate = textDelegate()) delegate->textViewDidChangeSelection(*this);
}

void TextView::didBeginEditing() {
  const ViewPtr keep = shared_from_this();
  editing_ = true;
  if (auto delegate = textDelegate()) delegate->textViewDidBeginEditing(*this);
}

void TextView::didEndEditing() {
  const ViewPtr keep = shared_from_this();
  editing_ = false;
  // Drops the cached display so the next use rebuilds it from the editor's current state.
  display_.reset();
  if (auto delegate = textDelegate()) delegate->textViewDidEndEditing(*this);
}

// Return inserts a newline; it does not end editing.
void TextView::pressReturn() { insertText("\n"); }

}  // namespace ui
