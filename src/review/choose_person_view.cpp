#include "review/choose_person_view.h"

#include "model/user_manager.h"
#include "platform/foundation/log.h"
#include "platform/graphics/image.h"
#include "platform/store/store.h"
#include "platform/ui/gesture.h"
#include "review/review_vc.h"

namespace {

using graphics::Rect;

constexpr const char* kSetOfUser = "user_id == %@ AND native_set_id == %@ AND isdelete == %@";
constexpr double kNoteFontSize = 18;

// Centres within `room` when the text fits, else starts at `otherwise`.
double verticalStart(double room, double height, double otherwise) {
  const float y = static_cast<float>((room - height) / 2);
  return y > 0 ? y : otherwise;
}

}  // namespace

ChoosePersonView::ChoosePersonView(const Rect& frame, std::shared_ptr<Memo> memo, SWKSwipeToChooseViewOptions options)
    : SWKSwipeToChooseView(frame, std::move(options)), memo_(std::move(memo)) {
  memoSet_ = store::mainContext().findFirst<MemoSet>(
      kSetOfUser, {UserManager::sharedInstance().getUser_id().value_or(""), memo_->native_set_id, false});
  setBackgroundColor(graphics::Color::white());
  constructInformationView();
  setBackgroundColor(graphics::Color::white());
}

ui::ViewPtr ChoosePersonView::makeNoteTextView(const std::string& text, double width, double& height) const {
  auto label = ui::Label::create(Rect(0, 0, width, 0));
  label->setBackgroundColor(graphics::Color::white());
  label->setFont(graphics::Font::systemFont(kNoteFontSize));
  label->setTextAlignment(graphics::TextAlignment::Center);
  label->setNumberOfLines(0);
  label->setLineBreakMode(graphics::LineBreakMode::WordWrap);
  label->setText(text);
  height = label->sizeThatFits(graphics::Size{width, 0}).height;
  return label;
}

void ChoosePersonView::constructInformationView() {
  const double w = bounds().width();
  const double h = bounds().height();

  titleLabel_ = ui::Label::create(Rect(10, 5, w - 20, 40));
  titleLabel_->setText(memoSet_ ? memoSet_->set_name.value_or("") : "");
  addSubview(titleLabel_);
  seperateView_ = ui::ImageView::create(Rect(10, 45, w - 20, 2));
  seperateView_->setImageNamed("review_sep");
  addSubview(seperateView_);

  questionBGView_ = ui::View::create(Rect(0, 47, w, h - 47));
  questionBGView_->setBackgroundColor(graphics::Color::white());
  questionView_ = ui::ScrollView::create(Rect(0, 0, w, h - 97));
  questionView_->setBackgroundColor(graphics::Color::white());
  questionBGView_->addSubview(questionView_);
  seeAnswerBtn_ = ui::Button::create(Rect(0, h - 97, w, 50));
  seeAnswerBtn_->setBackgroundColor(graphics::Color::white());
  seeAnswerBtn_->setTitle("查看答案");
  seeAnswerBtn_->setTitleColor(graphics::Color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1});
  seeAnswerBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { replaceView(); });
  questionBGView_->addSubview(seeAnswerBtn_);

  const double textWidth = static_cast<float>(w - 20);
  double q = 0;
  questionLabel_ = makeNoteTextView(memo_->title.value_or(""), textWidth, q);
  questionLabel_->setUserInteractionEnabled(true);
  questionLabel_->setFrame(Rect(10, verticalStart(h - 97, q, 47), textWidth, q));
  questionView_->addSubview(questionLabel_);
  questionView_->setContentSize(graphics::Size{w, q + 50});

  answerView_ = ui::ScrollView::create(Rect(0, 47, w, h - 47));
  answerView_->setBackgroundColor(graphics::Color::white());
  answerView_->setShowsVerticalScrollIndicator(true);
  foundation::debugLogf("content=======%s", memo_->content.value_or("").c_str());
  double a = 0;
  answerTV_ = makeNoteTextView(memo_->content.value_or(""), textWidth, a);
  answerTV_->setUserInteractionEnabled(true);
  const double answerY = verticalStart(h - 47, a, 0);
  answerTV_->setFrame(Rect(10, answerY, textWidth, a + 10));
  answerView_->addSubview(answerTV_);
  answerView_->setContentSize(graphics::Size{w, answerY + a + 10});

  // The answer lowest, the question panel over it, the stamped labels above both.
  insertSubviewAt(questionBGView_, 0);
  insertSubviewAt(answerView_, 0);

  addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { replaceView(); }));
}

void ChoosePersonView::replaceView() {
  if (auto parent = parentVC_.lock()) parent->middleBtnActionWithoutDelegate();
  replaceViewWithoutDelegate();
}

void ChoosePersonView::replaceViewWithoutDelegate() {
  isShow_answer_ = !isShow_answer_;
  const bool showAnswer = isShow_answer_;
  ui::animate(kFadeDuration, [&] {
    questionBGView_->setAlpha(showAnswer ? 0 : 1);
    answerView_->setAlpha(showAnswer ? 1 : 0);
  });
}
