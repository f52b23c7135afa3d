// A grid of items in sections on a vertically scrolling view, placed by a flow layout.
//
// The flow layout puts items of one size in rows: as many per row as fit the width less the section
// insets with at least the minimum spacing between them, the leftover width shared out evenly between
// the columns (a single column is centred); rows are the line spacing apart; sections follow each other
// with their insets. Rows are uniform, so the items in a span of the content are found by arithmetic, and
// only the visible items have cells, taken from and given back to the reuse pool of their identifier.
// Cells are made by the factory registered for their identifier. A touch that lifts on an item without
// dragging selects it and tells the delegate.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"

namespace ui {

class CollectionView;

class CollectionViewCell : public View {
 public:
  explicit CollectionViewCell(std::string reuseIdentifier = {});
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Where custom content goes: it fills the cell.
  const ViewPtr& contentView() const { return contentView_; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  virtual void prepareForReuse();

 protected:
  void layoutSubviews() override;

 private:
  friend class CollectionView;
  std::string reuseIdentifier_;
  ViewPtr contentView_;
  bool selected_ = false;
  bool highlighted_ = false;
};
using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

struct CollectionViewFlowLayout {
  graphics::Size itemSize{50, 50};
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  graphics::EdgeInsets sectionInset;
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
  virtual int collectionView_numberOfItemsInSection(CollectionView& view, int section) = 0;
  virtual CollectionViewCellPtr collectionView_cellForItemAtIndexPath(CollectionView& view, IndexPath path) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual void collectionView_didSelectItemAtIndexPath(CollectionView&, IndexPath) {}
};

class CollectionView : public ScrollView {
 public:
  CollectionView(const graphics::Rect& frame, CollectionViewFlowLayout layout);
  static std::shared_ptr<CollectionView> create(const graphics::Rect& frame, CollectionViewFlowLayout layout) {
    return std::make_shared<CollectionView>(frame, layout);
  }

  const CollectionViewFlowLayout& layout() const { return layout_; }
  void setLayout(CollectionViewFlowLayout layout);
  void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }

  void registerCellFactory(const std::string& identifier, std::function<CollectionViewCellPtr()> factory);
  // A pooled cell (after prepareForReuse), else a new one from the registered factory, else a plain cell
  // with that identifier (and a log line: the identifier was never registered).
  CollectionViewCellPtr dequeueReusableCellWithReuseIdentifier(const std::string& identifier, IndexPath path);
  void reloadData();

  int numberOfSections() const { return int(sections_.size()); }
  int numberOfItemsInSection(int section) const;
  // In content coordinates; empty for a path out of range.
  graphics::Rect frameForItemAtIndexPath(IndexPath path) const;
  std::optional<IndexPath> indexPathForItemAtPoint(graphics::Point point) const;
  CollectionViewCellPtr cellForItemAtIndexPath(IndexPath path) const;  // visible cells only
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::vector<CollectionViewCellPtr> visibleCells() const;
  std::optional<IndexPath> indexPathForSelectedItem() const { return selected_; }
  void selectItemAtIndexPath(std::optional<IndexPath> path);
  void deselectItemAtIndexPath(IndexPath path);

  void touchBegan(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  void touchCancelled(const Touch& touch) override;

 protected:
  void layoutSubviews() override;
  void contentOffsetDidChange() override;

 private:
  struct SectionLayout {
    double top = 0;   // the section's top, before its top inset
    int items = 0;
    int columns = 1;
    double spacing = 0;  // between columns
    double height = 0;   // insets included
  };
  void rebuildLayout();
  void tile();
  bool valid(IndexPath path) const;

  CollectionViewFlowLayout layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  bool allowsSelection_ = true;
  bool needsReload_ = true;
  double laidOutWidth_ = -1;
  std::vector<SectionLayout> sections_;
  std::map<IndexPath, CollectionViewCellPtr> visible_;
  std::map<std::string, std::vector<CollectionViewCellPtr>> pool_;
  std::map<std::string, std::function<CollectionViewCellPtr()>> factories_;
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> touched_;
};

}  // namespace ui
