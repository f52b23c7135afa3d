// A scrolling text of several lines, editable by default, with a placeholder shown while it is empty.
//
// The text wraps at words within the bounds' width less the container insets; the content size follows
// the text's height, and edits scroll the caret into view. A tap makes it first responder and puts the
// caret at the nearest character boundary. Edits by the user call textViewDidChange; text set in code
// does not. The laid-out height is kept until the text, the font or the width changes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/graphics/font.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/scroll_view.h"

namespace ui {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<bool> textViewShouldBeginEditing(TextView&) { return std::nullopt; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual void textViewDidEndEditing(TextView&) {}
  virtual std::optional<bool> textView_shouldChangeTextInRange_replacementText(TextView&, TextRange,
                                                                              const std::string&) {
    return std::nullopt;
  }
  virtual void textViewDidChange(TextView&) {}
  virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public ScrollView, public TextInput {
 public:
  explicit TextView(const graphics::Rect& frame = {});
  static std::shared_ptr<TextView> create(const graphics::Rect& frame = {}) {
    return std::make_shared<TextView>(frame);
  }

  std::string text() const { return editor().text(); }
  void setText(std::string_view text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  const graphics::Color& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(graphics::Color color) { placeholderColor_ = color; }
  const graphics::Font& font() const { return font_; }
  void setFont(graphics::Font font);
  const graphics::Color& textColor() const { return textColor_; }
  void setTextColor(graphics::Color color) { textColor_ = color; }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  const graphics::EdgeInsets& textContainerInset() const { return containerInset_; }
  void setTextContainerInset(graphics::EdgeInsets inset);
  void setMaxLength(size_t utf16Units) { mutableEditor().setMaxLength(utf16Units); }
  void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

  bool isEditing() const { return editing_; }
  // Scrolls the least distance that shows the caret.
  void scrollCaretToVisible(bool animated);

  void pressReturn() override;
  graphics::Rect caretRect() const override;
  View& inputView() override { return *this; }

  void drawContent(graphics::Canvas& canvas) const override;
  std::string displayedText() const override { return text(); }
  void touchEnded(const Touch& touch) override;

 protected:
  void layoutSubviews() override;
  bool canBecomeFirstResponder() override;
  bool shouldChangeText(TextRange range, const std::string& text) override;
  bool isEditableNow() const override { return editable_; }
  void textDidChange() override;
  void selectionDidChange() override;
  void didBeginEditing() override;
  void didEndEditing() override;

 private:
  std::shared_ptr<TextViewDelegate> textDelegate() const { return textDelegate_.lock(); }
  double textWidth() const;
  graphics::TextLayout layout() const;
  // The display form of the whole text (pre-edit included) and the laid-out height, cached.
  const detail::DisplayText& display() const;
  void textChanged();

  std::string placeholder_;
  graphics::Color placeholderColor_ = graphics::Color{0.7, 0.7, 0.72, 1};
  graphics::Font font_ = graphics::Font::systemFont(12);
  graphics::Color textColor_ = graphics::Color::black();
  bool editable_ = true;
  graphics::EdgeInsets containerInset_{8, 5, 8, 5};
  std::weak_ptr<TextViewDelegate> textDelegate_;
  bool editing_ = false;
  mutable std::optional<detail::DisplayText> display_;
  double laidOutWidth_ = -1;
};

}  // namespace ui
