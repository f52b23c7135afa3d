/*
 * Drives the review screen declared in review_vc.h. viewDidLoad wires the ReviewRun's head-text
 * and end-of-run callbacks, starts the run and builds the views. From then on, every answer flows
 * from a card exit or a bottom button into view_wasChosenWithDirection, which advances run_ and
 * rebuilds the two-card stack from run_.currentMemo() and run_.backMemo(). The menu overlay either
 * edits the front note through a process-wide opener or flips its allow_review flag with a
 * background save, and isShow_ is the answer flag that refreshButtons mirrors onto the bottom
 * buttons. When the run ends, showResultView lays a table over the screen, and picking a subject
 * tile there starts a new run by calling initUI again on the same controller.
 */
#include "review/review_vc.h"

#include <cmath>
#include <cstdio>

#include "common/screen_layout.h"
#include "editor/add_memo_vc.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "plan/guide_manager.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text_measurer.h"
#include "platform/store/store.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toast.h"
#include "sync/upload_manager.h"

namespace {

using graphics::Rect;

// Text colours of the result header: the light one for the caption, the dark one for the
// remembered/total figures.
constexpr const char* kResultLight = "#b4b4b4";
constexpr const char* kResultDark = "#757575";
// Heading of the mastery row. Its wrapped height is measured both when the cell is built and when
// the row height is asked for, so both places use this string at font size 15.
constexpr const char* kMasteryHeading = "经过本次复习,以下知识掌握程度发生了改变";
// Reuse identifier registered in showResultView and dequeued in tableView_cellForRowAtIndexPath;
// the two uses must match.
constexpr const char* kRowIdentifier = "ReviewResultCell";
// naviBtnAction ignores any sender whose tag is not kToggleTag; kMenuTag marks the menu button.
constexpr int kToggleTag = 1;
constexpr int kMenuTag = 2;

graphics::Color hex(const char* text) { return UIColorUtil::colorWithHexString(text); }

// snprintf truncates text longer than 95 bytes rather than writing past the buffer.
std::string masteryText(int before, int after) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "复习前掌握度%d%%  复习后掌握度 %d%%", before, after);
  return buffer;
}

// Zero lines means unlimited, so the label's height comes from the frame the caller sets from
// textHeight.
std::shared_ptr<ui::Label> wrappingLabel(const std::string& text, double fontSize) {
  auto label = ui::Label::create();
  label->setText(text);
  label->setTextColor(palette::kLightGrey);
  label->setFont(graphics::Font::systemFont(fontSize));
  label->setNumberOfLines(0);
  label->setLineBreakMode(graphics::LineBreakMode::WordWrap);
  return label;
}

// The 1e6 height bound leaves the height effectively unlimited, so only the width constrains the
// wrapping.
double textHeight(const std::string& text, double width, double fontSize) {
  return graphics::boundingRectWithSize(text, graphics::Size{width, 1e6}, graphics::Font::systemFont(fontSize)).height;
}

// White menu entry with a shadow offset 4 points right and down, so it stands out over the cards
// beneath the clear overlay.
std::shared_ptr<ui::Button> menuButton(const Rect& frame, const std::string& title) {
  auto button = ui::Button::create(frame);
  button->setBackgroundColor(graphics::Color::white());
  button->setTitle(title);
  button->setTitleColor(graphics::Color::black());
  button->layer().shadowColor = graphics::Color::black();
  button->layer().shadowOffset = graphics::Size{4, 4};
  button->layer().shadowOpacity = 0.3;
  button->layer().shadowRadius = 4;
  return button;
}

// The note editor on `memo`, in its navigation controller over `opener`.
void openNoteEditor(ui::ViewController& opener, std::shared_ptr<Memo> memo, std::shared_ptr<MemoSet> set) {
  auto editor = AddMemoVC::create();
  // Revise mode on the given note and set, rather than a new note.
  editor->setIsRevise(true);
  editor->setCurrentMemoSet(std::move(set));
  editor->setReviseMemo(std::move(memo));
  AddMemoVC::presentFrom(opener, editor);
}

