// The review screen: a review run (review_run.h) shown as a stack of two swipe cards on green, with the
// run's progress, an order/random toggle and a menu at the top and the remembered / answer / forgotten
// buttons at the bottom. When the last card has been answered a result panel covers the screen with the
// run's figures and the subjects still due today, from which the next run starts on the same screen.
//
// Only the front card answers: the back card takes no touches until it is promoted, an answer is taken
// only from the card that is the front card when its exit completes, and a card on its way out ignores
// further swipes, so two quick swipes or a button press during an exit never answer twice or answer for
// the wrong note. The answer state (isShow) and the front card's shown panel change together.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/course_view.h"
#include "notedisplay/note_display.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "review/choose_person_view.h"
#include "review/review_run.h"
#include "review/swk_swipe_to_choose_view.h"

class ReviewVC : public ui::ViewController,
                 public SWKSwipeToChooseDelegate,
                 public ui::TableViewDataSource,
                 public ui::TableViewDelegate {
 public:
  // The answer threshold of the cards, in points.
  static constexpr double kCardThreshold = 160;

  // A screen whose run draws from `random` (by default a seeded Mersenne twister).
  explicit ReviewVC(ReviewRun::RandomSource random = {});
  static std::shared_ptr<ReviewVC> create(ReviewRun::RandomSource random = {}) {
    return std::make_shared<ReviewVC>(std::move(random));
  }

  // ---- Inputs, set before the screen is shown ----
  void setReviewType(int reviewType) { run_.setReviewType(reviewType); }
  void setCourse_name(std::string course_name) { run_.setCourse_name(std::move(course_name)); }
  void setNative_set_id(std::string native_set_id) { run_.setNative_set_id(std::move(native_set_id)); }

  const ReviewRun& run() const { return run_; }

  // Opens the note editor over `opener` to change `memo`, filed in `set` (none: the set is deleted or
  // missing). Process-wide; by default (and after setting none) the note editor, AddMemoVC.
  using NoteEditorOpener =
      std::function<void(ui::ViewController& opener, std::shared_ptr<Memo> memo, std::shared_ptr<MemoSet> set)>;
  static void setNoteEditorOpener(NoteEditorOpener opener);

  // ---- Controls ----
  void backAction();
  void naviBtnAction(ui::Button& sender);
  void moreAction() { showTopView(); }
  void showTopView();
  void hideTopView();
  void setEditingAction();
  void deleteSetAction();
  void middleBtnAction();
  // The front card toggled its answer itself.
  void middleBtnActionWithoutDelegate();
  void nopeFrontCardView();
  void likeFrontCardView();
  void gotoReviewActionFromCourse(CourseView& tile);
  void removeGuide();
  // A toast 100 points above the bottom of the screen for 1.0 s.
  void showToast(const std::string& text);

  // ---- What is on screen ----
  bool isShow() const { return isShow_; }
  const std::shared_ptr<ChoosePersonView>& frontCardView() const { return frontCardView_; }
  const std::shared_ptr<ChoosePersonView>& backCardView() const { return backCardView_; }
  const std::shared_ptr<ui::Label>& headLabel() const { return headLabel_; }
  const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }
  const std::shared_ptr<ui::Button>& randomBtn() const { return randomBtn_; }
  const std::shared_ptr<ui::Button>& settingBtn() const { return settingBtn_; }
  const std::shared_ptr<ui::Button>& jizhuBtn() const { return jizhuBtn_; }
  const std::shared_ptr<ui::Button>& middleBtn() const { return middleBtn_; }
  const std::shared_ptr<ui::Button>& wangjiBtn() const { return wangjiBtn_; }
  const ui::ViewPtr& topView() const { return topView_; }
  const std::shared_ptr<ui::Button>& editBtn() const { return editBtn_; }
  const std::shared_ptr<ui::Button>& deleteBtn() const { return deleteBtn_; }
  const std::shared_ptr<ui::TableView>& resultView() const { return resultView_; }
  const std::shared_ptr<ui::ScrollView>& guideScrollView() const { return guideScrollView_; }
  // The note display of the cards' text views (image taps open the zoomable image viewer).
  const std::shared_ptr<NoteDisplay>& noteDisplay() const { return noteDisplay_; }
  graphics::Rect frontCardFrame() const;
  graphics::Rect backCardFrame() const;

  // ---- Swipe card delegate ----
  void view_wasChosenWithDirection(SWKSwipeToChooseView& view, int direction) override;
  void viewDidCancelSwipe(SWKSwipeToChooseView&) override {}

  // ---- Result table ----
  int tableView_numberOfRowsInSection(ui::TableView& table, int section) override;
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  std::shared_ptr<ReviewVC> self();
  void initUI();
  void buildButtons();
  void refreshButtons();
  void buildMenu();
  std::shared_ptr<ChoosePersonView> popPersonViewWithFrame(const std::shared_ptr<Memo>& memo,
                                                           const graphics::Rect& frame);
  void onCardPan(const SWKPanState& state);
  void insertCard(const std::shared_ptr<ChoosePersonView>& card);
  void addBackCard(bool fadeIn);
  void showResultView(const ReviewResult& result);
  void hideResultView();
  ui::ViewPtr resultHeader() const;
  ui::ViewPtr initHeadViewStyle2(const std::vector<std::shared_ptr<ReviewPlain>>& courses);
  void showGuide();

  ReviewRun run_;
  bool isShow_ = false;
  bool editing_ = false;  // the note editor was opened and the front card shows the note as it was
  std::optional<ReviewResult> result_;
  std::shared_ptr<NoteDisplay> noteDisplay_;

  std::shared_ptr<ui::Label> headLabel_;
  std::shared_ptr<ui::Button> backBtn_;
  std::shared_ptr<ui::Button> randomBtn_;
  std::shared_ptr<ui::Button> settingBtn_;
  std::shared_ptr<ui::Button> jizhuBtn_;
  std::shared_ptr<ui::Button> middleBtn_;
  std::shared_ptr<ui::Button> wangjiBtn_;
  std::shared_ptr<ChoosePersonView> frontCardView_;
  std::shared_ptr<ChoosePersonView> backCardView_;
  ui::ViewPtr topView_;
  std::shared_ptr<ui::Button> editBtn_;
  std::shared_ptr<ui::Button> deleteBtn_;
  std::shared_ptr<ui::TableView> resultView_;
  std::shared_ptr<ui::ScrollView> guideScrollView_;
};
