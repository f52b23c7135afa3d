/*
 * Builds the intro pages: white background layers stacked under a paging scroll view, with the
 * controller as the scroll view's delegate. The pages, one per cover name, are built once and laid
 * side by side. Each scroll fades the current page's background layer, moves and fades the picture
 * on page 2, and updates a page control that is never shown. When a drag ends,
 * scrollViewWillBeginDecelerating reads that page control to decide whether to run the enter
 * block. viewDidLoad must run before any scroll, since it creates the page control.
 */
#include "account/qp_introduction_view_controller.h"

#include <cmath>

#include "common/screen_layout.h"
#include "platform/ui/gesture.h"

namespace {

using graphics::Rect;

// The moving picture's size and x for a screen width.
Rect movingPictureFrame(double ws, double y) {
  // The picture is laid out in 1/670ths of the square's width: with ws = 375, unit = 0.5, giving x
  // 83, width 172.5 and height 113.5 within the square.
  const double unit = (ws - 40) / 670;
  return Rect(unit * 166, y, unit * 345, unit * 227);
}

}  // namespace

QPIntroductionViewController::QPIntroductionViewController(std::vector<std::string> coverImageNames,
                                                           std::vector<std::string> backgroundImageNames)
    : coverImageNames_(std::move(coverImageNames)), backgroundImageNames_(std::move(backgroundImageNames)) {}

void QPIntroductionViewController::enter() {
  if (didSelectedEnter_) didSelectedEnter_();
}

bool QPIntroductionViewController::hasNext(const ui::PageControl& pageControl) {
  // With 3 pages, current page 1 gives 3 > 2, so true; on page 2 it is false.
  return pageControl.numberOfPages() > pageControl.currentPage() + 1;
}

bool QPIntroductionViewController::isLast(const ui::PageControl& pageControl) {
  return pageControl.numberOfPages() == pageControl.currentPage() + 1;
}

Rect QPIntroductionViewController::frameOfPageControl() const {
  const Rect b = const_cast<QPIntroductionViewController*>(this)->view()->bounds();
  // A 30-point strip along the bottom of the view.
  return Rect(0, b.height() - 30, b.width(), 30);
}

void QPIntroductionViewController::viewDidLoad() {
  const ui::ViewPtr& root = view();
  root->setBackgroundColor(graphics::Color::white());
  addBackgroundViews();

  pagingScrollView_ = ui::ScrollView::create(root->bounds());
  pagingScrollView_->setPagingEnabled(true);
  pagingScrollView_->setShowsHorizontalScrollIndicator(false);
  // The delegate shares ownership of the controller, so the controller must be owned by a
  // shared_ptr (as create makes it).
  pagingScrollView_->setDelegate(
      std::static_pointer_cast<ui::ScrollViewDelegate>(std::static_pointer_cast<QPIntroductionViewController>(
          shared_from_this())));
  root->addSubview(pagingScrollView_);

  // Tracks the current page for the entering rule only; never shown.
  pageControl_ = ui::PageControl::create(frameOfPageControl());
  pageControl_->setPageIndicatorTintColor(graphics::Color{0.5, 0.5, 0.5, 1});
  // Must follow the page control's creation, since reloadPages sets its page count.
  reloadPages();
}

void QPIntroductionViewController::addBackgroundViews() {
  const ui::ViewPtr& root = view();
  // The first name's layer on top: added last.
  backgroundViews_.clear();
  for (size_t i = 0; i < backgroundImageNames_.size(); ++i) {
    auto layer = ui::View::create(root->bounds());
    layer->setBackgroundColor(graphics::Color::white());
    backgroundViews_.push_back(layer);
  }
  for (auto it = backgroundViews_.rbegin(); it != backgroundViews_.rend(); ++it) root->addSubview(*it);
}

