// The 80-point subject tile, a button whose target is added by the screen that shows it.
//
// Due-count form (from a plan row): a circle in the subject's colour with the number of the subject's
// notes due today, read once when the tile is made; image form (from a Subject record): the subject's
// bundle image. Both show the subject's name below, and a handler that starts a review from the tile
// reads the name from detailLabel.
#pragma once

#include <memory>

#include "model/review_plain.h"
#include "model/subject.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class CourseView : public ui::Button {
 public:
  // The due-count form.
  CourseView(const graphics::Rect& frame, const ReviewPlain& plan);
  // The image form.
  CourseView(const graphics::Rect& frame, std::shared_ptr<Subject> subject);

  static std::shared_ptr<CourseView> initWithFrame_andCouserID(const graphics::Rect& frame, const ReviewPlain& plan) {
    return std::make_shared<CourseView>(frame, plan);
  }
  static std::shared_ptr<CourseView> initWithFrame_andSubject(const graphics::Rect& frame,
                                                              std::shared_ptr<Subject> subject) {
    return std::make_shared<CourseView>(frame, std::move(subject));
  }

  // Due-count form only (none in the image form).
  const std::shared_ptr<ui::Label>& titleLable() const { return titleLable_; }
  // Image form only (none in the due-count form).
  const std::shared_ptr<ui::ImageView>& course_IV() const { return course_IV_; }
  const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
  const std::shared_ptr<Subject>& subject() const { return subject_; }

 private:
  void addDetailLabel(const std::string& name);

  std::shared_ptr<ui::Label> titleLable_;
  std::shared_ptr<ui::ImageView> course_IV_;
  std::shared_ptr<ui::Label> detailLabel_;
  std::shared_ptr<Subject> subject_;
};
