/*
 * Draws one note of a list as a table cell and works out the row height that cell needs. The cell
 * owns two RenderedNoteText objects whose text views are made on first use, then placed and
 * measured in layoutSubviews. heightsOf applies the same geometry through NoteTextHeights, so the
 * list's row heights agree with the cell's layout. NoteRowHashes keeps one hash pair per list row
 * so that neither path hashes a note again.
 */
#include "library/detail_cell.h"

#include "common/screen_layout.h"
#include "library/note_text_heights.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/graphics/image.h"

namespace {

using graphics::Rect;

constexpr double kTextLeft = 73;
constexpr double kTextTop = 20;
constexpr double kTextInset = 5;
// The part of the width the texts do not get: their left edge and a margin at the right.
constexpr double kTextWidthLess = 88;
// A text at most this high counts as short and gets a fixed height.
constexpr double kShortText = 40;
// A short question is laid out at this height. Both constants also serve as the short-text heights
// in heightsOf.
constexpr double kShortQuestion = 50;
constexpr double kShortAnswer = 50;

// Levels 1 to 3 pick their own picture. Zero, negatives and anything above 3 all fall to
// "zhangwodu0".
const char* masteryImage(int32_t level) {
  switch (level) {
    case 1: return "zhangwodu1";
    case 2: return "zhangwodu2";
    case 3: return "zhangwodu3";
    default: return "zhangwodu0";
  }
}

// A text attribute's value without copying it (a note may hold megabytes).
const std::string& textOf(const store::Text& text) {
  // A function-local static, so the reference returned for an absent text stays valid after the
  // call.
  static const std::string empty;
  return text ? *text : empty;
}

// Declared here because its body comes after the DetailCell members that call it.
double heightsOf(const std::string& question, uint64_t questionHash, const std::string& answer, uint64_t answerHash);

std::shared_ptr<ui::ImageView> icon(const char* name) {
  auto view = ui::ImageView::create(Rect(15, kTextTop, 40, 40));
  view->setImageNamed(name);
  return view;
}

}  // namespace

NoteTextHashes NoteTextHashes::of(const Memo& memo) {
  return NoteTextHashes{noteHtmlHash(textOf(memo.title)), noteHtmlHash(textOf(memo.content))};
}

void NoteRowHashes::erase(size_t index) {
  // Later entries move down one place, keeping each hash at its note's index. An index past the
  // end is ignored.
  if (index < hashes_.size()) hashes_.erase(hashes_.begin() + std::ptrdiff_t(index));
}

const NoteTextHashes& NoteRowHashes::of(size_t index, const Memo& memo) {
  // Grows the vector with empty slots up to index, then hashes the note only when its slot is
  // empty. The returned reference lives inside the vector, so a later call that resizes it, erase
  // or reset can invalidate it; use it at once.
  if (index >= hashes_.size()) hashes_.resize(index + 1);
  if (!hashes_[index]) hashes_[index] = NoteTextHashes::of(memo);
  return *hashes_[index];
}

// The text views are not added here. textView adds each one on the first text, above the icons,
// the line and the mastery image.
DetailCell::DetailCell(std::string reuseIdentifier) : ui::TableViewCell(std::move(reuseIdentifier)) {
  setSelectionStyle(ui::CellSelectionStyle::None);
  imageView1_ = icon("question_iv");
  imageView2_ = icon("answer_iv");
  zhangwoIV_ = ui::ImageView::create();
  sepView_ = ui::View::create();
  sepView_->setBackgroundColor(UIColorUtil::colorWithHexString("#c0c0c0"));
  for (const ui::ViewPtr& view : {ui::ViewPtr(imageView1_), ui::ViewPtr(imageView2_), ui::ViewPtr(zhangwoIV_), sepView_}) {
    contentView()->addSubview(view);
  }
  // Filling a cell never parses a long note on the main thread; the cell is laid out again once it is parsed.
  for (RenderedNoteText* text : {&question_, &answer_}) text->renderLongTextsInBackground([this] { setNeedsLayout(); });
}

void DetailCell::setTextDelegate(std::weak_ptr<html::AttributedTextViewDelegate> delegate) {
  // The delegate is kept for text views made later and passed at once to those that already exist.
  textDelegate_ = delegate;
  for (const auto& view : {questionView_, answerView_}) {
    if (view) view->setDelegate(delegate);
  }
}

// The text view of `text`, made and placed on its first use.
std::shared_ptr<html::AttributedTextView> DetailCell::textView(RenderedNoteText& text, bool insets) {
  const auto& view = text.textView();
  // Having no superview marks a view that is not yet placed. It gets zero height until
  // layoutSubviews measures it, and only the question gets the 5-point insets.
  if (!view->superview()) {
    view->setFrame(Rect(kTextLeft, 0, bounds().width() - kTextWidthLess, 0));
    if (insets) view->setEdgeInsets(graphics::EdgeInsets{kTextInset, kTextInset, kTextInset, kTextInset});
    view->setUserInteractionEnabled(true);
    view->setDelegate(textDelegate_);
    contentView()->addSubview(view);
  }
  return view;
}

void DetailCell::setQuestionHtmlString_withOption(const std::string& html, const NoteRenderOptions& options) {
  // setHtmlString reports whether the text changed, and only then is a new layout requested.
  if (question_.setHtmlString(html, options)) setNeedsLayout();
  questionView_ = textView(question_, true);
}

void DetailCell::setAnswerHtmlString_withOption(const std::string& html, const NoteRenderOptions& options) {
  if (answer_.setHtmlString(html, options)) setNeedsLayout();
  answerView_ = textView(answer_, false);
}

