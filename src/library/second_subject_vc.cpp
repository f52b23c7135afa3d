/*
 * One chapter's tree list: after the base class sets up, the screen keeps the base's table and
 * adds the library back button. Selecting a row opens the entries for that row's tag, and does
 * nothing for a row without a tag.
 */
#include "library/second_subject_vc.h"

#include "library/library_chrome.h"

void SecondSubjectVC::viewDidLoad() {
  KTWBaseTreeListViewController::viewDidLoad();
  myTableView_ = treeTableView();
  setLeftBarView(makeLibraryBackButton(shared_from_this()));
}

void SecondSubjectVC::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  table.deselectRowAtIndexPath(path, true);
  if (auto tag = rowTag(path)) openEntries(*tag);
}
