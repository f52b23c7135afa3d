// A view that shows a text: plain (one font and colour) or attributed (runs with their own fonts and
// colours). The text is centred vertically in the bounds. Labels ignore touches by default.
#pragma once

#include <optional>
#include <string>

#include "platform/graphics/attributed_text.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/font.h"
#include "platform/graphics/text_measurer.h"
#include "platform/ui/view.h"

namespace ui {

class Label : public View {
 public:
  explicit Label(const graphics::Rect& frame = {});
  static std::shared_ptr<Label> create(const graphics::Rect& frame = {}) { return std::make_shared<Label>(frame); }

  const std::string& text() const { return text_; }
  // Replaces any attributed text.
  void setText(std::string text);
  const std::optional<graphics::AttributedText>& attributedText() const { return attributed_; }
  // The runs keep their own fonts and colours; text() becomes the plain text.
  void setAttributedText(graphics::AttributedText text);

  const graphics::Font& font() const { return font_; }
  void setFont(graphics::Font font) { font_ = std::move(font); }
  const graphics::Color& textColor() const { return textColor_; }
  void setTextColor(graphics::Color color) { textColor_ = color; }
  graphics::TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(graphics::TextAlignment alignment) { alignment_ = alignment; }
  // 0: as many lines as the bounds hold. Default 1.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines) { numberOfLines_ = lines < 0 ? 0 : lines; }
  // Default TruncateTail. With more than one line, a truncating mode wraps at words.
  graphics::LineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(graphics::LineBreakMode mode) { lineBreak_ = mode; }

  // Measured by the current text measurer: one line is as wide as it needs; more lines wrap within the
  // given width (when positive). Rounded up to whole points.
  graphics::Size sizeThatFits(graphics::Size size) const override;
  void drawContent(graphics::Canvas& canvas) const override;
  std::string displayedText() const override { return text_; }

 private:
  graphics::LineBreakMode effectiveLineBreak() const;

  std::string text_;
  std::optional<graphics::AttributedText> attributed_;
  graphics::Font font_ = graphics::Font::systemFont(17);
  graphics::Color textColor_ = graphics::Color::black();
  graphics::TextAlignment alignment_ = graphics::TextAlignment::Left;
  int numberOfLines_ = 1;
  graphics::LineBreakMode lineBreak_ = graphics::LineBreakMode::TruncateTail;
};

}  // namespace ui