// Function-local static, so the default opener is in place on first use; setNoteEditorOpener
// replaces it for the whole process.
ReviewVC::NoteEditorOpener& noteEditorOpener() {
  static ReviewVC::NoteEditorOpener opener = openNoteEditor;
  return opener;
}

}  // namespace

void ReviewVC::setNoteEditorOpener(NoteEditorOpener opener) {
  // An empty opener is not stored; it restores the default openNoteEditor instead.
  noteEditorOpener() = opener ? std::move(opener) : NoteEditorOpener(openNoteEditor);
}

// The random source is handed to the run; an empty one leaves the choice of default to ReviewRun.
ReviewVC::ReviewVC(ReviewRun::RandomSource random) : run_(std::move(random)) {}

// Requires the controller to be owned by a shared_ptr, as create() arranges; on an object not so
// owned, shared_from_this throws std::bad_weak_ptr.
std::shared_ptr<ReviewVC> ReviewVC::self() { return std::static_pointer_cast<ReviewVC>(shared_from_this()); }

// Inset 20 points on each side, 100 from the top and 100 from the bottom; on a 375×667 screen this
// is (20, 100, 335, 467).
Rect ReviewVC::frontCardFrame() const { return Rect(20, 100, screenWidth() - 40, screenHeight() - 200); }

Rect ReviewVC::backCardFrame() const {
  Rect frame = frontCardFrame();
  // The back card sits 10 points lower, so its edge shows below the front card; onCardPan raises
  // it by up to these 10 points.
  frame.origin.y += 10;
  return frame;
}

// ---- Life cycle ----------------------------------------------------------------------------------

void ReviewVC::viewDidLoad() {
  // Built before any card, since popPersonViewWithFrame hands its text view delegate to every
  // card.
  noteDisplay_ = NoteDisplay::create(self(), true);
  if (auto imageDelegate = noteDisplay_->imageViewDelegate()) {
    // The existing handler is captured by value when the lambda is made, so the replacement logs
    // first and then still runs the original opening of the image.
    imageDelegate->tapLazyImageView = [open = imageDelegate->tapLazyImageView](LVImageView& tapped) {
      foundation::debugLog("---------------接收到了");
      open(tapped);
    };
  }
  // The run may report head text before initUI has built the label, hence the null check; initUI
  // sets the current text itself afterwards.
  run_.onHeadText = [this](const std::string& text) {
    if (headLabel_) headLabel_->setText(text);
  };
  run_.onRunEnded = [this](const ReviewResult& result) { showResultView(result); };
  // The run begins before initUI, because initUI reads run_.currentMemo(), run_.backMemo() and
  // run_.headText() to build the cards and the title.
  run_.begin();
  initUI();
  // The guide is added last, so it lies above every view initUI built.
  if (GuideManager::sharedInstance().needShowGuide1_inReview()) showGuide();
}

void ReviewVC::viewWillAppear(bool) {
  // The navigation bar stays hidden while this screen shows; viewWillDisappear brings it back.
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
  // Back from the note editor: the cards show the notes as they are now.
  if (editing_) {
    editing_ = false;
    for (const auto& card : {frontCardView_, backCardView_}) {
      if (card) card->reloadContent();
    }
  }
}

