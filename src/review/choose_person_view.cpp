/*
 * A card in a swipe-to-choose stack for one memo. It shows the memo set's name at the top, the
 * memo's title as a question in a scrolling panel above a "查看答案" button, and the memo's content as
 * an answer in a second scrolling panel over the same area. Each text is wrapped in a centred HTML
 * block and laid out by a RenderedNoteText, and its panel is placed again whenever the known text
 * height changes. A tap on the card or the button fades between question and answer. reloadContent
 * queries the set again and lays out both texts once more.
 */
#include "review/choose_person_view.h"

#include "model/user_manager.h"
#include "plan/palette.h"
#include "platform/foundation/log.h"
#include "platform/graphics/image.h"
#include "platform/html/text_view.h"
#include "platform/store/store.h"
#include "platform/ui/gesture.h"
#include "review/review_vc.h"

namespace {

using graphics::Rect;

// Filled in order by findMemoSet with the user id, the memo's native_set_id and false, so only a
// set that is not deleted matches.
constexpr const char* kSetOfUser = "user_id == %@ AND native_set_id == %@ AND isdelete == %@";
constexpr const char* kNoteWrapperHead = "<div style='margin-left:auto;margin-right:auto;text-align:center;font-size:18'>";
constexpr const char* kNoteWrapperTail = "</div>";
constexpr double kQuestionInset = 5;

// Centres within `room` when the text fits, else starts at `otherwise`.
double verticalStart(double room, double height, double otherwise) {
  // For example, a room of 400 and a height of 100 give 150. A height of 500 gives -50, so
  // `otherwise` is used. An exact fit (0) also falls back to `otherwise`.
  const float y = static_cast<float>((room - height) / 2);
  return y > 0 ? y : otherwise;
}

}  // namespace

// The note text goes inside the div unescaped, and the reserve is exactly the final length.
std::string ChoosePersonView::wrappedNoteHtml(const std::string& text) {
  const std::string_view head = kNoteWrapperHead, tail = kNoteWrapperTail;
  std::string html;
  html.reserve(head.size() + text.size() + tail.size());
  return html.append(head).append(text).append(tail);
}

ChoosePersonView::ChoosePersonView(const Rect& frame, std::shared_ptr<Memo> memo, SWKSwipeToChooseViewOptions options,
                                   NoteRenderOptions renderOptions,
                                   std::weak_ptr<html::AttributedTextViewDelegate> textDelegate)
    : SWKSwipeToChooseView(frame, std::move(options)),
      memo_(std::move(memo)),
      renderOptions_(std::move(renderOptions)),
      textDelegate_(std::move(textDelegate)) {
  // This must come before constructInformationView, which reads the set's name for the title
  // label.
  memoSet_ = findMemoSet();
  setBackgroundColor(graphics::Color::white());
  // Opening a card never parses a long note on the main thread: the card shows at once, a long text
  // comes into its panel when parsed. A card let go of meanwhile drops the parse (RenderedNoteText).
  question_.renderLongTextsInBackground([this] { placeQuestion(textHeight(question_)); });
  answer_.renderLongTextsInBackground([this] { placeAnswer(textHeight(answer_)); });
  constructInformationView();
  setBackgroundColor(graphics::Color::white());
}

std::shared_ptr<MemoSet> ChoosePersonView::findMemoSet() const {
  // Without a signed-in user the id is an empty string. When nothing matches, the result is empty
  // and the title shows "".
  return store::mainContext().findFirst<MemoSet>(
      kSetOfUser, {UserManager::sharedInstance().getUser_id().value_or(""), memo_->native_set_id, false});
}

void ChoosePersonView::setTextDelegate(std::weak_ptr<html::AttributedTextViewDelegate> delegate) {
  textDelegate_ = std::move(delegate);
  // Also pushed into the existing text views; makeNoteTextView sets the current delegate again on
  // each layout.
  question_.textView()->setDelegate(textDelegate_);
  answer_.textView()->setDelegate(textDelegate_);
}

// This leaves a 10-point margin on each side: a 320-wide card lays out text 300 wide.
double ChoosePersonView::textWidth() const { return static_cast<float>(bounds().width() - 20); }

double ChoosePersonView::textHeight(RenderedNoteText& text) {
  return text.textView()->sizeThatFits(graphics::Size{textWidth(), 0}).height;
}

