/*
 * Lays out one entry row: the question as rendered HTML, then either the rendered answer with a
 * thin bar at its left or a hint label, and a check box at the right edge.
 * setWikiData_andExpend_andChecked renders only what changed since the last call, using the entry
 * object's address as the key, and placeViews then positions every view from the rendered heights.
 * The static height function does not use the cell's views; it measures through NoteTextHeights
 * with its own image limits. A tap on the box flips it and reports the entry through
 * cellCheckedBlock_, and layoutSubviews keeps the box in step with isChecked_.
 */
#include "library/wiki_cell.h"

#include "common/screen_layout.h"
#include "library/note_text_heights.h"
#include "plan/palette.h"
#include "platform/graphics/image.h"

namespace {

using graphics::Rect;

// The answer starts at x 25 rather than the title's 15, so it is 10 narrower: on a 375-wide screen
// the title is 310 wide and the answer 300.
double titleWidth() { return screenWidth() - 65; }
double answerWidth() { return screenWidth() - 75; }

// The options the cell renders with: images up to (W − 65) by (W − 65).
NoteRenderOptions cellOptions() {
  const double side = screenWidth() - 65;
  return NoteRenderOptions::withMaxImageSize(graphics::Size{side, side});
}

// The options row heights are measured with: images up to (W − 25) by H.
NoteRenderOptions measuringOptions() {
  return NoteRenderOptions::withMaxImageSize(graphics::Size{screenWidth() - 25, screenHeight()});
}

}  // namespace

WikiCell::WikiCell(std::string reuseIdentifier) : ui::TableViewCell(std::move(reuseIdentifier)) {
  answerLabel_ = ui::Label::create();
  answerLabel_->setText(kAnswerHint);
  answerLabel_->setTextColor(palette::kLightGrey);
  answerLabel_->setFont(graphics::Font::systemFont(13));
  contentView()->addSubview(answerLabel_);

  // A 30 by 30 box placed 35 from the right edge and 10 from the top.
  checkBox_ = ui::Button::create(Rect(screenWidth() - 35, 10, 30, 30));
  checkBox_->setImage(graphics::bundleImage("unchecked"));
  checkBox_->setImage(graphics::bundleImage("checked"), ui::ControlStates::Selected);
  checkBox_->addAction(ui::ControlEvent::TouchUpInside,
                       [this](ui::Control& sender) { checkedAction(static_cast<ui::Button&>(sender)); });
  contentView()->addSubview(checkBox_);

  leftSepView_ = ui::View::create();
  leftSepView_->setBackgroundColor(palette::kLightGrey);
  // The bar stays hidden until an answer is shown.
  leftSepView_->setHidden(true);
  contentView()->addSubview(leftSepView_);

  // Opening a long answer never parses it on the main thread; the views are placed again once it is parsed.
  for (RenderedNoteText* text : {&title_, &content_}) text->renderLongTextsInBackground([this] { placeViews(); });
}

void WikiCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  bool dropped = false;
  // The drop comes before the ||, so both texts are dropped even after the first one reports true.
  for (RenderedNoteText* text : {&title_, &content_}) dropped = text->dropRendering() || dropped;
  // A dropped text shows nothing: the next entry given, even this one, is rendered again.
  if (dropped) cellHash_ = 0;
}

const std::shared_ptr<html::AttributedTextView>& WikiCell::titleContentView() {
  const auto& view = title_.textView();
  // A text view is attached on first access, below the check box so that the box stays on top, and
  // it gets the current text delegate at that point.
  if (!view->superview()) {
    view->setDelegate(textDelegate_);
    contentView()->insertSubviewBelow(view, *checkBox_);
  }
  return view;
}

const std::shared_ptr<html::AttributedTextView>& WikiCell::contentContentView() {
  const auto& view = content_.textView();
  if (!view->superview()) {
    view->setDelegate(textDelegate_);
    contentView()->insertSubviewBelow(view, *checkBox_);
  }
  return view;
}