void ReviewVC::viewWillDisappear(bool) {
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

// ---- Building the views --------------------------------------------------------------------------

void ReviewVC::initUI() {
  const ui::ViewPtr& root = view();
  const double w = screenWidth();
  root->setBackgroundColor(palette::kGreen);

  // The top bar is built only on the first call. Later calls from gotoReviewActionFromCourse keep
  // these controls and rebuild only the cards, the buttons' state and the menu.
  if (!headLabel_) {
    headLabel_ = ui::Label::create(Rect(10, 25, w - 20, 30));
    headLabel_->setBackgroundColor(graphics::Color::clear());
    headLabel_->setTextAlignment(graphics::TextAlignment::Center);
    headLabel_->setTextColor(graphics::Color::white());
    root->addSubview(headLabel_);

    backBtn_ = ui::Button::create(Rect(18, 28, 22, 22));
    backBtn_->setImage(graphics::bundleImage("back"));
    backBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { backAction(); });
    root->addSubview(backBtn_);

    randomBtn_ = ui::Button::create(Rect(w - 80, 32, 22, 22));
    randomBtn_->setTag(kToggleTag);
    randomBtn_->setImage(graphics::bundleImage("randombtn"));
    randomBtn_->setImage(graphics::bundleImage("orderbtn"), ui::ControlStates::Selected);
    randomBtn_->addAction(ui::ControlEvent::TouchUpInside,
                          [this](ui::Control& sender) { naviBtnAction(static_cast<ui::Button&>(sender)); });
    root->addSubview(randomBtn_);

    settingBtn_ = ui::Button::create(Rect(w - 40, 32, 22, 22));
    settingBtn_->setTag(kMenuTag);
    settingBtn_->setImage(graphics::bundleImage("more2"));
    settingBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { moreAction(); });
    root->addSubview(settingBtn_);
  }
  // Each run starts in order mode, and the toggle's selected image is cleared to match.
  run_.setIsRandom(false);
  randomBtn_->setSelected(false);

  // The front card is placed first, so addBackCard's insertCard puts the back card below it.
  frontCardView_ = popPersonViewWithFrame(run_.currentMemo(), frontCardFrame());
  if (frontCardView_) insertCard(frontCardView_);
  addBackCard(false);

  // A new front card starts on its question, so the answer flag is closed and the choice buttons
  // hidden.
  isShow_ = false;
  buildButtons();
  refreshButtons();
  headLabel_->setText(run_.headText());
  // The menu is rebuilt last, so its overlay lies above the new cards.
  buildMenu();
}

std::shared_ptr<ChoosePersonView> ReviewVC::popPersonViewWithFrame(const std::shared_ptr<Memo>& memo,
                                                                   const Rect& frame) {
  // A missing note yields no card; every caller tests for null before inserting.
  if (!memo) return nullptr;
  SWKSwipeToChooseViewOptions options;
  options.delegate = std::static_pointer_cast<SWKSwipeToChooseDelegate>(self());
  options.threshold = kCardThreshold;
  options.onPan = [this](const SWKPanState& state) { onCardPan(state); };
  // Images fit the card less 10 points on either side.
  NoteRenderOptions renderOptions =
      NoteRenderOptions::withMaxImageSize(graphics::Size{frame.width() - 20, frame.height()});
  auto card = ChoosePersonView::initWithFrame_memo_options_andDic_andDelegate(
      frame, memo, std::move(options), std::move(renderOptions), noteDisplay_->textViewDelegate());
  card->setParentVC(self());
  card->setTextDelegate(noteDisplay_->textViewDelegate());
  return card;
}

// The back card rises toward the front frame as the front card is dragged away: all the way at a full
// swipe, back to its place when the drag is cancelled.
void ReviewVC::onCardPan(const SWKPanState& state) {
  // Pans of any card other than the front one are ignored, and with no back card nothing moves.
  if (!backCardView_ || state.view != frontCardView_.get()) return;
  Rect frame = backCardFrame();
  // Worked example: a ratio of 0.5 lifts the back card 5 points, from the front card's y + 10 to y
  // + 5.
  frame.origin.y -= state.thresholdRatio * 10;
  backCardView_->setFrame(frame);
}

// Cards lie beneath the front card, and always beneath the menu overlay.
void ReviewVC::insertCard(const std::shared_ptr<ChoosePersonView>& card) {
  // A card other than the front goes straight below the front card. The front card itself, or any
  // card when there is no front card, goes below the menu overlay, or on top when no overlay
  // exists yet, as in the first initUI before buildMenu runs.
  if (frontCardView_ && frontCardView_ != card) {
    view()->insertSubviewBelow(card, *frontCardView_);
  } else if (topView_) {
    view()->insertSubviewBelow(card, *topView_);
  } else {
    view()->addSubview(card);
  }
}

