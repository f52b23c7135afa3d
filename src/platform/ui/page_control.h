// A row of dots, one per page, the current one highlighted. A tap on the right half of the control moves
// to the next page, on the left half to the previous one, and sends ValueChanged; setting the page in
// code sends nothing.
#pragma once

#include <memory>

#include "platform/graphics/canvas.h"
#include "platform/ui/control.h"

namespace ui {

class PageControl : public Control {
 public:
  static constexpr double kDotSize = 7;
  static constexpr double kDotSpacing = 9;

  explicit PageControl(const graphics::Rect& frame = {});
  static std::shared_ptr<PageControl> create(const graphics::Rect& frame = {}) {
    return std::make_shared<PageControl>(frame);
  }

  int numberOfPages() const { return pages_; }
  // Negative counts are 0; the current page is kept within the pages.
  void setNumberOfPages(int pages);
  int currentPage() const { return current_; }
  void setCurrentPage(int page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; }
  void setPageIndicatorTintColor(graphics::Color color) { dotColor_ = color; }
  void setCurrentPageIndicatorTintColor(graphics::Color color) { currentDotColor_ = color; }
  const graphics::Color& pageIndicatorTintColor() const { return dotColor_; }
  const graphics::Color& currentPageIndicatorTintColor() const { return currentDotColor_; }

  // The width the dots of `pages` pages take, by the dot height.
  static graphics::Size sizeForNumberOfPages(int pages);
  // Where the dot of a page is drawn, in the bounds.
  graphics::Rect dotRect(int page) const;

  graphics::Size sizeThatFits(graphics::Size size) const override;
  void drawContent(graphics::Canvas& canvas) const override;
  void touchEnded(const Touch& touch) override;

 private:
  int pages_ = 0;
  int current_ = 0;
  bool hidesForSinglePage_ = false;
  graphics::Color dotColor_ = graphics::Color::white().withAlpha(0.3);
  graphics::Color currentDotColor_ = graphics::Color::white();
};

}  // namespace ui