// Views that are not attached yet get this delegate later, when the accessors attach them.
void WikiCell::setTextDelegate(std::weak_ptr<html::AttributedTextViewDelegate> delegate) {
  textDelegate_ = std::move(delegate);
  if (title_.textView()->superview()) title_.textView()->setDelegate(textDelegate_);
  if (content_.textView()->superview()) content_.textView()->setDelegate(textDelegate_);
}

void WikiCell::render(RenderedNoteText& text, const std::string& html) {
  // renderCount_ goes up only when setHtmlString returns true.
  if (text.setHtmlString(html, cellOptions())) ++renderCount_;
}

void WikiCell::setWikiData_andExpend_andChecked(std::shared_ptr<const Wiki> entry, bool expand, bool checked) {
  wikiData_ = std::move(entry);
  isChecked_ = checked;
  // With a null entry the check state is still stored, but the views keep whatever they showed
  // before.
  if (!wikiData_) return;
  const auto hash = reinterpret_cast<uintptr_t>(wikiData_.get());
  // Both accessors run so the two text views are attached before anything is rendered into them.
  titleContentView();
  contentContentView();
  // A different Wiki object is rendered anew even when its contents are equal; after a drop in
  // prepareForReuse, cellHash_ is 0, so even the same entry is rendered again.
  if (hash != cellHash_) {
    render(title_, wikiData_->title);
    if (expand) render(content_, wikiData_->content);
    else content_.dropRendering();  // the answer of the entry shown before
  } else if (isExpand_ != expand) {
    // When only the expand flag changed, the answer is rendered again whether it opens or closes.
    render(content_, wikiData_->content);
  }
  isExpand_ = expand;
  cellHash_ = hash;
  placeViews();
}

void WikiCell::placeViews() {
  const auto& title = titleContentView();
  // The title is at y 10 and whatever sits below it starts at t + 20, leaving a 10-point gap.
  const double t = title->sizeThatFits(graphics::Size{titleWidth(), 0}).height;
  title->setFrame(Rect(15, 10, titleWidth(), t));
  const auto& content = contentContentView();
  if (isExpand_) {
    const double a = content->sizeThatFits(graphics::Size{answerWidth(), 0}).height;
    content->setFrame(Rect(25, t + 20, answerWidth(), a));
    content->setHidden(false);
    // The bar is 1 wide at x 13 and spans the answer's full height.
    leftSepView_->setFrame(Rect(13, t + 20, 1, a));
    leftSepView_->setHidden(false);
    answerLabel_->setHidden(true);
  } else {
    answerLabel_->setFrame(Rect(15, t + 20, 100, 20));
    answerLabel_->setHidden(false);
    content->setHidden(true);
    leftSepView_->setHidden(true);
  }
  // The layout is forced now so that layoutSubviews applies the check state at once.
  setNeedsLayout();
  layoutIfNeeded();
}

double WikiCell::getCellHeightWithCellData_andExpend(const Wiki& entry, bool expand) {
  auto& cache = NoteTextHeights::shared();
  const NoteRenderOptions options = measuringOptions();
  const double t = cache.heightOf(entry.title, titleWidth(), options);
  const double a = expand ? cache.heightOf(entry.content, answerWidth(), options) : 20;
  // The result matches placeViews: 10 above the title, a 10 gap, the answer or the 20-tall hint,
  // then 5 below. For example, with t = 40 and collapsed, the height is 40 + 10 + 5 + 5 + 20 + 5 =
  // 85, and the hint spans y 60 to 80.
  return t + 10 + 5 + 5 + a + 5;
}

void WikiCell::checkedAction(ui::Button& sender) {
  // The box is flipped first and isChecked_ follows it; the block gets only the entry, not the new
  // state, and nothing is reported without a block or an entry.
  sender.setSelected(!sender.isSelected());
  isChecked_ = sender.isSelected();
  if (cellCheckedBlock_ && wikiData_) cellCheckedBlock_(wikiData_);
}

void WikiCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  // A reused cell shows the check state it was last given, not the box's old selection.
  checkBox_->setSelected(isChecked_);
}
