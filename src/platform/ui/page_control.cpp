/*
 * Keeps a page count and a current page that is always clamped to the valid pages, draws the dots
 * as a row centred in the bounds, and turns a tap into a step of one page.
 */
#include "platform/ui/page_control.h"

#include <algorithm>

#include "platform/ui/gesture.h"

namespace ui {

using graphics::Rect;
using graphics::Size;

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages) {
  pages_ = std::max(0, pages);
  // Shrinking the count pulls the current page in: with current 4 and 3 pages it becomes 2, and
  // with 0 pages it becomes 0.
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
}

void PageControl::setCurrentPage(int page) { current_ = std::clamp(page, 0, std::max(0, pages_ - 1)); }

Size PageControl::sizeForNumberOfPages(int pages) {
  pages = std::max(0, pages);
  // Three pages take 3 × 7 + 2 × 9 = 39 points by 7.
  return Size{pages > 0 ? pages * kDotSize + (pages - 1) * kDotSpacing : 0, kDotSize};
}

Size PageControl::sizeThatFits(Size) const {
  const Size dots = sizeForNumberOfPages(pages_);
  // The height is always 37, whatever size is offered.
  return Size{dots.width, 37};
}

Rect PageControl::dotRect(int page) const {
  const Size dots = sizeForNumberOfPages(pages_);
  const Rect b = bounds();
  // For 3 pages in bounds 100 wide, the row starts at 50 − 19.5 = 30.5, and dot 1 starts at 46.5.
  return Rect(b.midX() - dots.width / 2 + page * (kDotSize + kDotSpacing), b.midY() - kDotSize / 2, kDotSize, kDotSize);
}

void PageControl::drawContent(graphics::Canvas& canvas) const {
  if (pages_ == 0 || (hidesForSinglePage_ && pages_ == 1)) return;
  for (int page = 0; page < pages_; ++page) {
    canvas.fillRoundedRect(dotRect(page), kDotSize / 2, page == current_ ? currentDotColor_ : dotColor_);
  }
}

void PageControl::touchEnded(const Touch& touch) {
  const graphics::Point at = touch.locationIn(this);
  const bool inside = pointInside(at);
  // Holds a strong reference while the base handler runs, so the control stays alive until this
  // method returns.
  const ViewPtr keep = shared_from_this();
  Control::touchEnded(touch);
  if (!inside || !isEnabled() || pages_ == 0) return;
  // At the first or last page, a tap toward the edge clamps back to the same page, so no event is
  // sent.
  const int page = std::clamp(current_ + (at.x >= bounds().midX() ? 1 : -1), 0, pages_ - 1);
  if (page == current_) return;
  current_ = page;
  sendActions(ControlEvent::ValueChanged);
}

}  // namespace ui
