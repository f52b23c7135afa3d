// Page 0 of the home screen: one list whose header is the review head (what today's plan holds and the
// way into a review) and whose rows are a title row with the subject filter and then the user's sets,
// each with its number of notes and its mastery.
//
// The head comes in four styles, chosen at each loadData:
//   0  the day's review is done ("kShowReviewDone" was set; shown once, the flag is reset);
//   1  nothing is due: "抽背10个" starts a review of up to ten random notes;
//   2  subjects are due: one due-count tile per subject, three to a row;
//   3  notes were added today ("kFirstAdd_HeadView" was set; shown once, the flag is reset) and
//      "先来一组" starts a random review.
// The user id is read once, when the view is made (a new home screen is made for every login).
//
// Main thread only; every query runs on the main store context.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/course_view.h"
#include "model/memo_set.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class MemoView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr const char* kShowReviewDone = "kShowReviewDone";
  static constexpr const char* kFirstAddHeadView = "kFirstAdd_HeadView";
  static constexpr const char* kAllSetsTitle = "全部知识集";
  static constexpr const char* kSetCellIdentifier = "memoset_resue";

  enum class HeadStyle { Done = 0, NothingDue = 1, Due = 2, AddedToday = 3 };

  // initWithFrame: keeps the user id and builds the empty list.
  static std::shared_ptr<MemoView> create(const graphics::Rect& frame);
  explicit MemoView(const graphics::Rect& frame);

  // The screen that pushes the next screens and shows the filter (held weakly).
  void setParentVC(const std::shared_ptr<ui::ViewController>& parent) { parentVC_ = parent; }
  // Run with the chosen set / by the head's random-review buttons.
  void setCellSelectedBlock(std::function<void(std::shared_ptr<MemoSet>)> block) { cellSelectedBlock_ = std::move(block); }
  void setHeadViewBlock(std::function<void()> block) { headViewBlock_ = std::move(block); }

  // All the user's live sets, newest edit first; the head rebuilt.
  void loadData();
  // The sets of one subject ("全部": all); the head stays as it is.
  void loadDataByCourse(const std::string& course);

  // Actions of the head and the title row.
  void gotoPlanSetting();
  void gotoReviewVC();
  void gotoReviewActionFromCourse(CourseView& tile);
  void filterBtnAction();

  // What is shown.
  const std::shared_ptr<ui::TableView>& mainTable() const { return mainTable_; }
  const std::vector<std::shared_ptr<MemoSet>>& dataArray() const { return dataArray_; }
  const std::string& currentSectionTitle() const { return currentSectionTitle_; }
  const std::shared_ptr<ui::ImageView>& headView() const { return headView_; }
  HeadStyle headStyle() const { return headStyle_; }
  const std::shared_ptr<ui::Button>& reviewPlan() const { return reviewPlan_; }
  // The head's due-count tiles (style 2), in plan order.
  const std::vector<std::shared_ptr<CourseView>>& headTiles() const { return headTiles_; }

  // A set row's figures: its live notes and their mastery in percent; and its count line
  // "<notes>知识 <mastery>%掌握".
  struct SetFigures {
    int64_t notes = 0;
    int mastery = 0;
  };
  SetFigures figures(const MemoSet& set) const;
  std::string countText(const MemoSet& set) const;

  // ---- List ----
  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  void tableView_willDisplayCell_forRowAtIndexPath(ui::TableView& table, ui::TableViewCell& cell,
                                                   ui::IndexPath path) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

 private:
  double listWidth() const { return bounds().size.width - 20; }
  std::shared_ptr<ui::NavigationController> navigation() const;
  void fetchSets(const std::string& course);
  void initHeadView();
  void buildHeadStyle0();
  void buildHeadStyle1();
  void buildHeadStyle2(const std::vector<std::shared_ptr<ReviewPlain>>& plans);
  void buildHeadStyle3();
  void addRandomReviewButton(const graphics::Rect& frame, const std::string& title);
  void addPlanButton();
  ui::TableViewCellPtr titleCell();
  ui::TableViewCellPtr setCell(ui::TableView& table, const std::shared_ptr<MemoSet>& set);
  void onSetRowButtonTap(const std::shared_ptr<MemoSet>& set);

  std::string user_id_;
  std::shared_ptr<ui::TableView> mainTable_;
  std::vector<std::shared_ptr<MemoSet>> dataArray_;
  std::string currentSectionTitle_ = kAllSetsTitle;
  std::shared_ptr<ui::ImageView> headView_;
  HeadStyle headStyle_ = HeadStyle::NothingDue;
  std::shared_ptr<ui::Button> reviewPlan_;
  std::vector<std::shared_ptr<CourseView>> headTiles_;
  std::weak_ptr<ui::ViewController> parentVC_;
  std::function<void(std::shared_ptr<MemoSet>)> cellSelectedBlock_;
  std::function<void()> headViewBlock_;
};
