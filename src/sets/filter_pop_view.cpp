/*
 * Shows a pop-up grid of course filters. Item 0 stands for all courses and the later items follow
 * the course catalogue. Each cell has a round badge with the number of the user's live sets and
 * the item's name below it. The pop-up acts as its own collection view data source and delegate,
 * so a shared_ptr must own it before build runs, as defaultPopupView ensures. Choosing an item
 * with a positive count posts the filter notification with the item's name, replaces the badge
 * with its checked image, and closes the pop-up through the parent or by removing it.
 */
#include "sets/filter_pop_view.h"

#include <cstdio>

#include "common/screen_layout.h"
#include "model/memo_set.h"
#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"
#include "platform/store/store.h"

namespace {

using graphics::Rect;

constexpr double kHeadHeight = 50;
constexpr double kItemHeight = 73;
constexpr double kBadgeSize = 40;

// The number a badge shows, or 0 when its title is no positive number.
long badgeNumber(const ui::Button& badge) {
  const std::string title = badge.title(ui::ControlStates::Normal);
  char* end = nullptr;
  // Leading blanks and a sign are accepted, but any trailing character gives 0: "12" gives 12,
  // while "3a" and "" give 0.
  const long value = std::strtol(title.c_str(), &end, 10);
  return end != title.c_str() && *end == '\0' ? value : 0;
}

}  // namespace

// --- The cell ------------------------------------------------------------------------------------

FiltercollectionViewCell::FiltercollectionViewCell() : ui::CollectionViewCell(kReuseIdentifier) {
  setBackgroundColor(std::nullopt);
  headimage_ = ui::Button::create(Rect(0, 5, kBadgeSize, kBadgeSize));
  headimage_->layer().cornerRadius = kBadgeSize / 2;
  headimage_->setClipsToBounds(true);
  // The badge takes no touches, so taps reach the cell's selection.
  headimage_->setUserInteractionEnabled(false);
  headimage_->setTitleColor(graphics::Color::white());
  contentView()->addSubview(headimage_);
  // The label has zero width until layoutSubviews sizes it to the cell.
  label_ = ui::Label::create(Rect(0, 52, 0, 20));
  label_->setTextAlignment(graphics::TextAlignment::Center);
  label_->setFont(graphics::Font::systemFont(12));
  label_->setTextColor(palette::kNameGrey);
  contentView()->addSubview(label_);
}

void FiltercollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const double c = bounds().width();
  // This centres the badge; a cell 67 wide puts it at x 13.5.
  headimage_->setFrame(Rect((c - kBadgeSize) / 2, 5, kBadgeSize, kBadgeSize));
  label_->setFrame(Rect(0, 52, c, 20));
}

void FiltercollectionViewCell::prepareForReuse() {
  ui::CollectionViewCell::prepareForReuse();
  // These are cleared so that a reused cell shows no old count or checked image.
  headimage_->setImage(nullptr);
  headimage_->setTitle("");
  label_->setText("");
}

// --- The pop-up ----------------------------------------------------------------------------------

std::string_view FilterPopView::itemName(int index) {
  // Index 0 or below means all courses, and index 1 maps to the catalogue's first entry; at()
  // throws past the end.
  if (index <= 0) return kAllCoursesName;
  return kCourseCatalogue.at(size_t(index - 1)).name;
}

std::shared_ptr<FilterPopView> FilterPopView::defaultPopupView() {
  const double W = screenWidth();
  const double H = screenHeight();
  // For a 375 × 667 screen this gives (10, 166.75, 355, 333.5).
  auto popup = std::make_shared<FilterPopView>(Rect(10, H / 4, W - 20, H / 2));
  // build calls shared_from_this(), so it can only run after make_shared.
  popup->build();
  return popup;
}

FilterPopView::FilterPopView(const Rect& frame)
    : ui::View(frame), user_id_(UserManager::sharedInstance().getUser_id().value_or("")) {
  for (int i = 0; i < kItemCount; ++i) {
    char name[32];
    // The names run "filter0_checked", "filter1_checked" and so on, one per item.
    std::snprintf(name, sizeof name, "filter%d_checked", i);
    filterChcekedArray_[size_t(i)] = name;
  }
}