double ChoosePersonView::makeNoteTextView(RenderedNoteText& text, const std::string& noteText, double width) {
  std::string html = wrappedNoteHtml(noteText);
  // The hash covers the wrapped HTML, not the raw note.
  const uint64_t hash = noteHtmlHash(html);
  text.setHtmlString(std::move(html), hash, renderOptions_);
  const auto& view = text.textView();
  view->setBackgroundColor(graphics::Color::white());
  view->setUserInteractionEnabled(true);
  view->setDelegate(textDelegate_);
  // A long note is laid out as it is read: its panel follows the height as it becomes known.
  const bool isQuestion = &text == &question_;
  // The weak pointer stops the text view's handler from keeping the card alive. `width` is fixed
  // at layout time.
  view->setHeightChangeHandler([weak = weak_from_this(), isQuestion, width](html::AttributedTextView& changed) {
    auto self = std::static_pointer_cast<ChoosePersonView>(weak.lock());
    if (!self) return;
    const double height = changed.sizeThatFits(graphics::Size{width, 0}).height;
    if (isQuestion) self->placeQuestion(height);
    else self->placeAnswer(height);
  });
  // The height known now; the handler above places the panel again if it grows.
  return view->sizeThatFits(graphics::Size{width, 0}).height;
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

  // Example with h = 480: the title is at 5–45 and the separator at 45–47. The question panel
  // spans 47–480, with its scroll view 383 high and the button at 383–433 inside it, ending at the
  // panel's bottom.
  questionBGView_ = ui::View::create(Rect(0, 47, w, h - 47));
  questionBGView_->setBackgroundColor(graphics::Color::white());
  questionView_ = ui::ScrollView::create(Rect(0, 0, w, h - 97));
  questionView_->setBackgroundColor(graphics::Color::white());
  questionBGView_->addSubview(questionView_);
  seeAnswerBtn_ = ui::Button::create(Rect(0, h - 97, w, 50));
  seeAnswerBtn_->setBackgroundColor(graphics::Color::white());
  seeAnswerBtn_->setTitle("查看答案");
  seeAnswerBtn_->setTitleColor(palette::kLightGrey);
  seeAnswerBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { replaceView(); });
  questionBGView_->addSubview(seeAnswerBtn_);
  question_.textView()->setEdgeInsets(graphics::EdgeInsets{kQuestionInset, kQuestionInset, kQuestionInset, kQuestionInset});
  questionView_->addSubview(question_.textView());

  // This covers the same area as the question panel; only the alphas set in
  // replaceViewWithoutDelegate decide which one is seen.
  answerView_ = ui::ScrollView::create(Rect(0, 47, w, h - 47));
  answerView_->setBackgroundColor(graphics::Color::white());
  answerView_->setShowsVerticalScrollIndicator(true);
  answerView_->addSubview(answer_.textView());
  // Its size only: a note of megabytes would hold the main thread up writing itself to the log.
  foundation::debugLogf("content=======%zu bytes", memo_->content ? memo_->content->size() : size_t(0));

  layoutNoteTexts();

  // The answer lowest, the question panel over it, the stamped labels above both.
  insertSubviewAt(questionBGView_, 0);
  insertSubviewAt(answerView_, 0);

  // A tap anywhere on the card does what the button does.
  addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { replaceView(); }));
}

// A short text is centred in its panel; a question taller than the room above the button starts 47
// points down, a tall answer at the top, and both scroll.
void ChoosePersonView::layoutNoteTexts() {
  // Static, so a missing title or content is laid out as empty text through a reference that stays
  // valid.
  static const std::string none;
  placeQuestion(makeNoteTextView(question_, memo_->title ? *memo_->title : none, textWidth()));
  placeAnswer(makeNoteTextView(answer_, memo_->content ? *memo_->content : none, textWidth()));
}

void ChoosePersonView::placeQuestion(double q) {
  const double w = bounds().width(), h = bounds().height();
  // The room is the scroll view's height. With h = 480, a 100-high question starts at 141.5, while
  // a 400-high one starts at 47. The content is 50 taller than the text.
  question_.textView()->setFrame(Rect(10, verticalStart(h - 97, q, 47), static_cast<float>(w - 20), q));
  questionView_->setContentSize(graphics::Size{w, q + 50});
}

void ChoosePersonView::placeAnswer(double a) {
  const double w = bounds().width(), h = bounds().height();
  // The room is the whole answer panel (h − 47). The frame is 10 taller than the text, and the
  // content reaches its bottom.
  const double answerY = verticalStart(h - 47, a, 0);
  answer_.textView()->setFrame(Rect(10, answerY, static_cast<float>(w - 20), a + 10));
  answerView_->setContentSize(graphics::Size{w, answerY + a + 10});
}

void ChoosePersonView::reloadContent() {
  // The existing text views are reused; only their HTML and frames change.
  memoSet_ = findMemoSet();
  titleLabel_->setText(memoSet_ ? memoSet_->set_name.value_or("") : "");
  layoutNoteTexts();
}

void ChoosePersonView::replaceView() {
  // The parent controller is told first when it still exists. replaceViewWithoutDelegate toggles
  // without telling it.
  if (auto parent = parentVC_.lock()) parent->middleBtnActionWithoutDelegate();
  replaceViewWithoutDelegate();
}

void ChoosePersonView::replaceViewWithoutDelegate() {
  // The flag flips before the fade. Both panels stay in the tree, so the hidden one only drops to
  // alpha 0.
  isShow_answer_ = !isShow_answer_;
  const bool showAnswer = isShow_answer_;
  ui::animate(kFadeDuration, [&] {
    questionBGView_->setAlpha(showAnswer ? 0 : 1);
    answerView_->setAlpha(showAnswer ? 1 : 0);
  });
}
