// Page 1 of the home screen: one tile per stored Subject (the subject list of the user's education
// phase), three to a row, through which the user opens the knowledge library of a subject.
//
// The page is empty until refreshView builds the tiles (each time page 1 is shown, so subjects stored
// meanwhile appear) and is emptied again by clearView. The tiles rise, grow and fade in together over
// 0.4 s; when their animation ends every tile stays fully visible. A tap opens the library only while
// the internet is reachable (Wi-Fi or cellular); otherwise a toast says so and nothing else happens.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/course_view.h"
#include "model/subject.h"
#include "platform/ui/animation.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

class KnowledgeView : public ui::View, public ui::LayerAnimationDelegate {
 public:
  static constexpr const char* kAnimationKey = "animationGroup";
  static constexpr const char* kNoNetwork = "网络无连接,请先连接网络！";

  // A white, empty page.
  static std::shared_ptr<KnowledgeView> create(const graphics::Rect& frame = {});
  explicit KnowledgeView(const graphics::Rect& frame = {});

  // The screen whose navigation controller pushes the library (held weakly).
  void setParentController(const std::shared_ptr<ui::ViewController>& parent) { parentController_ = parent; }

  // Rebuilds the tiles from every Subject record, with their appear animation.
  void refreshView();
  // Removes every tile.
  void clearView();
  // A tile's action: opens the library of its subject (see above).
  void btnAction(CourseView& tile);

  const std::vector<std::shared_ptr<Subject>>& subjectArray() const { return subjectArray_; }
  // The tiles shown, in subject order (a tile's tag is its index).
  std::vector<std::shared_ptr<CourseView>> tiles() const;

  void animationDidStop(const std::string& key, bool finished) override;

 private:
  std::weak_ptr<ui::ViewController> parentController_;
  std::vector<std::shared_ptr<Subject>> subjectArray_;
};