void FilterPopView::build() {
  const double w = bounds().width();
  const double h = bounds().height();
  setBackgroundColor(graphics::Color::white());

  headView_ = ui::Label::create(Rect(10, 0, w - 10, kHeadHeight));
  headView_->setTextAlignment(graphics::TextAlignment::Left);
  headView_->setText("查看各科知识集");
  addSubview(headView_);

  ui::CollectionViewFlowLayout layout;
  // Example: w 355 gives 335 / 5 = 67.
  layout.itemSize = {double(float(w - 20) / 5), kItemHeight};  // five across, in single precision
  layout.minimumInteritemSpacing = 0;
  layout.sectionInset = graphics::EdgeInsets{10, 10, 10, 10};
  // The grid starts under the head and ends 20 points above the pop-up's bottom.
  collectionView_ = ui::CollectionView::create(Rect(0, kHeadHeight, w, h - 70), layout);
  collectionView_->setBackgroundColor(std::nullopt);
  collectionView_->registerCellFactory(FiltercollectionViewCell::kReuseIdentifier,
                                       [] { return std::make_shared<FiltercollectionViewCell>(); });
  auto self = std::static_pointer_cast<FilterPopView>(shared_from_this());
  collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
  collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
  addSubview(collectionView_);
}

int64_t FilterPopView::countOfItem(int index) const {
  store::Context& context = store::mainContext();
  // Item 0 counts all of the user's live sets; the other items match on courese_name.
  if (index == 0) return context.count<MemoSet>("user_id == %@ AND isdelete == %@", {user_id_, false});
  return context.count<MemoSet>("user_id == %@ AND courese_name == %@ AND isdelete == %@",
                                {user_id_, itemName(index), false});
}

int FilterPopView::collectionView_numberOfItemsInSection(ui::CollectionView&, int) { return kItemCount; }

ui::CollectionViewCellPtr FilterPopView::collectionView_cellForItemAtIndexPath(ui::CollectionView& view,
                                                                               ui::IndexPath path) {
  auto cell = std::static_pointer_cast<FiltercollectionViewCell>(
      view.dequeueReusableCellWithReuseIdentifier(FiltercollectionViewCell::kReuseIdentifier, path));
  const std::string_view name = itemName(path.row);
  cell->label()->setText(std::string(name));
  const int64_t count = countOfItem(path.row);
  const auto& badge = cell->headimage();
  badge->setImage(nullptr);
  // An item with no sets gets a grey badge.
  badge->setBackgroundColor(count > 0 ? UIColorUtil::colorwithCourseName(name) : palette::kHeaderGrey);
  // The count is written as the title, which didSelect reads back.
  badge->setTitle(std::to_string(count));
  return cell;
}

void FilterPopView::collectionView_didSelectItemAtIndexPath(ui::CollectionView& view, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<FiltercollectionViewCell>(view.cellForItemAtIndexPath(path));
  // A visible cell's badge title is trusted; with no cell, the store is counted instead.
  const bool choosable = cell ? badgeNumber(*cell->headimage()) > 0 : countOfItem(path.row) > 0;
  if (!choosable) {
    // An empty item is deselected and the pop-up stays open.
    view.deselectItemAtIndexPath(path);
    return;
  }
  foundation::NotificationCenter::defaultCenter().post(kFilterNotification, std::string(itemName(path.row)));
  if (cell) {
    cell->headimage()->setBackgroundColor(std::nullopt);
    cell->headimage()->setImage(graphics::bundleImage(filterChcekedArray_[size_t(path.row)]));
  }
  close();
}

void FilterPopView::close() {
  // The parent is held weakly; when it is gone, the pop-up removes itself.
  if (auto parent = parentVC_.lock()) {
    parent->dismissPopupView();
  } else {
    removeFromSuperview();
  }
}
