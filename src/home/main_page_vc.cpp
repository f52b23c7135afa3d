/*
 * Runs the home screen: a top bar with the search entry and a menu button, two tabs over a
 * horizontally paged scroll view that holds the note-set page (MemoView) and the knowledge page, a
 * floating add button, and a drop-down menu. Tab taps and finished swipes both end in showPage,
 * which records currentPage_ and moves the indicator, the pages and the page-0-only controls
 * together. The knowledge page is rebuilt when it is entered and cleared when it is left. The
 * search, the new-note editor and a set's detail screen come from HomeScreens factories, while
 * settings, feedback and random review are built here directly. A subject filter notification and
 * the return to the foreground both reload the note sets.
 */
#include "home/main_page_vc.h"

#include <any>
#include <cmath>
#include <string>

#include "common/screen_layout.h"
#include "home/contractus_vc.h"
#include "home/home_screens.h"
#include "home/setting_vc.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/application_notifications.h"
#include "platform/graphics/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"
#include "review/review_vc.h"

namespace {

using graphics::Rect;

constexpr const char* kTabTitle = "#828282";
constexpr const char* kIndicator = "#909090";
constexpr double kTopHeight = 64;
constexpr double kTabHeight = 50;
// Pages start below the 64-point top bar and the 50-point tab strip, at y 114.
constexpr double kPagesTop = kTopHeight + kTabHeight;
constexpr double kSwitchDuration = 0.3;
constexpr double kMenuFade = 0.3;
// Given to ReviewVC as its review type when the head view asks for a random review.
constexpr int kRandomReview = 4;

graphics::Color hex(const char* text) { return UIColorUtil::colorWithHexString(text); }

// The subject a "Filter_Notification" carries: a text (std::string or a C string); none otherwise.
std::optional<std::string> courseOf(const std::any& object) {
  // Both std::string and const char* payloads are accepted. An empty C string or any other type
  // carries no subject, and the notification is ignored; an empty std::string still passes.
  if (const auto* text = std::any_cast<std::string>(&object)) return *text;
  if (const auto* text = std::any_cast<const char*>(&object); text && *text) return std::string(*text);
  return std::nullopt;
}

std::shared_ptr<ui::Button> tabButton(const Rect& frame, const std::string& title) {
  auto tab = ui::Button::create(frame);
  tab->setBackgroundColor(palette::kBarGrey);
  tab->setTitle(title);
  tab->setTitleColor(hex(kTabTitle));
  // A selected tab shows its title in the palette's bar title grey, an unselected one in
  // kTabTitle.
  tab->setTitleColor(palette::kBarTitleGrey, ui::ControlStates::Selected);
  return tab;
}

std::shared_ptr<ui::Button> menuItem(const Rect& frame, const std::string& image) {
  auto item = ui::Button::create(frame);
  item->setImage(graphics::bundleImage(image));
  // While highlighted, the item shows the bundle image named with the "_pressed" suffix, so
  // "contactus" uses "contactus_pressed".
  item->setImage(graphics::bundleImage(image + "_pressed"), ui::ControlStates::Highlighted);
  return item;
}

}  // namespace

std::shared_ptr<MainPageVC> MainPageVC::self() { return std::static_pointer_cast<MainPageVC>(shared_from_this()); }

// ---- Life cycle ------------------------------------------------------------------------------------

void MainPageVC::viewDidLoad() {
  auto& center = foundation::NotificationCenter::defaultCenter();
  std::weak_ptr<MainPageVC> weak = self();
  // Both observers hold the screen weakly, and their tokens are kept in observers_.
  observers_.push_back(center.addObserver(kFilterNotification, [weak](const foundation::Notification& n) {
    auto screen = weak.lock();
    auto course = courseOf(n.object);
    if (screen && course) screen->filterAction(*course);
  }));
  observers_.push_back(center.addObserver(foundation::kApplicationWillEnterForegroundNotification,
                                          [weak](const foundation::Notification&) {
                                            if (auto screen = weak.lock()) screen->appHasGoneInForeground();
                                          }));
  // initUI runs after the observers are added; it reads self(), so the screen must already be
  // owned by a shared pointer.
  initUI();
}

void MainPageVC::viewWillAppear(bool) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  // The note sets are reloaded each time the screen appears, so coming back from a pushed or
  // presented screen shows current data; on first appearance this follows the load done in
  // buildPages.
  memoView_->loadData();
}

void MainPageVC::viewWillDisappear(bool) {
  // The bar is shown again for pushed screens, since this screen hides it while it is on top.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
}

// ---- Building the screen ---------------------------------------------------------------------------

