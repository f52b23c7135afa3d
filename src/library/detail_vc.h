// The screen of one knowledge set: a stretchy header in the subject's colour with the set's title, the
// set's notes (question and answer as rendered note HTML, with each note's mastery), a round review
// button with today's due count, a button to add a note and a menu to change or delete the set. A long
// press on a note offers editing it, deleting it, and taking it out of review or back in.
//
// The list has two rows per note: row 2k is a 10-point separator, row 2k + 1 shows note k; a row r
// belongs to note (r - 1) / 2 (so the top separator to the first note).
//
// Every time the screen is about to be shown it reads the set's notes again (least recently edited
// first) and refreshes the head, so coming back from the note editor, the set editor or a review run
// shows the current state. Changes are written to the main context, flagged for the upload pass and
// announced with "NeedUpload_Notification".
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/my_view.h"
#include "library/detail_cell.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "notedisplay/note_display.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// The editors the set's screen opens, which belong to other areas. Each answers the screen to present
// (the screen puts it in a navigation controller of its own); an empty one opens nothing.
struct DetailScreens {
  // The note editor: a new note of `set` when `note` is none, else a change of `note`.
  std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<MemoSet>& set,
                                                    const std::shared_ptr<Memo>& note)>
      noteEditor;
  // The set editor changing `set`, presented, with no delegate.
  std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<MemoSet>& set)> setEditor;

  // The application's editors.
  static DetailScreens standard();
};

class DetailVC : public ui::ViewController,
                 public ui::TableViewDataSource,
                 public ui::TableViewDelegate,
                 public ui::ActionSheetDelegate {
 public:
  // Heights and positions of the head, in points.
  static constexpr double kHeaderHeight = 270;
  static constexpr double kSmallHeaderHeight = 64;
  // The sheet's buttons, by index.
  enum SheetButton { kSheetEdit = 0, kSheetDelete = 1, kSheetReview = 2, kSheetCancel = 3 };

  explicit DetailVC(DetailScreens screens = DetailScreens::standard());
  static std::shared_ptr<DetailVC> create(DetailScreens screens = DetailScreens::standard()) {
    return std::make_shared<DetailVC>(std::move(screens));
  }
  ~DetailVC() override;

  // The set shown; set by the opener before the screen is shown.
  void setMemoSet(std::shared_ptr<MemoSet> memoSet) { memoSet_ = std::move(memoSet); }
  const std::shared_ptr<MemoSet>& memoSet() const { return memoSet_; }

  // ---- Actions ----
  void backAction();
  // Opens the review screen: today's due notes of the set when the badge counts any, else every note
  // of the set in review.
  void reviewAction();
  void createAction();
  void showTopView();
  void hideTopView();
  void editSetAction();
  void deleteSetAction();
  // The note sheet for list row `row` (what a long press on that row opens).
  void showNoteActionsForRow(int row);

  // ---- What is on screen ----
  const std::vector<std::shared_ptr<Memo>>& dataArray() const { return dataArray_; }
  const std::shared_ptr<ui::TableView>& mainTable() const { return mainTable_; }
  const std::shared_ptr<MyView>& headerView() const { return headerView_; }
  const ui::ViewPtr& reviewBtnBackView() const { return reviewBtnBackView_; }
  const std::shared_ptr<ui::Button>& reviewBtn() const { return reviewBtn_; }
  const std::shared_ptr<ui::Label>& reviewCountLabel() const { return reviewCountLabel_; }
  const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }
  const std::shared_ptr<ui::Button>& createBtn() const { return createBtn_; }
  const std::shared_ptr<ui::Button>& moreBtn() const { return moreBtn_; }
  const ui::ViewPtr& topView() const { return topView_; }
  const std::shared_ptr<ui::Button>& editBtn() const { return editBtn_; }
  const std::shared_ptr<ui::Button>& deleteBtn() const { return deleteBtn_; }
  const std::shared_ptr<ui::ActionSheet>& actionSheet() const { return actionSheet_; }
  const std::shared_ptr<NoteDisplay>& noteDisplay() const { return display_; }

  // ---- List ----
  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  // Note rows are measured when first shown (DetailCell::kEstimatedHeight until then).
  std::optional<double> tableView_estimatedHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

  // ---- Note sheet ----
  void actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  std::shared_ptr<DetailVC> self();
  void buildList();
  void buildHeader();
  void buildReviewBox();
  void buildMenu();
  void reloadData();
  void refreshHead();
  // The head follows the list's offset; the review box moves in a short animation unless `animated` is false.
  void contentOffsetChanged(graphics::Point offset, bool animated = true);
  void onLongPress(ui::GestureRecognizer& press);
  // The live note `memo` of the current user as the store holds it now, if any.
  std::shared_ptr<Memo> refetch(const Memo& memo) const;
  void presentInNavigation(const std::shared_ptr<ui::ViewController>& screen);
  void deleteNote(size_t index);
  void toggleReview(size_t index);
  void deleteSet();

  DetailScreens screens_;
  std::shared_ptr<MemoSet> memoSet_;
  std::string user_id_;
  std::vector<std::shared_ptr<Memo>> dataArray_;
  NoteRowHashes hashes_;  // of dataArray_'s notes
  std::shared_ptr<NoteDisplay> display_;

  std::shared_ptr<ui::TableView> mainTable_;
  std::shared_ptr<MyView> headerView_;
  ui::ViewPtr reviewBtnBackView_;
  std::shared_ptr<ui::Button> reviewBtn_;
  std::shared_ptr<ui::Label> reviewCountLabel_;
  std::shared_ptr<ui::Button> backBtn_;
  std::shared_ptr<ui::Button> createBtn_;
  std::shared_ptr<ui::Button> moreBtn_;
  ui::ViewPtr topView_;
  std::shared_ptr<ui::Button> editBtn_;
  std::shared_ptr<ui::Button> deleteBtn_;
  std::shared_ptr<ui::ActionSheet> actionSheet_;
  int sheetRow_ = -1;
  foundation::ObserverToken offsetObserver_;
  foundation::ObserverToken heightsObserver_;
};