// Takes the run's back note as the back card, beneath the front card; it takes no touches until promoted.
void ReviewVC::addBackCard(bool fadeIn) {
  // When the run has no back note, backCardView_ stays null and nothing is added.
  backCardView_ = popPersonViewWithFrame(run_.backMemo(), backCardFrame());
  if (!backCardView_) return;
  // The back card ignores touches until view_wasChosenWithDirection promotes it and re-enables
  // interaction.
  backCardView_->setUserInteractionEnabled(false);
  insertCard(backCardView_);
  if (fadeIn) {
    backCardView_->setAlpha(0);
    // The card itself is captured, so the fade completes on this card even if backCardView_ is
    // replaced meanwhile.
    ui::animate(ChoosePersonView::kFadeDuration, [card = backCardView_] { card->setAlpha(1); });
  }
}

void ReviewVC::buildButtons() {
  // The buttons are built once; later initUI calls reuse them.
  if (jizhuBtn_) return;
  const double w = screenWidth();
  const double h = screenHeight();
  // The outer buttons span 205 points (the right one starts 145 after the left one and is 60
  // wide), centred on screen. At width 375, left is 85, the middle button spans 165 to 210 and the
  // right one 230 to 290.
  const double left = (w - 205) / 2;
  jizhuBtn_ = ui::Button::create(Rect(left, h - 70, 60, 60));
  jizhuBtn_->setImage(graphics::bundleImage("rememberBtn"));
  jizhuBtn_->setImage(graphics::bundleImage("rememberBtn_pressed"), ui::ControlStates::Highlighted);
  // The left button answers by swiping the front card left, the right one by swiping it right; the
  // exit then reaches view_wasChosenWithDirection.
  jizhuBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { nopeFrontCardView(); });

  middleBtn_ = ui::Button::create(Rect((w - 45) / 2, h - 65, 45, 45));
  middleBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { middleBtnAction(); });

  wangjiBtn_ = ui::Button::create(Rect(left + 145, h - 70, 60, 60));
  wangjiBtn_->setImage(graphics::bundleImage("forgetBtn"));
  wangjiBtn_->setImage(graphics::bundleImage("forgetBtn_pressed"), ui::ControlStates::Highlighted);
  wangjiBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { likeFrontCardView(); });

  for (const auto& button : {jizhuBtn_, middleBtn_, wangjiBtn_}) view()->addSubview(button);
}

// The answer button shows the answer state; the choice buttons are there only while the answer is.
void ReviewVC::refreshButtons() {
  // The image base names are picked by the answer state; the pressed variant serves both the
  // highlighted and the selected states.
  const char* normal = isShow_ ? "middleBtn_show" : "middleBtn_hidde";
  const std::string pressed = std::string(normal) + "_pressed";
  middleBtn_->setImage(graphics::bundleImage(normal));
  middleBtn_->setImage(graphics::bundleImage(pressed), ui::ControlStates::Highlighted);
  middleBtn_->setImage(graphics::bundleImage(pressed), ui::ControlStates::Selected);
  jizhuBtn_->setHidden(!isShow_);
  wangjiBtn_->setHidden(!isShow_);
}

void ReviewVC::buildMenu() {
  const double w = screenWidth();
  // Any earlier overlay is removed before the new one replaces it, so repeated initUI calls leave
  // a single overlay.
  if (topView_) topView_->removeFromSuperview();
  topView_ = ui::View::create(view()->bounds());
  topView_->setBackgroundColor(graphics::Color::clear());
  topView_->setHidden(true);
  // A tap on the overlay closes the menu.
  topView_->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { hideTopView(); }));

  // The edit entry is recreated on each build; the other entry is made once and re-added to each
  // new overlay.
  editBtn_ = menuButton(Rect(w - 135, 66, 130, 47), "编辑便签");
  editBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { setEditingAction(); });
  topView_->addSubview(editBtn_);
  if (!deleteBtn_) {
    deleteBtn_ = menuButton(Rect(w - 135, 113.5, 130, 47), "不再复习");
    deleteBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { deleteSetAction(); });
  }
  topView_->addSubview(deleteBtn_);
  // Half-point rule between the two entries, at y 113, where the second entry begins at 113.5.
  auto line = ui::View::create(Rect(w - 135, 113, 130, 0.5));
  line->setBackgroundColor(palette::kLightGrey);
  topView_->addSubview(line);
  view()->addSubview(topView_);
}

