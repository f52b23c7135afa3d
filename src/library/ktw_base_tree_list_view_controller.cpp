/*
 * Builds the expandable tag list. viewDidLoad creates the table once and makes the controller its
 * data source and delegate. sectionTag and rowTag map sections and rows onto the current tag's
 * children and grandchildren. Each section header carries a button tagged with its section number
 * whose tap reaches tapAction, which either pushes the entries screen for a childless tag or
 * toggles the section in treeOpenArray_ and inserts or deletes its rows to match; row counts read
 * isOpen, so the array changes before the table is told.
 */
#include "library/ktw_base_tree_list_view_controller.h"

#include <algorithm>

#include "common/screen_layout.h"
#include "library/subject_detail_vc.h"
#include "platform/graphics/image.h"
#include "platform/ui/navigation_controller.h"

namespace {

using graphics::Rect;

// Registered in viewDidLoad and dequeued in cellForRow, whose static_pointer_cast relies on this
// factory making TreeLeafCell.
constexpr const char* kCellIdentifier = "TreeLeafCell";
constexpr double kIconSide = 50;

// The label starts 40 points in and stops 20 short of the right edge: a width of 320 gives a label
// 260 wide ending at 300.
std::shared_ptr<ui::Label> nameLabel(double width) {
  auto label = ui::Label::create(Rect(40, 10, width - 60, 30));
  label->setTextAlignment(graphics::TextAlignment::Left);
  label->setBackgroundColor(graphics::Color::clear());
  return label;
}

}  // namespace

TreeSectionHeader::TreeSectionHeader(const Rect& frame) : ui::View(frame) {
  setBackgroundColor(graphics::Color::white());
  icon_ = ui::ImageView::create(Rect(0, 0, kIconSide, kIconSide));
  addSubview(icon_);
  label_ = nameLabel(screenWidth());
  label_->setFont(graphics::Font::named("Arial", 20));
  addSubview(label_);
  // Spans the whole header and is added last, so it lies above the icon and label.
  button_ = ui::Button::create(Rect(0, 0, frame.width(), frame.height()));
  button_->setBackgroundColor(graphics::Color::clear());
  addSubview(button_);
}

TreeLeafCell::TreeLeafCell(std::string reuseIdentifier) : ui::TableViewCell(std::move(reuseIdentifier)) {
  setBackgroundColor(graphics::Color::white());
  icon_ = ui::ImageView::create(Rect(0, 0, kIconSide, kIconSide));
  contentView()->addSubview(icon_);
  label_ = nameLabel(screenWidth());
  contentView()->addSubview(label_);
}

void KTWBaseTreeListViewController::viewDidLoad() {
  // The title is set on every load; the early return below keeps a repeated call from building a
  // second table.
  setTitle(currentTag_ ? currentTag_->name : "");
  if (treeTableView_) return;
  const ui::ViewPtr& root = view();
  treeTableView_ = ui::TableView::create(root->bounds());
  adjustInsetsUnderTopBar(*treeTableView_);
  treeTableView_->setSeparatorStyle(ui::SeparatorStyle::None);
  treeTableView_->setSeparatorInset({});
  treeTableView_->registerCellFactory(kCellIdentifier, [] { return std::make_shared<TreeLeafCell>(kCellIdentifier); });
  // shared_from_this needs the controller to be owned by a shared_ptr already, as when it is
  // pushed from a shared pointer.
  auto self = shared_from_this();
  treeTableView_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(self));
  treeTableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(self));
  root->addSubview(treeTableView_);
}

std::shared_ptr<TagModel> KTWBaseTreeListViewController::sectionTag(int section) const {
  // None when there is no tag, no child list, or the section is negative or past the end; the
  // negative check comes before the size_t cast.
  if (!currentTag_ || !currentTag_->subArray || section < 0 || size_t(section) >= currentTag_->subArray->size()) {
    return nullptr;
  }
  return (*currentTag_->subArray)[size_t(section)];
}

std::shared_ptr<TagModel> KTWBaseTreeListViewController::rowTag(ui::IndexPath path) const {
  auto parent = sectionTag(path.section);
  if (!parent || !parent->subArray || path.row < 0 || size_t(path.row) >= parent->subArray->size()) return nullptr;
  return (*parent->subArray)[size_t(path.row)];
}