void DetailCell::setZhangwodu(int32_t level) {
  zhangwodu_ = level;
  zhangwoIV_->setImageNamed(masteryImage(level));
  setNeedsLayout();
  // layoutIfNeeded places the mastery icon and the texts now rather than at the next layout pass.
  layoutIfNeeded();
}

void DetailCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const double w = bounds().width();
  const double h = bounds().height();
  const double textWidth = w - kTextWidthLess;
  // Example with w = 375, so textWidth is 287. A question needing 30 points keeps q = 50, which
  // puts the line at 75 and the answer at 86. A question needing 120 puts the line at 145 and the
  // answer at 156.
  double q = kShortQuestion;
  if (questionView_) {
    const double needed = questionView_->sizeThatFits(graphics::Size{textWidth, 0}).height;
    if (needed > kShortText) q = needed;
    questionView_->setFrame(Rect(kTextLeft, kTextTop, textWidth, q));
  }
  sepView_->setFrame(Rect(kTextLeft, kTextTop + q + 5, w, 1));
  const double answerTop = kTextTop + q + 16;
  if (answerView_) {
    // The answer gets exactly the height it measures. Its short minimum applies only in heightsOf.
    answerView_->setFrame(Rect(kTextLeft, answerTop, textWidth, answerView_->sizeThatFits(graphics::Size{textWidth, 0}).height));
  }
  imageView1_->setFrame(Rect(15, kTextTop, 40, 40));
  imageView2_->setFrame(Rect(15, answerTop, 40, 40));
  // The mastery icon is pinned near the bottom right: 15 points above the bottom edge and 65 from
  // the right.
  zhangwoIV_->setFrame(Rect(w - 65, h - 15, 48, 11));
}

void DetailCell::showNote(const Memo& memo, graphics::Size listBounds,
                          std::weak_ptr<html::AttributedTextViewDelegate> delegate) {
  showNote(memo, NoteTextHashes::of(memo), listBounds, std::move(delegate));
}

void DetailCell::showNote(const Memo& memo, const NoteTextHashes& hashes, graphics::Size listBounds,
                          std::weak_ptr<html::AttributedTextViewDelegate> delegate) {
  // Images may be at most the list's bounds less 90 points each way. heightsOf takes the same
  // margin from the main screen instead.
  const NoteRenderOptions options =
      NoteRenderOptions::withMaxImageSize(graphics::Size{listBounds.width - 90, listBounds.height - 90});
  // The delegate goes first so that textView hands it to the views it creates below.
  setTextDelegate(std::move(delegate));
  if (question_.setHtmlString(textOf(memo.title), hashes.question, options)) setNeedsLayout();
  questionView_ = textView(question_, true);
  if (answer_.setHtmlString(textOf(memo.content), hashes.answer, options)) setNeedsLayout();
  answerView_ = textView(answer_, false);
}

double DetailCell::heightForTexts(const std::string& question, const std::string& answer) {
  // Hashes both texts on every call. Lists instead pass the hashes they keep through
  // getHeightByData.
  return heightsOf(question, noteHtmlHash(question), answer, noteHtmlHash(answer));
}

namespace {

double heightsOf(const std::string& question, uint64_t questionHash, const std::string& answer, uint64_t answerHash) {
  const double W = screenWidth();
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(graphics::Size{W - 90, screenHeight() - 90});
  // One view with 5-point insets measures both texts at W - 88.
  const double textWidth = W - kTextWidthLess - 2 * kTextInset;
  NoteTextHeights& heights = NoteTextHeights::shared();
  // Each height adds the 10 points of insets back. Example with W = 375, so textWidth is 277: a
  // question measuring 30 gives q = 40, which is not above 40 and counts as 70. An answer
  // measuring 100 gives a = 110. The row is 110 + 70 + 31 = 211.
  const double q = heights.heightOf(question, questionHash, textWidth, options) + 2 * kTextInset;
  const double a = heights.heightOf(answer, answerHash, textWidth, options) + 2 * kTextInset;
  // This mirrors layoutSubviews. The +20 is the question's top margin, and 31 is the 16 points
  // from question to answer plus the 15 kept at the bottom for the mastery icon.
  return (a > kShortText ? a : kShortAnswer) + (q > kShortText ? q + 20 : kShortQuestion + 20) + 6 + 10 + 15;
}

}  // namespace

std::shared_ptr<DetailCell> DetailCell::dequeue(ui::TableView& table) {
  // A pooled cell of another class under this identifier is not used; a new cell is made instead.
  if (auto cell = std::dynamic_pointer_cast<DetailCell>(table.dequeueReusableCellWithIdentifier(kReuseIdentifier))) {
    return cell;
  }
  return initWithReuseIdentifier(kReuseIdentifier);
}

ui::TableViewCellPtr DetailCell::separatorCell(ui::TableView& table) {
  // A pooled separator is returned as it is. Only a new one gets its band, sized to the screen's
  // width at creation.
  if (auto cell = table.dequeueReusableCellWithIdentifier(kSeparatorReuseIdentifier)) return cell;
  auto cell = ui::TableViewCell::create(kSeparatorReuseIdentifier);
  cell->setSelectionStyle(ui::CellSelectionStyle::None);
  auto band = ui::View::create(Rect(0, 0, screenWidth(), kSeparatorHeight));
  band->setBackgroundColor(palette::kPageGrey);
  cell->contentView()->addSubview(band);
  return cell;
}

// Hashes the note on each call. The overload that takes hashes lets a list reuse the ones
// NoteRowHashes keeps.
double DetailCell::getHeightByData(const Memo& memo) { return getHeightByData(memo, NoteTextHashes::of(memo)); }

double DetailCell::getHeightByData(const Memo& memo, const NoteTextHashes& hashes) {
  return heightsOf(textOf(memo.title), hashes.question, textOf(memo.content), hashes.answer);
}