// ---- Answers ---------------------------------------------------------------------------------------

void ReviewVC::middleBtnAction() {
  isShow_ = !isShow_;
  refreshButtons();
  // The card is told to swap its shown panel. middleBtnActionWithoutDelegate covers the reverse
  // case, where the card has already swapped and only the flag and buttons follow.
  if (frontCardView_) frontCardView_->replaceViewWithoutDelegate();
}

void ReviewVC::middleBtnActionWithoutDelegate() {
  isShow_ = !isShow_;
  refreshButtons();
}

void ReviewVC::nopeFrontCardView() {
  // The answer closes and the buttons hide at once, before the card's exit finishes and
  // view_wasChosenWithDirection advances the run.
  isShow_ = false;
  if (frontCardView_) frontCardView_->swk_swipe(SWKSwipeDirectionLeft);
  refreshButtons();
}

void ReviewVC::likeFrontCardView() {
  isShow_ = false;
  if (frontCardView_) frontCardView_->swk_swipe(SWKSwipeDirectionRight);
  refreshButtons();
}

void ReviewVC::view_wasChosenWithDirection(SWKSwipeToChooseView& view, int direction) {
  // Only the front card's exit answers, and only once.
  if (!frontCardView_ || &view != frontCardView_.get()) return;
  // Both card fields are emptied before the run advances, so a second exit notification for the
  // same card fails the check above and answers nothing.
  std::shared_ptr<ChoosePersonView> back = std::move(backCardView_);
  frontCardView_.reset();
  run_.view_wasChosenWithDirection(direction);

  if (back && back->memo() == run_.currentMemo()) {
    // Promotion moves the back card to the front frame and gives it touches again.
    frontCardView_ = std::move(back);
    frontCardView_->setFrame(frontCardFrame());
    frontCardView_->setUserInteractionEnabled(true);
  } else {
    if (back) back->removeFromSuperview();
    // The last note forgotten with nothing beneath it comes straight back as the next card.
    frontCardView_ = popPersonViewWithFrame(run_.currentMemo(), frontCardFrame());
    if (frontCardView_) insertCard(frontCardView_);
  }
  // A new back card fades in for the run's next back note, and the new front card starts on its
  // question side.
  addBackCard(true);
  isShow_ = false;
  refreshButtons();
}

// ---- Top bar -----------------------------------------------------------------------------------------

