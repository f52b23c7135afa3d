// The two-level list of one chapter of the library (see KTWBaseTreeListViewController), with a back
// button; choosing a row opens the entries screen for that row's tag.
//
// Main thread only.
#pragma once

#include <memory>

#include "library/ktw_base_tree_list_view_controller.h"

class SecondSubjectVC : public KTWBaseTreeListViewController {
 public:
  static std::shared_ptr<SecondSubjectVC> create() { return std::make_shared<SecondSubjectVC>(); }
  SecondSubjectVC() = default;

  const std::shared_ptr<ui::TableView>& myTableView() const { return myTableView_; }

  // Deselects the row (animated) and opens the entries screen for a copy of its tag.
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void viewDidLoad() override;

 private:
  std::shared_ptr<ui::TableView> myTableView_;
};
