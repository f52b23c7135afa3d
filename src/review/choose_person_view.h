// The review card: one note on a swipe card. The name of the note's set over a separator, then either
// the question panel (the question and a "查看答案" button) or the answer panel; a tap on the button or
// anywhere on the card cross-fades between the two.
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

  ChoosePersonView(const graphics::Rect& frame, std::shared_ptr<Memo> memo, SWKSwipeToChooseViewOptions options);
  static std::shared_ptr<ChoosePersonView> initWithFrame_memo_options(const graphics::Rect& frame,
                                                                      std::shared_ptr<Memo> memo,
                                                                      SWKSwipeToChooseViewOptions options) {
    return std::make_shared<ChoosePersonView>(frame, std::move(memo), std::move(options));
  }

  const std::shared_ptr<Memo>& memo() const { return memo_; }
  const std::shared_ptr<MemoSet>& memoSet() const { return memoSet_; }
  // Told when the card toggles its answer itself.
  void setParentVC(std::weak_ptr<ReviewVC> parent) { parentVC_ = std::move(parent); }
  bool isShow_answer() const { return isShow_answer_; }

  // The toggle the card runs itself (button or tap): tells the screen, then cross-fades.
  void replaceView();
  // The cross-fade alone; the screen calls it for its own answer button.
  void replaceViewWithoutDelegate();

  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
  const ui::ViewPtr& questionBGView() const { return questionBGView_; }
  const std::shared_ptr<ui::ScrollView>& questionView() const { return questionView_; }
  const ui::ViewPtr& questionLabel() const { return questionLabel_; }
  const std::shared_ptr<ui::Button>& seeAnswerBtn() const { return seeAnswerBtn_; }
  const std::shared_ptr<ui::ScrollView>& answerView() const { return answerView_; }
  const ui::ViewPtr& answerTV() const { return answerTV_; }

 private:
  void constructInformationView();
  // A view showing the note text at `width`, and the height it needs there.
  ui::ViewPtr makeNoteTextView(const std::string& text, double width, double& height) const;

  std::shared_ptr<Memo> memo_;
  std::shared_ptr<MemoSet> memoSet_;
  std::weak_ptr<ReviewVC> parentVC_;
  bool isShow_answer_ = false;

  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> seperateView_;
  ui::ViewPtr questionBGView_;
  std::shared_ptr<ui::ScrollView> questionView_;
  ui::ViewPtr questionLabel_;
  std::shared_ptr<ui::Button> seeAnswerBtn_;
  std::shared_ptr<ui::ScrollView> answerView_;
  ui::ViewPtr answerTV_;
};