void MainPageVC::initUI() {
  view()->setBackgroundColor(palette::kPageGrey);
  buildTopBar();
  buildPages();
  buildTabs();
  // The add button and the menu overlay are added after the pages, so the overlay covers
  // everything once it is shown.
  view()->addSubview(bottomView_);
  const double w = screenWidth();
  const double h = screenHeight();
  // A 70-point button placed 17 points in from the right and bottom edges.
  rippleBtn_ = ui::RippleButton::create(Rect(w - 87, h - 87, 70, 70));
  rippleBtn_->setImage(graphics::bundleImage("addBtn"));
  rippleBtn_->setRippleEnabled(true);
  rippleBtn_->setRippleColor(graphics::Color{1, 0, 0, 0.5});
  rippleBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { addBtnAction(); });
  view()->addSubview(rippleBtn_);
  buildMenu();
}

void MainPageVC::buildTopBar() {
  const double w = screenWidth();
  auto bar = ui::View::create(Rect(0, 0, w, kTopHeight));
  bar->setBackgroundColor(palette::kBarGrey);
  bar->addSubview(ui::ImageView::create(Rect(15, 30, 25, 25), graphics::bundleImage("logoiv")));

  // (w - 218) / 2 centers the 218-point search image; at width 375 its x is 78.5.
  searchImageView_ = ui::ImageView::create(Rect((w - 218) / 2, 28, 218, 28), graphics::bundleImage("search_6"));
  searchImageView_->setUserInteractionEnabled(true);
  searchImageView_->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { searchImageViewTap(); }));
  bar->addSubview(searchImageView_);

  moreButton_ = ui::Button::create(Rect(w - 45, 32, 22, 22));
  moreButton_->setImage(graphics::bundleImage("more"));
  moreButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { showTopView(); });
  bar->addSubview(moreButton_);
  view()->addSubview(bar);
}

void MainPageVC::buildPages() {
  const double w = screenWidth();
  const double pageHeight = screenHeight() - kPagesTop;
  auto screen = self();

  memoView_ = MemoView::create(Rect(0, 0, w, pageHeight));
  memoView_->setBackgroundColor(palette::kBarGrey);
  memoView_->setParentVC(screen);
  memoView_->loadData();
  std::weak_ptr<MainPageVC> weak = screen;
  memoView_->setCellSelectedBlock([weak](std::shared_ptr<MemoSet> set) {
    if (auto s = weak.lock()) s->onHomeSetSelected(set);
  });
  memoView_->setHeadViewBlock([weak] {
    if (auto s = weak.lock()) s->onHomeRandomReview();
  });

  // The knowledge page sits one page width to the right, at x = w, so a content offset of w shows
  // it.
  knowledgeView_ = KnowledgeView::create(Rect(w, 1, w, pageHeight));
  knowledgeView_->setParentController(screen);

  bottomView_ = ui::ScrollView::create(Rect(0, kPagesTop, w, pageHeight));
  // The content is two pages wide and as tall as the frame, so only horizontal paging scrolls.
  bottomView_->setContentSize(graphics::Size{2 * w, pageHeight});
  bottomView_->setPagingEnabled(true);
  bottomView_->setBounces(false);
  bottomView_->setShowsHorizontalScrollIndicator(false);
  bottomView_->setShowsVerticalScrollIndicator(false);
  // The screen is the scroll delegate; scrollViewDidEndDecelerating turns a finished swipe into a
  // tab change.
  bottomView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(screen));
  bottomView_->addSubview(memoView_);
  bottomView_->addSubview(knowledgeView_);
}

void MainPageVC::buildTabs() {
  const double w = screenWidth();
  auto strip = ui::View::create(Rect(0, kTopHeight, w, kTabHeight));
  btnLeft_ = tabButton(Rect(0, 0, w / 2, kTabHeight), "便签复习");
  btnLeft_->setSelected(true);
  btnLeft_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { leftBtnAction(); });
  strip->addSubview(btnLeft_);
  btnRight_ = tabButton(Rect(w / 2, 0, w / 2, kTabHeight), "知识库");
  btnRight_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { rightBtnAction(); });
  strip->addSubview(btnRight_);
  // A 2.5-point indicator at the strip's bottom (47.5 + 2.5 = 50), half the width wide, under the
  // selected tab.
  slidLabel_ = ui::View::create(Rect(0, 47.5, w / 2, 2.5));
  slidLabel_->setBackgroundColor(hex(kIndicator));
  strip->addSubview(slidLabel_);
  view()->addSubview(strip);
}

void MainPageVC::buildMenu() {
  const double w = screenWidth();
  // A clear overlay the size of the view, hidden until the more button shows it; a tap on it
  // closes the menu.
  topView2_ = ui::View::create(view()->bounds());
  topView2_->setBackgroundColor(graphics::Color::clear());
  topView2_->setHidden(true);
  topView2_->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { hideTopView(); }));

  // The items stack at x w - 175: settings from y 66 to 113, a half-point separator at 113, and
  // feedback from 113.5 to 160.5.
  settingItem_ = menuItem(Rect(w - 175, 66, 165, 47), "accountsetting");
  settingItem_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { setEditingAction(); });
  topView2_->addSubview(settingItem_);
  auto separator = ui::View::create(Rect(w - 175, 113, 165, 0.5));
  separator->setBackgroundColor(graphics::Color::lightGray());
  topView2_->addSubview(separator);
  feedbackItem_ = menuItem(Rect(w - 175, 113.5, 165, 47), "contactus");
  // The handler deleteSetAction pushes the feedback screen, ContractusVC.
  feedbackItem_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { deleteSetAction(); });
  feedbackItem_->layer().shadowColor = graphics::Color::black();
  feedbackItem_->layer().shadowOpacity = 0.3;
  feedbackItem_->layer().shadowOffset = graphics::Size{4, 4};
  feedbackItem_->layer().shadowRadius = 4;
  topView2_->addSubview(feedbackItem_);
  view()->addSubview(topView2_);
}

