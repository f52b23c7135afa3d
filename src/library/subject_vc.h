// The knowledge library's first screen for one subject: the subject's tag tree, loaded with one
// "/tag/tag_list" request when the view loads, listed by its third-level tags. Choosing one opens the
// two-level list of that tag (SecondSubjectVC). The tree lives only as long as the screen.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/tag_model.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace net {
class Request;
}

class SubjectVC : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 60;
  static constexpr const char* kLoadingStatus = "获取数据ing...";
  static constexpr const char* kNoReplyMessage = "失败,请重新再试试!";

  static std::shared_ptr<SubjectVC> create() { return std::make_shared<SubjectVC>(); }

  // Set by the opener before the view loads.
  void setSubject_id(int32_t subjectID) { subject_id_ = subjectID; }
  void setCourse_id(std::string courseID) { course_id_ = std::move(courseID); }
  int32_t subject_id() const { return subject_id_; }
  const std::string& course_id() const { return course_id_; }

  const std::vector<std::shared_ptr<TagModel>>& totalArray() const { return tree_.totalArray; }
  const std::vector<std::shared_ptr<TagModel>>& dataArray() const { return tree_.dataArray; }
  const std::shared_ptr<ui::TableView>& mainTable() const { return mainTable_; }

  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
    return kRowHeight;
  }
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void viewDidLoad() override;

 private:
  void loadTree();
  void treeArrived(net::Request& request);
  void treeFailed(net::Request& request);

  int32_t subject_id_ = 0;
  std::string course_id_;
  TagTree tree_;
  std::shared_ptr<ui::TableView> mainTable_;
};
