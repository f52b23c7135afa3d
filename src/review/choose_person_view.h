// The review card: one note on a swipe card. The name of the note's set over a separator, then either
// the question panel (the question and a "查看答案" button) or the answer panel; a tap on the button or
// anywhere on the card cross-fades between the two.
//
// The question and the answer are note HTML, shown on the shared note display (notedisplay/note_display.h)
// with the render options the screen builds for the card; the text views' delegate (the screen's note
// display) places the views for images, links and coloured blocks, so an image tap opens the viewer.
//
// A text of more than RenderedNoteText::kBackgroundBytes is parsed on a background queue: the card shows
// at once with that panel empty, and the text comes into it (placed as above) when it is parsed. A text
// replaced meanwhile (reloadContent) or a card let go of (swiped away) drops its parse.
//
// The answer state flips when the cross-fade starts, and the fade runs from what is seen to the new
// state's panels, so a second toggle during a fade simply wins: the state, the review screen's buttons
// and the panel finally seen always agree.
//
// Main thread only.
#pragma once

#include <memory>

#include "model/memo.h"
#include "model/memo_set.h"
#include "notedisplay/note_display.h"
#include "notedisplay/note_render_options.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "review/swk_swipe_to_choose_view.h"

class ReviewVC;

class ChoosePersonView : public SWKSwipeToChooseView {
 public:
  // The cross-fade between the panels, in seconds.
  static constexpr double kFadeDuration = 0.5;

  // How a note text is wrapped before it is rendered (%s: the stored title or content).
  static std::string wrappedNoteHtml(const std::string& text);

  // `textDelegate` is held weakly and given to both text views.
  ChoosePersonView(const graphics::Rect& frame, std::shared_ptr<Memo> memo, SWKSwipeToChooseViewOptions options,
                   NoteRenderOptions renderOptions, std::weak_ptr<html::AttributedTextViewDelegate> textDelegate);
  static std::shared_ptr<ChoosePersonView> initWithFrame_memo_options_andDic_andDelegate(
      const graphics::Rect& frame, std::shared_ptr<Memo> memo, SWKSwipeToChooseViewOptions options,
      NoteRenderOptions renderOptions, std::weak_ptr<html::AttributedTextViewDelegate> textDelegate) {
    return std::make_shared<ChoosePersonView>(frame, std::move(memo), std::move(options), std::move(renderOptions),
                                              std::move(textDelegate));
  }

  const std::shared_ptr<Memo>& memo() const { return memo_; }
  const std::shared_ptr<MemoSet>& memoSet() const { return memoSet_; }
  // Told when the card toggles its answer itself.
  void setParentVC(std::weak_ptr<ReviewVC> parent) { parentVC_ = std::move(parent); }
  // The delegate of both text views (views for images, links and coloured blocks).
  void setTextDelegate(std::weak_ptr<html::AttributedTextViewDelegate> delegate);
  const NoteRenderOptions& renderOptions() const { return renderOptions_; }
  bool isShow_answer() const { return isShow_answer_; }

  // Shows the note as it is now (after it was changed in the note editor): the set name and whichever
  // text changed, laid out again; the panel shown stays. A text that did not change is not rendered.
  void reloadContent();

  // The toggle the card runs itself (button or tap): tells the screen, then cross-fades.
  void replaceView();
  // The cross-fade alone; the screen calls it for its own answer button.
  void replaceViewWithoutDelegate();

  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
  const ui::ViewPtr& questionBGView() const { return questionBGView_; }
  const std::shared_ptr<ui::ScrollView>& questionView() const { return questionView_; }
  const std::shared_ptr<html::AttributedTextView>& questionLabel() { return question_.textView(); }
  const std::shared_ptr<ui::Button>& seeAnswerBtn() const { return seeAnswerBtn_; }
  const std::shared_ptr<ui::ScrollView>& answerView() const { return answerView_; }
  const std::shared_ptr<html::AttributedTextView>& answerTV() { return answer_.textView(); }

 private:
  void constructInformationView();
  std::shared_ptr<MemoSet> findMemoSet() const;
  // The width the texts are laid out at, and the height `text` needs at it.
  double textWidth() const;
  double textHeight(RenderedNoteText& text);
  // Renders the note text into `text` (unless unchanged) and answers the height it needs at `width`.
  double makeNoteTextView(RenderedNoteText& text, const std::string& noteText, double width);
  // Renders both texts and places them in their panels.
  void layoutNoteTexts();
  // The question's (answer's) text view and its scroll view's content for a text of that height.
  void placeQuestion(double height);
  void placeAnswer(double height);

  std::shared_ptr<Memo> memo_;
  std::shared_ptr<MemoSet> memoSet_;
  std::weak_ptr<ReviewVC> parentVC_;
  NoteRenderOptions renderOptions_;
  std::weak_ptr<html::AttributedTextViewDelegate> textDelegate_;
  bool isShow_answer_ = false;

  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> seperateView_;
  ui::ViewPtr questionBGView_;
  std::shared_ptr<ui::ScrollView> questionView_;
  RenderedNoteText question_;
  std::shared_ptr<ui::Button> seeAnswerBtn_;
  std::shared_ptr<ui::ScrollView> answerView_;
  RenderedNoteText answer_;
};
