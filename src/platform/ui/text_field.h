// A one-line text input.
//
// A tap makes it first responder (the keyboard slides up) and puts the caret where the finger lifted.
// Edits by the user send EditingChanged; a text set in code sends nothing. Line breaks typed or pasted
// become spaces. The text that does not fit scrolls sideways so that the caret stays in view; with
// adjustsFontSizeToFitWidth the font first shrinks (down to minimumFontSize) to fit the whole text. A
// secure field shows one bullet per character and refuses copy and cut.
//
// Layout is asked of the overridable rect operations, so a subclass can place the text, the placeholder,
// the clear button and the left view wherever it likes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/graphics/font.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/keyboard.h"

namespace ui {

class TextField;

// Operations returning an optional are "not answered" when they return none (the answer is then yes).
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual std::optional<bool> textFieldShouldBeginEditing(TextField&) { return std::nullopt; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(TextField&, TextRange,
                                                                                      const std::string&) {
    return std::nullopt;
  }
  virtual std::optional<bool> textFieldShouldClear(TextField&) { return std::nullopt; }
  virtual std::optional<bool> textFieldShouldReturn(TextField&) { return std::nullopt; }
};

enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, RoundedRect };
enum class ReturnKeyType { Default, Go, Search, Send, Next, Done };

class TextField : public Control, public TextInput {
 public:
  explicit TextField(const graphics::Rect& frame = {});
  static std::shared_ptr<TextField> create(const graphics::Rect& frame = {}) {
    return std::make_shared<TextField>(frame);
  }

  std::string text() const { return editor().text(); }
  // Sends no event; the caret goes to the end.
  void setText(std::string_view text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  const graphics::Color& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(graphics::Color color) { placeholderColor_ = color; }
  const graphics::Font& font() const { return font_; }
  void setFont(graphics::Font font) { font_ = std::move(font); }
  const graphics::Color& textColor() const { return textColor_; }
  void setTextColor(graphics::Color color) { textColor_ = color; }
  graphics::TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(graphics::TextAlignment alignment) { alignment_ = alignment; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure) { secure_ = secure; }
  TextBorderStyle borderStyle() const { return border_; }
  void setBorderStyle(TextBorderStyle style);
  TextFieldViewMode clearButtonMode() const { return clearMode_; }
  void setClearButtonMode(TextFieldViewMode mode);
  bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFont_ = adjusts; }
  double minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(double size) { minimumFontSize_ = size; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType type) { returnKey_ = type; }
  const ViewPtr& leftView() const { return leftView_; }
  void setLeftView(ViewPtr view);
  void setLeftViewMode(TextFieldViewMode mode);
  // 0: none. Typing and pasting never make the text longer (cut at a character boundary).
  void setMaxLength(size_t utf16Units) { mutableEditor().setMaxLength(utf16Units); }
  // Cuts the text to at most `utf16Units` at a character boundary (a screen's length rule); sends no
  // event. Returns whether it cut.
  bool truncateText(size_t utf16Units);
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

  bool isEditing() const { return editing_; }
  // The font the text is drawn with now (smaller than font() when it shrank to fit).
  graphics::Font displayedFont() const;
  const std::shared_ptr<Button>& clearButton() const { return clearButton_; }

  // --- Geometry (overridable) --------------------------------------------------------------------
  virtual graphics::Rect textRectForBounds(const graphics::Rect& bounds) const;
  virtual graphics::Rect editingRectForBounds(const graphics::Rect& bounds) const { return textRectForBounds(bounds); }
  virtual graphics::Rect placeholderRectForBounds(const graphics::Rect& bounds) const {
    return textRectForBounds(bounds);
  }
  virtual graphics::Rect clearButtonRectForBounds(const graphics::Rect& bounds) const;
  virtual graphics::Rect leftViewRectForBounds(const graphics::Rect& bounds) const;

  // --- Text input ----------------------------------------------------------------------------------
  void pressReturn() override;
  graphics::Rect caretRect() const override;
  View& inputView() override { return *this; }

  void drawContent(graphics::Canvas& canvas) const override;
  // The text as shown (bullets for a secure field); the placeholder is not a displayed text.
  std::string displayedText() const override;
  void touchEnded(const Touch& touch) override;

 protected:
  void layoutSubviews() override;
  bool canBecomeFirstResponder() override;
  bool shouldChangeText(TextRange range, const std::string& text) override;
  std::string normalizedInput(std::string_view utf8) const override;
  bool allowsCopy() const override { return !secure_; }
  bool isEditableNow() const override { return isEnabled(); }
  void textDidChange() override;
  void selectionDidChange() override;
  void didBeginEditing() override;
  void didEndEditing() override;

 private:
  // What the text area shows now: the text (with pre-edit) in display form, and caret / selection /
  // pre-edit positions as byte indexes into it.
  struct Shown {
    std::string text;
    size_t caret = 0;
    size_t selectionStart = 0, selectionEnd = 0;
    size_t markedStart = 0, markedEnd = 0;
  };
  Shown shown() const;
  graphics::Rect currentTextRect() const;
  // How far the text is moved left so that the caret shows, and where the text starts.
  double textOriginX(const Shown& shown, const graphics::Font& font, const graphics::Rect& rect) const;
  bool showsMode(TextFieldViewMode mode) const;
  void clearTapped();
  void refreshAccessories();

  std::string placeholder_;
  graphics::Color placeholderColor_ = graphics::Color{0.7, 0.7, 0.72, 1};
  graphics::Font font_ = graphics::Font::systemFont(17);
  graphics::Color textColor_ = graphics::Color::black();
  graphics::TextAlignment alignment_ = graphics::TextAlignment::Left;
  bool secure_ = false;
  TextBorderStyle border_ = TextBorderStyle::None;
  TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
  TextFieldViewMode leftMode_ = TextFieldViewMode::Never;
  bool adjustsFont_ = false;
  double minimumFontSize_ = 0;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  ViewPtr leftView_;
  std::shared_ptr<Button> clearButton_;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
};

}  // namespace ui
