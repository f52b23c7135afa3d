// Pictures of the review area: the review screen (question, answer, a drag with its label, the menu, the
// first-use guide, the result panel), the plan settings screen and the subject tile in both forms.
// Each picture starts from a fresh store with one logged-in user and the same sample notes, at a fixed
// local time on a manual clock, so animations are stepped rather than waited for.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/course_view.h"
#include "editor/pv_image_cache.h"
#include "gallery.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/subject.h"
#include "model/user.h"
#include "plan/course_utils.h"
#include "plan/guide_manager.h"
#include "plan/review_manager.h"
#include "plan/time_uitls.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "review/plan_setting_vc.h"
#include "review/review_vc.h"
#include "seed.h"

namespace gallery {
namespace {

using graphics::Point;
using graphics::Rect;

constexpr const char* kUser = "gallery-user";
constexpr const char* kPictureKey = "202603/memo/leaf.jpg";

graphics::ImagePtr leafPicture() {
  graphics::Canvas canvas(graphics::Size{480, 300});
  canvas.fillRect(Rect(0, 0, 480, 300), graphics::Color::fromRGBA8(214, 236, 214));
  canvas.fillRoundedRect(Rect(120, 60, 240, 180), 90, graphics::Color::fromRGBA8(60, 150, 70));
  canvas.fillRect(Rect(236, 60, 8, 180), graphics::Color::fromRGBA8(30, 100, 40));
  graphics::TextStyle style;
  style.font = graphics::Font::boldSystemFont(28);
  style.color = graphics::Color::fromRGBA8(30, 80, 30);
  style.alignment = graphics::TextAlignment::Center;
  canvas.drawText("叶绿体 chloroplast", Rect(0, 250, 480, 40), style);
  return canvas.snapshot();
}

struct SampleNote {
  const char* id;
  const char* subject;
  const char* set;
  const char* title;
  const char* content;
};

// 数学 has the run's notes; the other subjects one due note each, for the result panel's tiles.
std::vector<SampleNote> sampleNotes() {
  return {
      {"1773000000001", "数学", "set-math", "<b>勾股定理</b>的内容是什么？",
       "直角三角形两条直角边的平方和等于斜边的平方：<div style=\"background-color:#fff1b8\">a<sup>2</sup> + "
       "b<sup>2</sup> = c<sup>2</sup></div>例如 3, 4, 5。"},
      {"1773000000002", "数学", "set-math", "一元二次方程 ax<sup>2</sup> + bx + c = 0 的求根公式？",
       "x<sub>1,2</sub> = (−b ± √(b<sup>2</sup> − 4ac)) / 2a，其中 a ≠ 0。"},
      {"1773000000003", "生物", "set-bio", "光合作用发生在细胞的哪个结构中？",
       "叶绿体。<img src=\"@PICTURE@\" width=\"480\" height=\"300\"> 参考：<a href=\"http://example.com/leaf\">叶绿体（百科）</a>"},
      {"1773000000004", "物理", "set-phys", "牛顿第一定律", "一切物体在没有受到外力作用时，总保持静止或匀速直线运动状态。"},
      {"1773000000005", "化学", "set-chem", "水的化学式", "H<sub>2</sub>O"},
      {"1773000000006", "英语", "set-en", "photosynthesis 的意思", "光合作用"},
      {"1773000000007", "语文", "set-cn", "“床前明月光”的下一句", "疑是地上霜。"},
  };
}

// A fresh store in the data folder with the user, a set per subject and the sample notes, all due today
// (without the 生物 note when `withBiology` is false).
void seedStore(bool withBiology = true) {
  freshStore(kUser);
  GuideManager::sharedInstance().setFinishGuide1_inReview(true);
  PVImageCache::sharedImageCache().storeImage_forKey_toDisk_complectBlock(leafPicture(), kPictureKey, false, nullptr);

  auto& context = store::mainContext();
  std::vector<std::string> sets;
  int64_t order = 0;
  for (const SampleNote& sample : sampleNotes()) {
    if (!withBiology && std::string(sample.subject) == "生物") continue;
    if (std::find(sets.begin(), sets.end(), sample.set) == sets.end()) {
      sets.push_back(sample.set);
      auto set = context.create<MemoSet>();
      set->native_set_id = sample.set;
      set->set_name = std::string(sample.subject) + "基础知识";
      set->courese_name = sample.subject;
      for (const CourseInfo& course : kCourseCatalogue) {
        if (course.name == sample.subject) set->course_id = std::string(course.course_ids[1]);
      }
      set->user_id = kUser;
    }
    auto note = context.create<Memo>();
    note->native_memo_id = sample.id;
    note->native_set_id = sample.set;
    note->user_id = kUser;
    note->course_name = sample.subject;
    note->title = sample.title;
    std::string content = sample.content;
    if (auto at = content.find("@PICTURE@"); at != std::string::npos) {
      content.replace(at, 9, net::imageBaseUrl() + kPictureKey);
    }
    note->content = content;
    note->allow_review = "1";
    note->due_time = TimeUitls::getCurrentTime_yyyy_MM_dd();
    note->plan_update_time = TimeUitls::currentDay_add(-1);
    note->last_edit_time = 1773000000 + ++order;
    note->is_upload = true;
  }
  context.saveIntoParent();
  ReviewManager::defaultValue();
}

std::shared_ptr<ReviewVC> reviewScreen(int kind, const std::string& course, const std::string& set) {
  auto review = ReviewVC::create([] { return 0u; });
  review->setReviewType(kind);
  review->setCourse_name(course);
  review->setNative_set_id(set);
  return review;
}

ui::ViewPtr questionShown(const Context&) {
  seedStore();
  return phoneWith(reviewScreen(kReviewSubjectToday, "数学", "set-math"));
}

// A review screen with its front card turned to the answer.
ui::ViewPtr answerOf(int kind, const std::string& course, const std::string& set) {
  seedStore();
  auto review = reviewScreen(kind, course, set);
  auto phone = phoneWith(review);
  review->middleBtnAction();
  advance(1);
  return phone;
}

ui::ViewPtr answerShown(const Context&) { return answerOf(kReviewSubjectToday, "数学", "set-math"); }

ui::ViewPtr answerWithPicture(const Context&) { return answerOf(kReviewSetToday, "", "set-bio"); }

// Mid-drag to the left, 120 of the 160 points: the "记住" label three quarters in, the back card rising.
ui::ViewPtr dragWithLabel(const Context&) {
  seedStore();
  auto phone = phoneWith(reviewScreen(kReviewSubjectToday, "数学", "set-math"));
  const Point start{187, 250};
  phone->touchDown(start);
  for (int step = 1; step <= 6; ++step) {
    advance(0.02);
    phone->touchMove(Point{start.x - 20 * step, start.y + 2 * step});
  }
  foundation::RunLoop::main().runUntilIdle();
  return phone;
}

ui::ViewPtr menuOpen(const Context&) {
  seedStore();
  auto review = reviewScreen(kReviewSubjectToday, "数学", "set-math");
  auto phone = phoneWith(review);
  review->moreAction();
  advance(0.5);
  return phone;
}

ui::ViewPtr guidePage(const Context&) {
  seedStore();
  GuideManager::sharedInstance().setFinishGuide1_inReview(false);
  auto phone = phoneWith(reviewScreen(kReviewSubjectToday, "数学", "set-math"));
  GuideManager::sharedInstance().setFinishGuide1_inReview(true);
  return phone;
}

// A 数学 run answered to its end: one mastery row and the four subjects still due as tiles.
ui::ViewPtr resultPanel(const Context&) {
  seedStore(false);
  auto review = reviewScreen(kReviewSubjectToday, "数学", "set-math");
  auto phone = phoneWith(review);
  for (int answer = 0; answer < 2; ++answer) {
    review->nopeFrontCardView();
    advance(1);
  }
  advance(1.5);
  return phone;
}

ui::ViewPtr planSettings(const Context&) {
  seedStore();
  return phoneWith(PlanSettingVC::create());
}

// Both forms of the subject tile on a light page: due counts (from today's plan) above, images below.
class TilePage : public ui::View {
 public:
  using ui::View::View;
  std::vector<std::shared_ptr<Subject>> subjects;
};

ui::ViewPtr courseViews(const Context&) {
  seedStore();
  auto page = std::make_shared<TilePage>(Rect(0, 0, 375, 300));
  page->setBackgroundColor(graphics::Color::white());
  const char* names[] = {"数学", "物理", "化学", "英语"};
  auto plans = store::mainContext().findAll<ReviewPlain>("user_id == %@", {std::string(kUser)});
  for (int i = 0; i < 4; ++i) {
    const double x = 10 + i * 90;
    for (const auto& plan : plans) {
      if (plan->name.value_or("") != names[i]) continue;
      page->addSubview(CourseView::initWithFrame_andCouserID(Rect(x, 40, 80, 80), *plan));
    }
    auto subject = std::make_shared<Subject>();
    subject->name = names[i];
    page->subjects.push_back(subject);
    page->addSubview(CourseView::initWithFrame_andSubject(Rect(x, 170, 80, 80), subject));
  }
  auto caption = [&](const char* text, double y) {
    auto label = ui::Label::create(Rect(10, y, 355, 24));
    label->setText(text);
    label->setTextColor(graphics::Color::fromRGBA8(120, 120, 120));
    label->setFont(graphics::Font::systemFont(13));
    page->addSubview(label);
  };
  caption("CourseView 复习数量（今日待复习）", 10);
  caption("CourseView 科目图片", 140);
  return page;
}

const Registration kPictures[] = {
    {"review-1-question", questionShown},  {"review-2-answer", answerShown},
    {"review-3-answer-picture", answerWithPicture}, {"review-4-drag-label", dragWithLabel},
    {"review-5-menu", menuOpen},           {"review-6-guide", guidePage},
    {"review-7-result", resultPanel},      {"review-plan-settings", planSettings},
    {"review-course-view-forms", courseViews},
};

}  // namespace
}  // namespace gallery
