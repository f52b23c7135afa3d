// The plan settings screen: each subject's daily review limit (the maxCount of the user's plan rows).
//
// Limits chosen on the screen are pending: the store's rows keep their maxCount until the user confirms
// with "确定" in the alert; "取消" keeps the pending limits on the screen, leaving drops them. A saved
// limit is read by the next rebuild of the daily plan (the first look at the plan on a later local day),
// so today's lists never change.
//
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/review_plain.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// A plan row as the screen shows it: the stored row and the limit pending on the screen.
struct PlanSettingRow {
  std::shared_ptr<ReviewPlain> plan;
  int64_t pendingCount = 0;
};

class PlanSettingCell : public ui::TableViewCell {
 public:
  // The five limits, by button tag 1 to 5.
  static constexpr std::array<int64_t, 5> kLimits{0, 30, 60, 120, 300};

  explicit PlanSettingCell(std::string reuseIdentifier);
  static std::shared_ptr<PlanSettingCell> create(std::string reuseIdentifier) {
    return std::make_shared<PlanSettingCell>(std::move(reuseIdentifier));
  }

  // Binds a row: its title, the button of its pending limit selected, and the description.
  void setCellData(const PlanSettingRow& row);
  const PlanSettingRow& cellData() const { return cellData_; }
  // Called with the row after each limit tap.
  void setCellBlock(std::function<void(PlanSettingRow&)> block) { cellBlock_ = std::move(block); }
  // The tapped limit button becomes the row's pending limit.
  void btnCheckedAction(ui::Button& button);
  // Rewrites the description from the row's today's list and pending limit.
  void changeDesce();

  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ui::Label>& descLabel() const { return descLabel_; }
  const std::shared_ptr<ui::Button>& button(int tag) const { return buttons_.at(size_t(tag - 1)); }
  const std::shared_ptr<ui::Label>& buttonLabel(int tag) const { return labels_.at(size_t(tag - 1)); }

 private:
  void selectLimit(int64_t limit);

  PlanSettingRow cellData_;
  ui::ViewPtr frameView_;
  std::shared_ptr<ui::Label> titleLabel_;
  ui::ViewPtr progressLine_;
  std::array<std::shared_ptr<ui::Button>, 5> buttons_;
  std::array<std::shared_ptr<ui::Label>, 5> labels_;
  std::shared_ptr<ui::Label> descLabel_;
  std::function<void(PlanSettingRow&)> cellBlock_;
};

class PlanSettingVC : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static std::shared_ptr<PlanSettingVC> create() { return std::make_shared<PlanSettingVC>(); }

  const std::string& user_id() const { return user_id_; }
  // The user's plan rows with their pending limits, in the store's order.
  const std::vector<std::shared_ptr<PlanSettingRow>>& array() const { return array_; }
  const std::shared_ptr<ui::TableView>& mainTable() const { return mainTable_; }

  void leftBarAction();
  // Opens the confirmation alert.
  void rightBarAction();
  // The alert's message for the pending limits.
  std::string confirmationMessage() const;

  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 190; }

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  ui::ViewPtr headerView() const;
  void savePendingLimits();

  std::string user_id_;
  std::vector<std::shared_ptr<PlanSettingRow>> array_;
  std::shared_ptr<ui::TableView> mainTable_;
  std::shared_ptr<ui::Button> leftButton_;
  std::shared_ptr<ui::Button> rightButton_;
};
