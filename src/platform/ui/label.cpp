/*
 * Measures and draws a label's text, using the attributed runs when they are set and the plain
 * string with the label's font and colour otherwise. The setters keep text_ and attributed_ in
 * step, and measuring and drawing both take their line-break mode from effectiveLineBreak.
 */
#include "platform/ui/label.h"

#include <cmath>
#include <limits>

namespace ui {

using graphics::LineBreakMode;

Label::Label(const graphics::Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
  text_ = std::move(text);
  // Measuring and drawing use attributed_ whenever it is set, so keeping old runs here would go on
  // showing the previous text.
  attributed_.reset();
}

void Label::setAttributedText(graphics::AttributedText text) {
  text_ = text.plainText();
  attributed_ = std::move(text);
}

LineBreakMode Label::effectiveLineBreak() const {
  const bool truncating = lineBreak_ == LineBreakMode::TruncateHead || lineBreak_ == LineBreakMode::TruncateTail ||
                          lineBreak_ == LineBreakMode::TruncateMiddle || lineBreak_ == LineBreakMode::Clip;
  // With numberOfLines 0 or 3, TruncateTail or Clip becomes WordWrap; with numberOfLines 1 the
  // mode is kept as set.
  return numberOfLines_ != 1 && truncating ? LineBreakMode::WordWrap : lineBreak_;
}

graphics::Size Label::sizeThatFits(graphics::Size size) const {
  const double unlimited = std::numeric_limits<double>::infinity();
  graphics::TextLayout layout;
  // A single line, or a width of 0 or less, is measured with unlimited width, so the result is as
  // wide as the whole text; the height is never bounded.
  layout.maxSize = {numberOfLines_ == 1 || size.width <= 0 ? unlimited : size.width, unlimited};
  layout.numberOfLines = numberOfLines_;
  layout.lineBreak = effectiveLineBreak();
  const auto measurer = graphics::currentTextMeasurer();
  const graphics::TextMetrics metrics =
      attributed_ ? measurer->measure(*attributed_, layout) : measurer->measure(text_, font_, layout);
  // Rounded up to whole points, so 52.3 by 20.1 becomes 53 by 21.
  return {std::ceil(metrics.size.width), std::ceil(metrics.size.height)};
}

void Label::drawContent(graphics::Canvas& canvas) const {
  // This test is on the plain text, which setAttributedText also fills.
  if (text_.empty()) return;
  graphics::TextStyle style;
  style.font = font_;
  style.color = textColor_;
  style.alignment = alignment_;
  style.verticalAlignment = graphics::VerticalAlignment::Center;
  style.numberOfLines = numberOfLines_;
  style.lineBreak = effectiveLineBreak();
  if (attributed_) {
    canvas.drawText(*attributed_, bounds(), style);
  } else {
    canvas.drawText(text_, bounds(), style);
  }
}

}  // namespace ui
