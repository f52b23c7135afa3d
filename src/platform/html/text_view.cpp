#include "platform/html/text_view.h"

namespace html {

using graphics::Rect;

AttributedTextView::AttributedTextView(const Rect& frame) : ui::View(frame) {}

void AttributedTextView::setAttributedString(std::shared_ptr<const AttributedString> text) {
  text_ = std::move(text);
  layout_.reset();
  viewsPlaced_ = false;
  setNeedsLayout();
}

void AttributedTextView::setEdgeInsets(const graphics::EdgeInsets& insets) {
  insets_ = insets;
  layout_.reset();
  viewsPlaced_ = false;
  setNeedsLayout();
}

void AttributedTextView::setDelegate(std::weak_ptr<AttributedTextViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  viewsPlaced_ = false;  // the new delegate places its own views
  setNeedsLayout();
}

const Layout* AttributedTextView::layout() const {
  if (!text_) return nullptr;
  const double width = textWidth(bounds().width());
  if (!layout_ || layout_->width() != width || &layout_->text() != text_.get()) {
    layout_ = std::make_unique<Layout>(text_, width);
    viewsPlaced_ = false;
  }
  return layout_.get();
}

graphics::Size AttributedTextView::sizeThatFits(graphics::Size size) const {
  const double width = size.width > 0 ? size.width : bounds().width();
  if (!text_) return graphics::Size{width, insets_.top + insets_.bottom};
  const double height = layout_ && layout_->width() == textWidth(width) && &layout_->text() == text_.get()
                            ? layout_->size().height
                            : html::sizeThatFits(text_, textWidth(width)).height;
  return graphics::Size{width, height + insets_.top + insets_.bottom};
}

void AttributedTextView::layoutSubviews() {
  layout();
  if (!viewsPlaced_) placeViews();
}

void AttributedTextView::placeViews() {
  for (const ui::ViewPtr& view : placed_) view->removeFromSuperview();
  placed_.clear();
  viewedAttachments_.clear();
  hasLinkViews_ = false;
  const Layout* current = layout();
  viewsPlaced_ = true;
  const auto delegate = delegate_.lock();
  if (!current || !delegate) return;
  auto shifted = [&](const Rect& frame) { return Rect(frame.x() + insets_.left, frame.y() + insets_.top, frame.width(), frame.height()); };
  if (delegate->viewForAttachment) {
    viewedAttachments_.assign(text_->attachments.size(), false);
    for (const Layout::AttachmentPlacement& placed : current->attachments()) {
      ui::ViewPtr view = delegate->viewForAttachment(*this, text_->attachments[size_t(placed.attachment)], shifted(placed.frame));
      if (!view) continue;
      viewedAttachments_[size_t(placed.attachment)] = true;
      placed_.push_back(view);
      addSubview(view);
    }
  }
  if (delegate->viewForLink) {
    const auto& runs = current->linkRuns();
    for (size_t i = 0; i < runs.size(); ++i) {
      ui::ViewPtr view = delegate->viewForLink(*this, text_->links[size_t(runs[i].link)], i, shifted(runs[i].frame));
      if (!view) continue;
      hasLinkViews_ = true;
      placed_.push_back(view);
      addSubview(view);
    }
  }
}

void AttributedTextView::drawContent(graphics::Canvas& canvas) const {
  const Layout* current = layout();
  if (!current) return;
  auto* self = const_cast<AttributedTextView*>(this);
  const auto delegate = delegate_.lock();
  Layout::DrawOptions options;
  if (delegate && delegate->shouldDrawBackgroundForTextBlock) {
    options.shouldDrawBackground = [&](graphics::Canvas& c, const TextBlock& block, const Rect& frame) {
      return delegate->shouldDrawBackgroundForTextBlock(*self, c, block, frame);
    };
  }
  if (delegate && delegate->viewForAttachment && viewsPlaced_) {
    // An attachment with a placed view is drawn by that view.
    options.drawsAttachment = [&](int attachment) {
      return size_t(attachment) >= viewedAttachments_.size() || !viewedAttachments_[size_t(attachment)];
    };
  }
  options.hidesLinkText = viewsPlaced_ && hasLinkViews_;
  current->draw(canvas, graphics::Point{insets_.left, insets_.top}, options);
}

std::string AttributedTextView::displayedText() const { return text_ ? text_->plainText() : std::string(); }

}  // namespace html
