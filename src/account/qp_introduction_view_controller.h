// The intro pages: swipeable pages of pictures shown at the first launch and from the settings' usage
// guide. A leftward swipe on the last page runs the enter block their creator gave.
//
// One page per cover name, one white background layer per background name; only the counts of the
// names are used: page n shows the pictures "<n>_1" (a square) and "<n>_2" (a caption), and page 2 a
// moving picture "2_3" that rises and fades in while page 1 is swiped towards it.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/page_control.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

class QPIntroductionViewController : public ui::ViewController, public ui::ScrollViewDelegate {
 public:
  QPIntroductionViewController(std::vector<std::string> coverImageNames, std::vector<std::string> backgroundImageNames);
  static std::shared_ptr<QPIntroductionViewController> initWithCoverImageNames_backgroundImageNames(
      std::vector<std::string> coverImageNames, std::vector<std::string> backgroundImageNames) {
    return std::make_shared<QPIntroductionViewController>(std::move(coverImageNames), std::move(backgroundImageNames));
  }

  void setDidSelectedEnter(std::function<void()> block) { didSelectedEnter_ = std::move(block); }
  // Runs the enter block (nothing without one).
  void enter();

  const std::vector<std::string>& coverImageNames() const { return coverImageNames_; }
  const std::vector<std::string>& backgroundImageNames() const { return backgroundImageNames_; }
  const std::vector<ui::ViewPtr>& backgroundViews() const { return backgroundViews_; }
  const std::shared_ptr<ui::ScrollView>& pagingScrollView() const { return pagingScrollView_; }
  // The page views, built once on first use.
  const std::vector<ui::ViewPtr>& scrollViewPages();
  const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
  const std::shared_ptr<ui::ImageView>& yidongimageView() const { return yidongimageView_; }

  int numberOfPagesInPagingScrollView() const { return int(coverImageNames_.size()); }
  static bool hasNext(const ui::PageControl& pageControl);
  static bool isLast(const ui::PageControl& pageControl);
  graphics::Rect frameOfPageControl() const;

  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;

 protected:
  void viewDidLoad() override;

 private:
  void addBackgroundViews();
  void reloadPages();
  ui::ViewPtr scrollViewPage(size_t index);
  graphics::Size contentSizeOfScrollView();

  std::vector<std::string> coverImageNames_;
  std::vector<std::string> backgroundImageNames_;
  std::vector<ui::ViewPtr> backgroundViews_;
  std::shared_ptr<ui::ScrollView> pagingScrollView_;
  std::vector<ui::ViewPtr> scrollViewPages_;
  bool pagesBuilt_ = false;
  std::shared_ptr<ui::PageControl> pageControl_;
  std::shared_ptr<ui::ImageView> yidongimageView_;
  std::function<void()> didSelectedEnter_;
};
