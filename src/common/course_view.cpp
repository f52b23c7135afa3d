/*
 * Builds the two forms of the subject tile on a button with a clear background. One form is a
 * 50-point coloured circle holding today's due count, the other a 50-point image; both sit at
 * (15,10). Both forms share addDetailLabel, which puts the name under them at y 68 across the
 * 80-point width, so a handler finds the name in the same label either way.
 */
#include "common/course_view.h"

#include <string>

#include "plan/palette.h"
#include "plan/review_manager.h"
#include "plan/ui_color_util.h"

using graphics::Rect;

CourseView::CourseView(const Rect& frame, const ReviewPlain& plan) : ui::Button(frame) {
  // A plan row without a name gives an empty name, and that empty name is still used to choose the
  // colour and to count the due notes.
  const std::string name = plan.name.value_or("");
  setBackgroundColor(graphics::Color::clear());
  titleLable_ = ui::Label::create(Rect(15, 10, 50, 50));
  titleLable_->setTextColor(graphics::Color::white());
  titleLable_->setTextAlignment(graphics::TextAlignment::Center);
  // A corner radius of half the 50-point side, together with clipping, makes the square label a
  // circle.
  titleLable_->layer().cornerRadius = 25;
  titleLable_->setClipsToBounds(true);
  titleLable_->setBackgroundColor(UIColorUtil::colorwithCourseName(name));
  titleLable_->setText(std::to_string(ReviewManager::getReviewMemosArrayData_byCourseName_Today(name).size()));
  addSubview(titleLable_);
  addDetailLabel(name);
}

CourseView::CourseView(const Rect& frame, std::shared_ptr<Subject> subject)
    : ui::Button(frame), subject_(std::move(subject)) {
  const std::string name = subject_ ? subject_->name.value_or("") : "";
  setBackgroundColor(graphics::Color::clear());
  course_IV_ = ui::ImageView::create(Rect(15, 10, 50, 50));
  course_IV_->setImageNamed(name);
  addSubview(course_IV_);
  addDetailLabel(name);
}

void CourseView::addDetailLabel(const std::string& name) {
  detailLabel_ = ui::Label::create(Rect(0, 68, 80, 12));
  detailLabel_->setTextAlignment(graphics::TextAlignment::Center);
  detailLabel_->setTextColor(palette::kNameGrey);
  detailLabel_->setText(name);
  addSubview(detailLabel_);
}
