// A two-level expandable list of one third-level tag of the library's tag tree: its fourth-level tags
// are section headers, and an open section lists that tag's fifth-level tags as rows. A tag without
// children (a fourth-level tag without fifth-level tags, or any fifth-level tag) opens the entries
// screen (SubjectDetailVC) for a copy of itself.
//
// The open sections are kept as their numbers in decimal text; each new screen starts with all closed.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/tag_model.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// The header of one section: the icon, the fourth-level tag's name and a button over it all whose tag
// is the section number.
class TreeSectionHeader : public ui::View {
 public:
  explicit TreeSectionHeader(const graphics::Rect& frame);
  const std::shared_ptr<ui::ImageView>& icon() const { return icon_; }
  const std::shared_ptr<ui::Label>& label() const { return label_; }
  const std::shared_ptr<ui::Button>& button() const { return button_; }

 private:
  std::shared_ptr<ui::ImageView> icon_;
  std::shared_ptr<ui::Label> label_;
  std::shared_ptr<ui::Button> button_;
};

// A row: the branch icon and the fifth-level tag's name.
class TreeLeafCell : public ui::TableViewCell {
 public:
  explicit TreeLeafCell(std::string reuseIdentifier);
  const std::shared_ptr<ui::ImageView>& icon() const { return icon_; }
  const std::shared_ptr<ui::Label>& label() const { return label_; }

 private:
  std::shared_ptr<ui::ImageView> icon_;
  std::shared_ptr<ui::Label> label_;
};

class KTWBaseTreeListViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
 public:
  static constexpr double kHeaderHeight = 50;
  static constexpr double kRowHeight = 50;

  // Set by the opener before the view loads. The tag is the very object of the tree, not a copy.
  void setCurrentTag(std::shared_ptr<TagModel> tag) { currentTag_ = std::move(tag); }
  void setCourse_id(std::string courseID) { course_id_ = std::move(courseID); }
  const std::shared_ptr<TagModel>& currentTag() const { return currentTag_; }
  const std::string& course_id() const { return course_id_; }
  const std::vector<std::string>& treeOpenArray() const { return treeOpenArray_; }
  const std::string& treeOpenString() const { return treeOpenString_; }
  const std::shared_ptr<ui::TableView>& treeTableView() const { return treeTableView_; }

  // The header button's action: opens or closes the section of a tag with children, or opens the
  // entries screen for a tag without.
  void tapAction(ui::Button& sender);

  int numberOfSectionsInTableView(ui::TableView& table) override;
  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
    return kRowHeight;
  }
  std::optional<double> tableView_heightForHeaderInSection(ui::TableView&, int) override { return kHeaderHeight; }
  ui::ViewPtr tableView_viewForHeaderInSection(ui::TableView& table, int section) override;
  // Only deselects the row (animated).
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

 protected:
  KTWBaseTreeListViewController() = default;
  void viewDidLoad() override;

  // The fourth-level tag of a section, and the fifth-level tag of a row; none out of range.
  std::shared_ptr<TagModel> sectionTag(int section) const;
  std::shared_ptr<TagModel> rowTag(ui::IndexPath path) const;
  bool isOpen(int section) const;
  // Pushes the entries screen for a copy of `tag`.
  void openEntries(const TagModel& tag);

 private:
  std::string headerIconName(int section) const;

  std::shared_ptr<TagModel> currentTag_;
  std::string course_id_;
  std::vector<std::string> treeOpenArray_;
  std::string treeOpenString_;
  std::shared_ptr<ui::TableView> treeTableView_;
};
