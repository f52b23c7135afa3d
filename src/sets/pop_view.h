// The set-choice pop-ups: small panels over a screen with which the user picks the knowledge set that
// receives something, or goes on to create one.
//
//  - PopView (the note editor's): the user's live sets; a tap sends changetitleAction with the set.
//  - ReviewPopView (the library import's): first one proposed set (name and course id, given by the
//    opener) to confirm with "确定" or a tap on its row, which sends makeSure with the proposal; or,
//    after "选择其他", the user's live sets, where a tap sends changetitleAction and then makeSure.
//
// Both list the live sets of the user who was current when the pop-up was made (isdelete NO), in the
// store's order, read again each time the list reloads; rows and selection use that one reading. Both
// close after any choice, and "创建知识集" closes the pop-up and pushes a set editor onto the parent's
// navigation controller with the parent as the editor's receiver. Messages go to the parent screen
// when it answers them (SetChoiceDelegate); a parent that answers neither still sees the pop-up close.
//
// Shown and closed with the parent's pop-up presenter (ui::ViewController::presentPopupView).
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/memo_set.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "sets/set_choice.h"

// A set row of the pop-ups, 50 points high: the subject icon ("<subject>_cell") and the set's name.
class PopSetCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "popcellreuse";
  static constexpr double kHeight = 50;

  PopSetCell(double listWidth);
  // Shows `name` with the icon of `subject`; a subject without a bundle icon shows none.
  void setContent(const std::string& name, const std::string& subject);

  const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
  const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }

 private:
  std::shared_ptr<ui::ImageView> iconView_;
  std::shared_ptr<ui::Label> nameLabel_;
};

// What both pop-ups share: the panel, the title, the list of the user's sets, closing, and the way to
// the set editor.
class SetChoicePopView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  // The screen that shows the pop-up and receives its messages (held weakly).
  void setParentVC(const std::shared_ptr<ui::ViewController>& parent) { parentVC_ = parent; }
  std::shared_ptr<ui::ViewController> parentVC() const { return parentVC_.lock(); }
  const std::string& user_id() const { return user_id_; }

  const std::shared_ptr<ui::Label>& headView() const { return headView_; }
  const std::shared_ptr<ui::TableView>& mainTable() const { return mainTable_; }
  // "创建知识集".
  const std::shared_ptr<ui::Button>& footView() const { return footView_; }
  // The sets the list shows now (from its last reload).
  const std::vector<std::shared_ptr<MemoSet>>& shownSets() const { return sets_; }

  // Closes the pop-up and pushes a new set editor onto the parent's navigation controller.
  void creatSetAction();

  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
    return PopSetCell::kHeight;
  }

 protected:
  explicit SetChoicePopView(const graphics::Rect& frame);
  // Makes the title, the list and "创建知识集" at `createFrame`. REQUIRES: the pop-up is owned by a
  // shared pointer (the list holds it weakly as its data source and delegate).
  void build(const graphics::Rect& createFrame);

  // Reads the user's live sets again; the row count of the set list.
  int reloadSets();
  ui::TableViewCellPtr setCell(ui::TableView& table, const std::string& name, const std::string& subject);
  // The parent as a receiver of set-choice messages, or none when it is gone or answers nothing.
  std::shared_ptr<SetChoiceDelegate> receiver() const;
  // Asks the parent's pop-up presenter to fade the pop-up out (or just removes it without a parent).
  void close();
  // A footer button with the pop-ups' title colour across `frame`.
  std::shared_ptr<ui::Button> footButton(const graphics::Rect& frame, const std::string& title);

 private:
  std::weak_ptr<ui::ViewController> parentVC_;
  std::string user_id_;
  std::shared_ptr<ui::Label> headView_;
  std::shared_ptr<ui::TableView> mainTable_;
  std::shared_ptr<ui::Button> footView_;
  std::vector<std::shared_ptr<MemoSet>> sets_;
};

class PopView final : public SetChoicePopView {
 public:
  // A new pop-up, frame (30, H/4, W − 60, H/2) for the main screen's W and H.
  static std::shared_ptr<PopView> defaultPopupView();
  explicit PopView(const graphics::Rect& frame);

  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
};

class ReviewPopView final : public SetChoicePopView {
 public:
  // A new pop-up, frame (30, H/4, W − 60, H/2), in list mode until setIsOut(true).
  static std::shared_ptr<ReviewPopView> defaultPopupView();
  explicit ReviewPopView(const graphics::Rect& frame);

  // YES: the proposal is shown (title "是否选择下面的知识集"); NO: the user's sets ("请选择知识集").
  bool isOut() const { return isOut_; }
  void setIsOut(bool isOut);
  // The proposed set.
  const SetChoice& outDic() const { return outDic_; }
  void setOutDic(SetChoice proposal);

  // "选择其他" and "确定".
  const std::shared_ptr<ui::Button>& footView1() const { return footView1_; }
  const std::shared_ptr<ui::Button>& footView2() const { return footView2_; }

  // "选择其他": to the list of the user's sets, for good.
  void chooseOtherAction();
  // "确定": sends makeSure with the proposal and closes.
  void makeSureAction();

  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

 private:
  std::shared_ptr<ui::Button> footView1_;
  std::shared_ptr<ui::Button> footView2_;
  SetChoice outDic_;
  bool isOut_ = false;
};
