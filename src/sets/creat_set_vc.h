// The set editor: creates a knowledge set, or changes the title and subject of one.
//
// A title field and ten subject buttons (the catalogue's order, two rows of five). Saving refuses an
// empty title (after trimming spaces and tabs) with the toast "知识集标题不能为空！" and a missing
// subject with "请选择学科！", and otherwise:
//  - writes the set with its upload flags (a new set: isupload NO, to be created by the next upload
//    pass; a changed set: isupload NO and modify YES), its course id always from the group "15".."24";
//  - when a changed set's subject changes, moves the set's live notes with it: each note filed under
//    another subject gets the set's course_id and course_name, modify YES, is_upload NO and a new
//    last_edit_time, as an edit would, so that the plan and the filters file it under the new subject
//    and the next upload pass sends it;
//  - saves, posts "NeedUpload_Notification", tells the receiver (changetitleAction, then makeSure) and
//    closes.
// A new set's native_set_id is the epoch seconds of its creation, advanced by one while a set in the
// store already has that id, so that two sets made within one second stay two sets.
// The title is kept to 20 UTF-16 units, cut at a character boundary (never inside a surrogate pair).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "model/memo_set.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "sets/set_choice.h"

class CreatSetVC : public ui::ViewController {
 public:
  static constexpr size_t kMaxTitleLength = 20;  // UTF-16 units
  static constexpr int kSubjectCount = 10;

  static std::shared_ptr<CreatSetVC> create() { return std::make_shared<CreatSetVC>(); }
  // The screen starts below the navigation bar: the title field sits at its top.
  CreatSetVC() { setExtendsUnderTopBar(false); }

  // Set before showing.
  bool isRevise() const { return isRevise_; }
  void setIsRevise(bool isRevise) { isRevise_ = isRevise; }
  const std::shared_ptr<MemoSet>& reviseMemoSet() const { return reviseMemoSet_; }
  void setReviseMemoSet(std::shared_ptr<MemoSet> set) { reviseMemoSet_ = std::move(set); }
  // Presented (closes by dismissing itself) or pushed (closes by popping).
  bool isPresentVC() const { return isPresentVC_; }
  void setIsPresentVC(bool isPresentVC) { isPresentVC_ = isPresentVC; }
  // Receives the saved set (held weakly).
  void setDelegate(std::weak_ptr<SetChoiceDelegate> delegate) { delegate_ = std::move(delegate); }

  // Read when the screen loads.
  const std::string& user_id() const { return user_id_; }
  // The chosen subject button, 0 to 9, or −1 while none is chosen.
  int32_t currentIndex() const { return currentIndex_; }

  const std::shared_ptr<ui::TextField>& textField() const { return textField_; }
  const ui::ViewPtr& containerView() const { return containerView_; }
  const std::shared_ptr<ui::Button>& subjectButton(int index) const { return buttons_.at(size_t(index)); }
  const std::shared_ptr<ui::Button>& leftButton() const { return leftButton_; }
  const std::shared_ptr<ui::Button>& rightButton() const { return rightButton_; }

  // The subject button `index` becomes the only chosen one.
  void chooseSubject(int index);
  // Saves (see above) or shows why not.
  void rightBarAction();
  // Closes without saving.
  void leftBarAction();

 protected:
  void viewDidLoad() override;

 private:
  bool changesASet() const { return isRevise_ && reviseMemoSet_ != nullptr; }
  void buildSubjectButtons();
  void titleDidChange();
  // Writes the set; none when the set to change is no longer live.
  std::shared_ptr<MemoSet> writeSet(const std::string& title);
  void close();

  bool isRevise_ = false;
  std::shared_ptr<MemoSet> reviseMemoSet_;
  bool isPresentVC_ = false;
  std::weak_ptr<SetChoiceDelegate> delegate_;
  std::string user_id_;
  int32_t currentIndex_ = -1;
  std::shared_ptr<ui::TextField> textField_;
  ui::ViewPtr containerView_;
  std::array<std::shared_ptr<ui::Button>, kSubjectCount> buttons_;
  std::shared_ptr<ui::Button> leftButton_;
  std::shared_ptr<ui::Button> rightButton_;
};
