// The subject filter pop-up: eleven round badges, "全部" and the ten subjects, each with the number of
// the user's live sets it covers, with which the user narrows the home screen's set list to one subject.
//
// Counts are read from the store each time a cell is filled: "全部" counts the user's live sets, a subject
// the live sets whose courese_name is its name (sets waiting for their deletion to reach the server are
// not counted). A badge with a count shows it on the item's colour; a badge at 0 is grey with "0" and
// cannot be chosen. Choosing an item posts "Filter_Notification" with the item's name as its object (a
// std::string: "全部" or a subject name), turns its badge into the item's check image and closes the
// pop-up. Nothing of it is stored.
//
// Shown and closed with the parent's pop-up presenter. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

inline constexpr const char* kFilterNotification = "Filter_Notification";

// One item of the grid: the badge (a round button that takes no touches) and the caption below it.
class FiltercollectionViewCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "FiltercollectionViewCell";

  FiltercollectionViewCell();

  const std::shared_ptr<ui::Button>& headimage() const { return headimage_; }
  const std::shared_ptr<ui::Label>& label() const { return label_; }
  void prepareForReuse() override;

 protected:
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Button> headimage_;
  std::shared_ptr<ui::Label> label_;
};

class FilterPopView final : public ui::View,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegate {
 public:
  static constexpr int kItemCount = 11;
  // The items in their order: "全部", then the catalogue's subjects.
  static std::string_view itemName(int index);

  // A new pop-up of W − 20 by H/2 points (W and H the main screen's), a quarter of the screen from the
  // top and centred across it.
  static std::shared_ptr<FilterPopView> defaultPopupView();
  explicit FilterPopView(const graphics::Rect& frame);

  // The screen whose pop-up presenter shows the pop-up (held weakly).
  void setParentVC(const std::shared_ptr<ui::ViewController>& parent) { parentVC_ = parent; }
  const std::string& user_id() const { return user_id_; }
  const std::shared_ptr<ui::Label>& headView() const { return headView_; }
  const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
  // The check image names "filter0_checked" ... "filter10_checked", by item index.
  const std::array<std::string, kItemCount>& filterChcekedArray() const { return filterChcekedArray_; }

  // The number of the user's live sets the item covers.
  int64_t countOfItem(int index) const;

  int collectionView_numberOfItemsInSection(ui::CollectionView& view, int section) override;
  ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(ui::CollectionView& view,
                                                                  ui::IndexPath path) override;
  void collectionView_didSelectItemAtIndexPath(ui::CollectionView& view, ui::IndexPath path) override;

 private:
  void build();
  void close();

  std::weak_ptr<ui::ViewController> parentVC_;
  std::string user_id_;
  std::shared_ptr<ui::Label> headView_;
  std::shared_ptr<ui::CollectionView> collectionView_;
  std::array<std::string, kItemCount> filterChcekedArray_;
};