bool KTWBaseTreeListViewController::isOpen(int section) const {
  // Open state is matched as decimal text: section 3 is open when "3" is in treeOpenArray_.
  return std::find(treeOpenArray_.begin(), treeOpenArray_.end(), std::to_string(section)) != treeOpenArray_.end();
}

int KTWBaseTreeListViewController::numberOfSectionsInTableView(ui::TableView&) {
  return currentTag_ && currentTag_->subArray ? int(currentTag_->subArray->size()) : 0;
}

int KTWBaseTreeListViewController::tableView_numberOfRowsInSection(ui::TableView&, int section) {
  auto tag = sectionTag(section);
  if (!tag || !tag->subArray || !isOpen(section)) return 0;
  return int(tag->subArray->size());
}

ui::TableViewCellPtr KTWBaseTreeListViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                    ui::IndexPath path) {
  auto cell = std::static_pointer_cast<TreeLeafCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  auto tag = rowTag(path);
  // Asks the table for the section's row count, which calls back into
  // tableView_numberOfRowsInSection; with 4 rows, row 3 gets "last_child".
  const bool last = path.row == table.numberOfRowsInSection(path.section) - 1;
  cell->icon()->setImageNamed(last ? "last_child" : "child");
  cell->label()->setText(tag ? tag->name : "");
  return cell;
}

std::string KTWBaseTreeListViewController::headerIconName(int section) const {
  auto tag = sectionTag(section);
  // "quan" for a tag without children; a tag with children shows "open" or "close".
  if (!tag || !tag->hasChildren()) return "quan";
  return isOpen(section) ? "open" : "close";
}

ui::ViewPtr KTWBaseTreeListViewController::tableView_viewForHeaderInSection(ui::TableView&, int section) {
  // A new header on every call, sized by this class's 50-point kHeaderHeight.
  auto header = std::make_shared<TreeSectionHeader>(Rect(0, 0, screenWidth(), kHeaderHeight));
  auto tag = sectionTag(section);
  header->icon()->setImageNamed(headerIconName(section));
  header->label()->setText(tag ? tag->name : "");
  header->button()->setTag(section);
  // Weak, so the button's action held by the header does not keep the controller alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  header->button()->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
    if (auto self = std::static_pointer_cast<KTWBaseTreeListViewController>(weak.lock())) {
      self->tapAction(static_cast<ui::Button&>(sender));
    }
  });
  return header;
}

void KTWBaseTreeListViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  table.deselectRowAtIndexPath(path, true);
}

void KTWBaseTreeListViewController::tapAction(ui::Button& sender) {
  const int section = sender.tag();
  auto tag = sectionTag(section);
  if (!tag) return;
  if (!tag->hasChildren()) {
    openEntries(*tag);
    return;
  }
  // Section 2 with 3 children builds the paths (2,0), (2,1) and (2,2).
  const std::string text = std::to_string(section);
  const int rows = int(tag->subArray->size());
  std::vector<ui::IndexPath> paths;
  for (int row = 0; row < rows; ++row) paths.push_back({section, row});
  const auto open = std::find(treeOpenArray_.begin(), treeOpenArray_.end(), text);
  // The open entry is removed before the rows are deleted, so the row count the table reads
  // afterwards is already 0.
  if (open != treeOpenArray_.end()) {
    treeOpenArray_.erase(open);
    treeTableView_->deleteRowsAtIndexPaths(paths, ui::RowAnimation::Fade);
  } else {
    treeOpenArray_.push_back(text);
    treeTableView_->insertRowsAtIndexPaths(paths, ui::RowAnimation::Fade);
  }
  // Holds the last section toggled, whether it was opened or closed.
  treeOpenString_ = text;
  // The header of the section shows the new state (other sections keep theirs).
  if (auto header = std::dynamic_pointer_cast<TreeSectionHeader>(treeTableView_->headerViewForSection(section))) {
    header->icon()->setImageNamed(headerIconName(section));
  }
}

void KTWBaseTreeListViewController::openEntries(const TagModel& tag) {
  auto entries = SubjectDetailVC::create();
  // The entries screen gets a one-element array holding a copy, not the tree's own tag.
  entries->setAllTagArray({tag.copy()});
  entries->setSectionName(tag.name);
  entries->setCourse_id(course_id_);
  // Without a navigation controller nothing is opened.
  if (auto navigation = navigationController()) navigation->pushViewController(entries, true);
}