void QPIntroductionViewController::reloadPages() {
  pageControl_->setNumberOfPages(numberOfPagesInPagingScrollView());
  graphics::Size content = contentSizeOfScrollView();
  double x = 0;
  // Each page is moved right by the widths of the pages before it: with 375-wide pages, the pages
  // start at 0, 375, 750 and so on.
  for (const auto& page : scrollViewPages()) {
    Rect frame = page->frame();
    frame.origin.x += x;
    x += page->frame().width();
    page->setFrame(frame);
    pagingScrollView_->addSubview(page);
  }
  // A single page still has to be draggable to be entered.
  if (content.width == pagingScrollView_->bounds().width()) content.width += 1;
  pagingScrollView_->setContentSize(content);
}

graphics::Size QPIntroductionViewController::contentSizeOfScrollView() {
  const auto& pages = scrollViewPages();
  // No cover names give a zero size.
  if (pages.empty()) return {};
  const Rect first = pages.front()->frame();
  return {first.width() * double(pages.size()), first.height()};
}

const std::vector<ui::ViewPtr>& QPIntroductionViewController::scrollViewPages() {
  // Building once keeps the same views, and the single moving picture on page 2, on every call.
  if (!pagesBuilt_) {
    pagesBuilt_ = true;
    for (size_t i = 0; i < coverImageNames_.size(); ++i) scrollViewPages_.push_back(scrollViewPage(i));
  }
  return scrollViewPages_;
}

ui::ViewPtr QPIntroductionViewController::scrollViewPage(size_t index) {
  const Rect b = view()->bounds();
  const double w = b.width(), h = b.height(), ws = screenWidth();
  const std::string n = std::to_string(index + 1);
  // Every page starts with the view's frame; reloadPages then moves its x.
  auto page = ui::View::create(view()->frame());
  auto square = ui::ImageView::create(Rect(20, 100, w - 40, w - 40));
  square->setImageNamed(n + "_1");
  page->addSubview(square);
  auto caption = ui::ImageView::create(Rect((w - 188) / 2, h - 103, 188, 83));
  caption->setImageNamed(n + "_2");
  page->addSubview(caption);
  if (index == 1) {
    // It starts hidden, at y = ws + 60 (435 for ws = 375); scrollViewDidScroll moves it from
    // there.
    yidongimageView_ = ui::ImageView::create(movingPictureFrame(ws, ws + 60));
    yidongimageView_->setImageNamed("2_3");
    yidongimageView_->setAlpha(0);
    square->addSubview(yidongimageView_);
  }
  return page;
}

void QPIntroductionViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  const double o = scrollView.contentOffset().x;
  const double w = view()->bounds().width();
  const double ws = screenWidth();
  if (w > 0) {
    // p is the page whose layer is fading: alpha drops from 1 to 0 across that page. With w = 375
    // and o = 500, p = 1 and alpha = 1 − 125/375 ≈ 0.67. Negative offsets and pages past the last
    // layer are skipped.
    const double p = std::trunc(o / w);
    if (p >= 0 && p < double(backgroundViews_.size())) {
      backgroundViews_[size_t(p)]->setAlpha(1 - (o - p * w) / w);
    }
  }
  // The picture only moves while page 1 slides towards page 2. With ws = 375, alpha reaches 1 at o
  // = 355. There, y = 175·ws/335 ≈ 195.9, falling from about 327.2 at o = 20.
  if (yidongimageView_ && o >= 20 && o <= ws) {
    yidongimageView_->setAlpha(o / (ws - 20));
    const double y = (ws - 40) - o * (ws - 40 - 175 * ws / 335) / (ws - 20);
    yidongimageView_->setFrame(movingPictureFrame(ws, y));
  }
  const int pages = numberOfPagesInPagingScrollView();
  if (pages > 0) {
    const double pageWidth = scrollView.contentSize().width / pages;
    // The page changes only when the offset reaches the next page's start: o = 374 on 375-wide
    // pages still counts as page 0.
    if (pageWidth > 0) pageControl_->setCurrentPage(int(std::trunc(o / pageWidth)));
  }
}

void QPIntroductionViewController::scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) {
  const auto superview = scrollView.superview();
  // A negative x means the finger moved left, towards a next page. On the last page there is none,
  // and the enter block runs.
  const double dx = scrollView.panGestureRecognizer()->translationInView(superview.get()).x;
  if (dx < 0 && !hasNext(*pageControl_)) enter();
}