void ReviewVC::backAction() {
  // The upload starts on leaving, whether or not the run has finished.
  UploadManager::sharedInstance().startupload();
  // Removing the panel restores the top bar controls it hid.
  if (resultView_) hideResultView();
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

void ReviewVC::naviBtnAction(ui::Button& sender) {
  if (sender.tag() != kToggleTag) return;
  sender.setSelected(!sender.isSelected());
  run_.setIsRandom(sender.isSelected());
  foundation::debugLogf("-----------%s", sender.isSelected() ? "随机" : "顺序");
  ui::showToast(sender.isSelected() ? "当前为乱序模式!" : "当前为顺序模式!", 1.0);
}

void ReviewVC::showTopView() {
  if (const auto& memo = run_.currentMemo()) {
    // A note whose allow_review is "0" is offered reactivation; any other value, or none, is
    // offered an end to review. The title is chosen each time the menu opens.
    deleteBtn_->setTitle(memo->allow_review.value_or("") == "0" ? "激活复习" : "不再复习");
  }
  topView_->setHidden(false);
  // The overlay fades in over 0.3 s.
  topView_->setAlpha(0);
  ui::animate(0.3, [this] { topView_->setAlpha(1); });
}

void ReviewVC::hideTopView() {
  ui::animate(
      0.3, [this] { topView_->setAlpha(0); },
      [overlay = topView_](bool) {
        if (overlay->alpha() == 0) overlay->setHidden(true);
      });
}

void ReviewVC::setEditingAction() {
  // The menu closes whether or not an editor opens.
  hideTopView();
  const NoteEditorOpener& open = noteEditorOpener();
  if (!frontCardView_ || !open) return;  // no note on screen: nothing to edit
  // The card's set: the user's live set of the note, so a change is never filed in a deleted set.
  editing_ = true;
  open(*this, frontCardView_->memo(), frontCardView_->memoSet());
}

void ReviewVC::deleteSetAction() {
  hideTopView();
  const std::shared_ptr<Memo> memo = run_.currentMemo();
  if (!memo) return;  // no note on screen: nothing to take out of review
  // The previous value is kept, absence included, so a failed save can restore it exactly.
  const std::optional<std::string> previous = memo->allow_review.get();
  const bool activate = previous.value_or("") == "0";
  const std::string value = activate ? "1" : "0";
  const std::string done = activate ? "激活复习成功!" : "取消复习成功!";
  // Memory changes at once, before the save finishes, so the next showTopView already shows the
  // new title.
  memo->allow_review = value;
  std::weak_ptr<ReviewVC> weakSelf = self();
  store::saveInBackground(
      [native_memo_id = memo->native_memo_id.value_or(""), value](store::Context& context) {
        if (auto stored = context.findFirstByAttribute<Memo>("native_memo_id", native_memo_id)) {
          stored->allow_review = value;
          stored->is_upload = false;
          stored->activity_status_change = true;
        }
      },
      [weakSelf, memo, previous, done](bool saved) {
        // A failed save leaves the note as it was, in memory too, and says so.
        if (!saved) {
          if (previous) {
            memo->allow_review = *previous;
          } else {
            memo->allow_review.reset();
          }
        }
        const std::string text = saved ? done : "操作失败,请重试";
        // The toast waits 500 ms on the main run loop. Only a weak pointer is held, so the toast
        // is dropped if the screen is gone by then.
        foundation::RunLoop::main().postAfter(foundation::Duration(std::chrono::milliseconds(500)), [weakSelf, text] {
          if (auto self = weakSelf.lock()) self->showToast(text);
        });
      });
}

void ReviewVC::showToast(const std::string& text) { ui::showToast(text, 1.0, 100); }

// ---- Result panel ------------------------------------------------------------------------------------

void ReviewVC::showResultView(const ReviewResult& result) {
  // result_ is set before the header is built, because resultHeader reads its counts.
  result_ = result;
  // hideResultView destroys the table, so each new result gets a fresh header and footer.
  if (!resultView_) {
    const double w = screenWidth();
    resultView_ = ui::TableView::create(Rect(0, 64, w, screenHeight() - 64));
    resultView_->setBackgroundColor(palette::kBarGrey);
    resultView_->setSeparatorStyle(ui::SeparatorStyle::None);
    resultView_->registerCellFactory(kRowIdentifier, [] { return ui::TableViewCell::create(kRowIdentifier); });
    // The controller serves as both data source and delegate, supplying the mastery row.
    resultView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    resultView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    resultView_->setTableHeaderView(resultHeader());
    // The subject footer appears only when subjects remain due.
    if (!result.remainingCourses.empty()) resultView_->setTableFooterView(initHeadViewStyle2(result.remainingCourses));
    view()->addSubview(resultView_);
  }
  resultView_->setHidden(false);
  // All top bar controls except back are hidden while the panel is up; hideResultView shows them
  // again.
  settingBtn_->setHidden(true);
  randomBtn_->setHidden(true);
  headLabel_->setHidden(true);
  resultView_->setAlpha(0);
  // The panel fades in over one second.
  ui::animate(1.0, [this] { resultView_->setAlpha(1); });
}

ui::ViewPtr ReviewVC::resultHeader() const {
  const double w = screenWidth();
  // The white panel sits at y 10 with height 140 inside a 160-point grey header, leaving grey
  // bands of 10 points above and below.
  auto header = ui::View::create(Rect(0, 0, w, 160));
  header->setBackgroundColor(palette::kHeaderGrey);
  auto panel = ui::View::create(Rect(0, 10, w, 140));
  panel->setBackgroundColor(graphics::Color::white());
  header->addSubview(panel);

  auto caption = ui::Label::create(Rect((w - 200) / 2, 10, 200, 40));
  caption->setTextColor(hex(kResultLight));
  caption->setBackgroundColor(graphics::Color::clear());
  caption->setTextAlignment(graphics::TextAlignment::Center);
  caption->setText("已记住/总复习");
  panel->addSubview(caption);

  auto figures = ui::Label::create(Rect((w - 200) / 2, 55, 200, 80));
  figures->setTextColor(hex(kResultDark));
  figures->setFont(graphics::Font::systemFont(50));
  figures->setTextAlignment(graphics::TextAlignment::Center);
  // Remembered count over total count, for example "7/10".
  figures->setText(std::to_string(result_->rememberCount) + "/" + std::to_string(result_->totalCount));
  panel->addSubview(figures);
  return header;
}

ui::ViewPtr ReviewVC::initHeadViewStyle2(const std::vector<std::shared_ptr<ReviewPlain>>& courses) {
  const double w = screenWidth();
  // Rows of three tiles, rounded up. For example, 4 subjects give (4 + 2) / 3 = 2 rows and a
  // footer 2 × 100 + 45 = 245 points high.
  const size_t rows = (courses.size() + 2) / 3;
  auto footer = ui::View::create(Rect(0, 10, w - 20, double(rows) * 100 + 45));
  footer->setBackgroundColor(graphics::Color::white());
  auto caption = ui::Label::create(Rect(15, 5, 200, 40));
  caption->setText("今日待复习科目");
  footer->addSubview(caption);
  // Four equal gaps around three 80-point tiles across the footer's w - 20 width. At w 320 the gap
  // is 15, and the tile x positions are 15, 110 and 205.
  const float gap = static_cast<float>((w - 20) - 240) / 4;
  for (size_t i = 0; i < courses.size(); ++i) {
    const Rect frame(gap + double(i % 3) * (gap + 80), double(i / 3) * 100 + 45, 80, 80);
    auto tile = CourseView::initWithFrame_andCouserID(frame, *courses[i]);
    tile->setUserInteractionEnabled(true);
    tile->addAction(ui::ControlEvent::TouchUpInside,
                    [this](ui::Control& sender) { gotoReviewActionFromCourse(static_cast<CourseView&>(sender)); });
    footer->addSubview(tile);
  }
  return footer;
}

void ReviewVC::hideResultView() {
  // The top bar is restored even when no panel exists.
  settingBtn_->setHidden(false);
  randomBtn_->setHidden(false);
  headLabel_->setHidden(false);
  if (!resultView_) return;
  resultView_->setHidden(true);
  resultView_->removeFromSuperview();
  resultView_.reset();
  result_.reset();
}

void ReviewVC::gotoReviewActionFromCourse(CourseView& tile) {
  // The tile's detail label text names the subject. The new run begins before initUI rebuilds the
  // cards from it, and the panel is removed only afterwards.
  run_.beginSubjectRun(tile.detailLabel()->text());
  initUI();
  hideResultView();
}

int ReviewVC::tableView_numberOfRowsInSection(ui::TableView&, int) {
  // One row when the result carries a mastery change, none otherwise; cellForRow relies on this
  // when it dereferences mastery unchecked.
  return result_ && result_->mastery ? 1 : 0;
}

ui::TableViewCellPtr ReviewVC::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kRowIdentifier);
  const ui::ViewPtr& content = cell->contentView();
  // Reused cells are emptied first. The subviews are copied because each removal changes the live
  // list.
  for (const auto& old : std::vector<ui::ViewPtr>(content->subviews())) old->removeFromSuperview();
  const auto& row = *result_->mastery;
  const double w = screenWidth();

  auto heading = wrappingLabel(kMasteryHeading, 15);
  const double h1 = textHeight(kMasteryHeading, w - 20, 15);
  heading->setFrame(Rect(10, 10, w - 20, h1));
  content->addSubview(heading);

  auto image = ui::ImageView::create(Rect(15, h1 + 15, 40, 40));
  // The icon is the image named after the course with a "_cell" suffix.
  image->setImageNamed(row.course_name + "_cell");
  content->addSubview(image);

  auto name = ui::Label::create(Rect(72, h1 + 15, w - 72, 20));
  name->setFont(graphics::Font::systemFont(15));
  name->setText(row.label);
  content->addSubview(name);

  const std::string figures = masteryText(row.before, row.after);
  auto mastery = wrappingLabel(figures, 13);
  const double h2 = textHeight(figures, w - 80, 13);
  // The mastery text sits 5 points under the name, wrapped 80 points narrower than the screen.
  mastery->setFrame(Rect(72, name->frame().maxY() + 5, w - 80, h2));
  content->addSubview(mastery);

  // A 10-point grey band closes each row.
  auto separator = ui::View::create(Rect(0, mastery->frame().maxY() + 5, w, 10));
  separator->setBackgroundColor(palette::kHeaderGrey);
  content->addSubview(separator);
  return cell;
}

