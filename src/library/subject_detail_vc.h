// The library's entries screen for one tag: the tag's ready-made entries ("/wiki/wiki_list"), their
// questions always and their answers on demand (or all, in question-and-answer mode), checking and
// select-all, the foot bar with the count and the import button, the first-use guide, and the import
// of the checked entries as notes of a set the user confirms or chooses in the set-choice pop-up.
//
// The import (WikiImport) reports what happened: "已成功加入" clears every check; with nothing checked
// it says "请选择要加入的知识" and makes nothing; a failed save says so and keeps the checks.
//
// Row heights come from NoteTextHeights: a long answer's row has an estimate until its text is measured,
// then the list reloads ("NoteTextHeightsMeasured").
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/tag_model.h"
#include "library/wiki.h"
#include "model/memo_set.h"
#include "notedisplay/note_display.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "sets/set_choice.h"

namespace net {
class Request;
}
class WikiCell;
struct WikiImportOutcome;

// One section of the list: a requested tag and its entries, in reply order.
struct WikiSection {
  std::shared_ptr<TagModel> tag;
  std::vector<std::shared_ptr<const Wiki>> wikis;
};

class SubjectDetailVC : public ui::ViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public SetChoiceDelegate {
 public:
  static constexpr const char* kLoadingStatus = "获取数据ing....";
  static constexpr const char* kImportingStatus = "正在加入复习计划...";
  static constexpr const char* kImportButtonTitle = "加入复习计划";
  static constexpr double kFootHeight = 55;
  static constexpr double kFootDuration = 0.3;
  static constexpr double kGuideFadeDuration = 0.5;

  static std::shared_ptr<SubjectDetailVC> create() { return std::make_shared<SubjectDetailVC>(); }

  // Set by the opener before the view loads. The tags are copied.
  void setAllTagArray(const std::vector<std::shared_ptr<TagModel>>& tags);
  void setSectionName(std::string name) { sectionName_ = std::move(name); }
  void setCourse_id(std::string courseID) { course_id_ = std::move(courseID); }

  // --- The set-choice messages (from ReviewPopView and the set editor it opens) ----------------------
  // Answered, and nothing is done: the import starts with makeSure.
  void changetitleAction(const std::shared_ptr<MemoSet>&) override {}
  // Imports the checked entries into the user's live set of that name and course id (the proposal's
  // where one is empty), made when there is none.
  void makeSure(const SetChoice& choice) override;

  // --- Actions -------------------------------------------------------------------------------------
  void switchType(ui::Button& sender);       // the mode button
  void swithchcChoose(ui::Button& sender);   // the select-all button
  void addToReviewPlain();                   // the import button: the set-choice pop-up (ReviewPopView)
  void removeGuide();
  void showFootView();
  void hideFootView();

  // --- State, for the tests and the gallery --------------------------------------------------------
  const std::vector<std::shared_ptr<TagModel>>& allTagArray() const { return allTagArray_; }
  const std::string& sectionName() const { return sectionName_; }
  const std::string& course_id() const { return course_id_; }
  const std::string& user_id() const { return user_id_; }
  const std::vector<std::shared_ptr<const Wiki>>& wikisArray() const { return wikisArray_; }
  const std::vector<WikiSection>& sectionArray() const { return sectionArray_; }
  const std::vector<std::shared_ptr<const Wiki>>& cellcheckedArray() const { return cellcheckedArray_; }
  const std::vector<ui::IndexPath>& needExpendArray() const { return needExpendArray_; }
  bool wendaType() const { return wendaType_; }
  bool addAll() const { return addAll_; }
  const std::shared_ptr<ui::TableView>& mainTableView() const { return mainTableView_; }
  const ui::ViewPtr& footView() const { return footView_; }
  const std::shared_ptr<ui::Label>& footLabel() const { return footLabel_; }
  const std::shared_ptr<ui::Button>& typeButton() const { return typeButton_; }
  const std::shared_ptr<ui::Button>& selectAllBtn() const { return selectAllBtn_; }
  const std::shared_ptr<ui::Button>& importButton() const { return importButton_; }
  const std::shared_ptr<ui::ImageView>& guideImageView() const { return guideImageView_; }
  const std::shared_ptr<NoteDisplay>& noteDisplay() const { return display_; }
  int totalRows() const;

  int numberOfSectionsInTableView(ui::TableView& table) override;
  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForHeaderInSection(ui::TableView&, int) override { return 0; }
  void tableView_willDisplayCell_forRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void viewDidLoad() override;

 private:
  void buildBarButtons();
  void buildFootView();
  void loadEntries();
  void entriesArrived(const std::vector<std::shared_ptr<net::Request>>& requests);
  void entriesFailed(net::Request& request);
  void showGuideIfNeeded();
  void importFinished(const WikiImportOutcome& outcome);

  std::shared_ptr<const Wiki> entryAt(ui::IndexPath path) const;
  bool isExpanded(ui::IndexPath path) const;
  bool isChecked(const Wiki& entry) const;
  // Adds or removes the entry from the checked ones and shows or hides the foot bar accordingly.
  void toggleChecked(const std::shared_ptr<const Wiki>& entry);
  void refreshSelectAllButton();
  void setVisibleCellsChecked(bool checked);
  void moveFootView(double y, double tableHeight);

  std::vector<std::shared_ptr<TagModel>> allTagArray_;
  std::string sectionName_;
  std::string course_id_;
  std::string user_id_;
  std::vector<std::shared_ptr<const Wiki>> wikisArray_;
  std::vector<WikiSection> sectionArray_;
  std::vector<std::shared_ptr<const Wiki>> cellcheckedArray_;
  std::vector<ui::IndexPath> needExpendArray_;
  bool wendaType_ = false;
  bool addAll_ = false;
  bool importing_ = false;

  std::shared_ptr<NoteDisplay> display_;
  std::shared_ptr<ui::TableView> mainTableView_;
  foundation::ObserverToken heightsObserver_;
  ui::ViewPtr footView_;
  std::shared_ptr<ui::Label> footLabel_;
  std::shared_ptr<ui::Button> importButton_;
  std::shared_ptr<ui::Button> typeButton_;
  std::shared_ptr<ui::Button> selectAllBtn_;
  std::shared_ptr<ui::ImageView> guideImageView_;
};