// ---- Menu ------------------------------------------------------------------------------------------

void MainPageVC::showTopView() {
  // The overlay is unhidden first so that its fade-in can be seen.
  topView2_->setHidden(false);
  ui::animate(kMenuFade, [menu = topView2_] { menu->setAlpha(1); });
}

void MainPageVC::hideTopView() {
  // The overlay is hidden again only after the fade-out completes, so it keeps taking taps until
  // then.
  ui::animate(kMenuFade, [menu = topView2_] { menu->setAlpha(0); }, [menu = topView2_](bool) { menu->setHidden(true); });
}

// ---- Hand-offs -------------------------------------------------------------------------------------

void MainPageVC::push(std::shared_ptr<ui::ViewController> controller) {
  auto nav = navigationController();
  // A null controller, such as one an empty result gives, or a missing navigation controller does
  // nothing.
  if (nav && controller) nav->pushViewController(std::move(controller), true);
}

void MainPageVC::searchImageViewTap() {
  if (const auto& make = HomeScreens::current().search) {
    if (auto search = make()) present(search, false);
  }
}

void MainPageVC::addBtnAction() {
  if (const auto& make = HomeScreens::current().newNote) {
    // The editor is wrapped in a navigation controller of its own before it is presented without
    // animation.
    if (auto editor = make()) present(ui::NavigationController::create(editor), false);
  }
}

void MainPageVC::setEditingAction() {
  hideTopView();
  // The menu fades out while the settings screen is pushed.
  push(SettingVC::create());
}

void MainPageVC::deleteSetAction() {
  hideTopView();
  push(ContractusVC::create());
}

void MainPageVC::onHomeSetSelected(const std::shared_ptr<MemoSet>& set) {
  // When the setDetail factory is empty, a set tap does nothing.
  if (const auto& make = HomeScreens::current().setDetail) push(make(set));
}

void MainPageVC::onHomeRandomReview() {
  auto review = ReviewVC::create();
  review->setReviewType(kRandomReview);
  push(review);
}

// The chosen name from the filter pop-up is passed on as it is, including "全部".
void MainPageVC::filterAction(const std::string& course) { memoView_->loadDataByCourse(course); }

void MainPageVC::appHasGoneInForeground() { memoView_->loadData(); }

// ---- Pages -----------------------------------------------------------------------------------------

void MainPageVC::leftBtnAction() {
  // The knowledge tiles are cleared even when page 0 is already shown.
  knowledgeView_->clearView();
  if (currentPage_ == 0) return;
  showPage(0);
}

void MainPageVC::rightBtnAction() {
  // Returning early when page 1 is already shown keeps a repeated tap or swipe from rebuilding the
  // tiles and replaying their animation.
  if (currentPage_ == 1) return;
  knowledgeView_->refreshView();
  showPage(1);
}

// Selects the tab of `page` and moves the indicator, the pages, the search entry and the add button
// there in one animation. The search entry and the add button belong to page 0 only.
void MainPageVC::showPage(int page) {
  currentPage_ = page;
  const bool first = page == 0;
  const double w = screenWidth();
  btnLeft_->setSelected(first);
  btnRight_->setSelected(!first);
  ui::animate(kSwitchDuration, [&] {
    searchImageView_->setAlpha(first ? 1 : 0);
    rippleBtn_->setHidden(!first);
    slidLabel_->setFrame(Rect(first ? 0 : w / 2, 47.5, w / 2, 2.5));
    // The indicator moves to x 0 or w/2 and the pages to offset 0 or w, so both match the selected
    // tab.
    bottomView_->setContentOffset(graphics::Point{first ? 0 : w, 0});
  });
  searchImageView_->setHidden(!first);
}

void MainPageVC::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  const double w = scrollView.bounds().size.width;
  const double x = scrollView.contentOffset().x;
  // Rounds the offset to the nearest page. At w 375: x 375 gives floor(0.5) + 1 = 1; x 0 gives
  // floor(-0.5) + 1 = 0; x 150 gives floor(-0.1) + 1 = 0.
  const int page = static_cast<int>(std::floor((x - w / 2) / w)) + 1;
  // The tab actions ignore a page that is already current, except that page 0 clears the knowledge
  // tiles again.
  if (page == 1) {
    rightBtnAction();
  } else if (page == 0) {
    leftBtnAction();
  }
}
