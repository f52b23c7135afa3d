// The note search: the user's notes whose question or answer holds a typed text (NoteSearch), listed
// in the note cells of a set's screen. Presented over the home screen; "取消" closes it.
//
// The list is read-only: no note actions, no selection, and a tap on a note image does nothing. Rows
// as in a set's list: row 2k is a 10-point separator, row 2k + 1 shows note k, without mastery icon.
// A search that finds nothing shows "没找到匹配结果！"; an empty text finds nothing and says nothing.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "library/detail_cell.h"
#include "model/memo.h"
#include "notedisplay/note_display.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

class SearchVC : public ui::ViewController,
                 public ui::TableViewDataSource,
                 public ui::TableViewDelegate,
                 public ui::TextFieldDelegate {
 public:
  static std::shared_ptr<SearchVC> create() { return std::make_shared<SearchVC>(); }

  // The search of the field's text (what the keyboard's search key does).
  void search();
  void cancelAction();

  const std::shared_ptr<ui::TextField>& tf() const { return tf_; }
  const std::shared_ptr<ui::TableView>& searchTable() const { return searchTable_; }
  const std::shared_ptr<ui::Button>& cancelBtn() const { return cancelBtn_; }
  const std::vector<std::shared_ptr<Memo>>& resultArray() const { return resultArray_; }

  // ---- List ----
  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  // Note rows are measured when first shown (DetailCell::kEstimatedHeight until then).
  std::optional<double> tableView_estimatedHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

  // ---- Search field ----
  std::optional<bool> textFieldShouldReturn(ui::TextField& field) override;

 protected:
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

 private:
  std::shared_ptr<SearchVC> self();

  std::shared_ptr<ui::TextField> tf_;
  std::shared_ptr<ui::TableView> searchTable_;
  std::shared_ptr<void> heightsObserver_;  // reloads when a long note's height is measured
  std::shared_ptr<ui::Button> cancelBtn_;
  std::vector<std::shared_ptr<Memo>> resultArray_;
  NoteRowHashes hashes_;  // of resultArray_'s notes
  std::shared_ptr<NoteDisplay> display_;
};
