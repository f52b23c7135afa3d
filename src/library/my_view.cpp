/*
 * Builds a set's header from a full-size picture with a wrapping white title over it, and filters
 * hit testing so that the header's own parts never take a touch.
 */
#include "library/my_view.h"

MyView::MyView(const graphics::Rect& frame) : ui::View(frame) {
  setBackgroundColor(graphics::Color::clear());
  backImageView_ = ui::ImageView::create(graphics::Rect(0, 0, frame.width(), frame.height()));
  addSubview(backImageView_);
  titleLabel_ = ui::Label::create(graphics::Rect(50, 200, frame.width() - 60, 50));
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setLineBreakMode(graphics::LineBreakMode::WordWrap);
  titleLabel_->setTextAlignment(graphics::TextAlignment::Left);
  titleLabel_->setBackgroundColor(graphics::Color::clear());
  titleLabel_->setTextColor(graphics::Color::white());
  titleLabel_->setFont(graphics::Font::systemFont(18));
  addSubview(titleLabel_);
}

ui::ViewPtr MyView::hitTest(graphics::Point point) {
  ui::ViewPtr hit = ui::View::hitTest(point);
  // A null result makes hit testing go on to the views behind the header; a hit on any other
  // subview, such as a button added on top, is returned and keeps the touch.
  if (hit.get() == this || hit == backImageView_ || hit == titleLabel_) return nullptr;
  return hit;
}