std::optional<double> ReviewVC::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  const double w = screenWidth();
  const double h1 = textHeight(kMasteryHeading, w - 20, 15);
  // The height is measured with sample figures 11 and 12 rather than the row's own. The layout
  // adds heading top 10, gap 5, name 20, gap 5, mastery text, then gap 5 and separator 10: h1 + h2
  // + 55, which is the separator's bottom in cellForRow. The sum is floored.
  const double h2 = textHeight(masteryText(11, 12), w - 80, 13);
  return std::floor(h1 + 10 + 5 + 20 + 5 + h2 + 15);
}

void ReviewVC::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  // Selection is cleared at once, with animation; a row tap does nothing else.
  table.deselectRowAtIndexPath(path, true);
}

// ---- First-use guide ---------------------------------------------------------------------------------

void ReviewVC::showGuide() {
  // A second call leaves the existing guide in place.
  if (guideScrollView_) return;
  const double w = screenWidth();
  const double h = screenHeight();
  guideScrollView_ = ui::ScrollView::create(Rect(0, 0, w, h));
  // Three full-screen pages side by side, with paging stopping on each.
  guideScrollView_->setContentSize(graphics::Size{3 * w, h});
  guideScrollView_->setPagingEnabled(true);
  guideScrollView_->setShowsHorizontalScrollIndicator(false);
  guideScrollView_->setShowsVerticalScrollIndicator(false);
  guideScrollView_->setBounces(false);
  const char* bases[] = {"guide1", "guide5", "guide6"};
  for (int page = 0; page < 3; ++page) {
    auto image = ui::ImageView::create(Rect(page * w, 0, w, h));
    image->setImageNamed(GuideManager::imageNameForScreen(bases[page]));
    // Only the last page closes the guide on tap; earlier pages are left by swiping.
    if (page == 2) {
      image->setUserInteractionEnabled(true);
      image->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { removeGuide(); }));
    }
    guideScrollView_->addSubview(image);
  }
  view()->addSubview(guideScrollView_);
}

void ReviewVC::removeGuide() {
  if (!guideScrollView_) return;
  guideScrollView_->removeFromSuperview();
  guideScrollView_.reset();
  // The guide is recorded as finished only here, on removal.
  GuideManager::sharedInstance().setFinishGuide1_inReview(true);
}
