/*
 * Shows one note set as a list under a stretchy coloured head, with a floating review button and a
 * set menu. viewDidLoad builds the table, head, review box and menu in that order. viewWillAppear
 * reloads the set's live notes into dataArray_ each time the screen shows. The table alternates
 * separator rows and note rows, so row r holds note (r - 1) / 2, and every row method, long press
 * and sheet callback relies on that mapping. Edits go through the store's main context, flag
 * records for upload and post the need-upload notification. Editors come from the DetailScreens
 * factories, each presented in its own navigation controller.
 */
#include "library/detail_vc.h"

#include <cstdio>

#include "common/alert_blcok.h"
#include "common/screen_layout.h"
#include "editor/add_memo_vc.h"
#include "library/detail_cell.h"
#include "library/note_text_heights.h"
#include "library/wiki_import.h"
#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/palette.h"
#include "plan/review_manager.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/store/store.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toast.h"
#include "review/review_vc.h"
#include "sets/creat_set_vc.h"

namespace {

using graphics::Point;
using graphics::Rect;

// Live records are the user's, of the set, and not marked deleted. The predicate serves both notes
// and the set itself, which share these field names.
constexpr const char* kLivePredicate = "user_id == %@ AND native_set_id == %@ AND isdelete == %@";
// Finds one live note by its native id. refetch uses it to get a fresh record before changing it.
constexpr const char* kNotePredicate = "user_id == %@ AND native_memo_id == %@ AND isdelete == %@";
constexpr double kMenuFade = 0.3;
constexpr double kReviewBoxMove = 0.1;
// A row must be held this many seconds before its action sheet opens.
constexpr double kLongPressDuration = 1.0;

// The catalogue row of a course id of any of the three groups, if any.
const CourseInfo* courseOfId(const std::string& course_id) {
  // Returns the first catalogue entry that lists the id. If none matches, it returns nullptr and
  // the head shows no picture on a clear background.
  for (const CourseInfo& course : kCourseCatalogue) {
    for (std::string_view id : course.course_ids) {
      if (id == course_id) return &course;
    }
  }
  return nullptr;
}

std::shared_ptr<ui::Button> imageButton(const Rect& frame, const char* image) {
  auto button = ui::Button::create(frame);
  button->setBackgroundColor(graphics::Color::clear());
  button->setImage(graphics::bundleImage(image));
  return button;
}

std::shared_ptr<ui::Button> menuButton(const Rect& frame, const char* image) {
  auto button = ui::Button::create(frame);
  button->setImage(graphics::bundleImage(image));
  // The pressed picture uses the same name with "_pressed" appended.
  button->setImage(graphics::bundleImage(std::string(image) + "_pressed"), ui::ControlStates::Highlighted);
  button->layer().shadowColor = graphics::Color::black();
  button->layer().shadowOffset = graphics::Size{4, 4};
  button->layer().shadowOpacity = 0.3;
  button->layer().shadowRadius = 4;
  return button;
}

// Posted after every change this screen makes to notes or the set.
void postNeedUpload() { foundation::NotificationCenter::defaultCenter().post(kNeedUploadNotification); }

}  // namespace

DetailScreens DetailScreens::standard() {
  DetailScreens screens;
  // A null note opens the editor for a new note in the set. A given note opens it in revise mode.
  screens.noteEditor = [](const std::shared_ptr<MemoSet>& set, const std::shared_ptr<Memo>& note) {
    auto editor = AddMemoVC::create();
    editor->setIsRevise(note != nullptr);
    editor->setReviseMemo(note);
    editor->setCurrentMemoSet(set);
    return editor;
  };
  // The set editor always opens in revise mode on the given set, flagged as presented.
  screens.setEditor = [](const std::shared_ptr<MemoSet>& set) {
    auto editor = CreatSetVC::create();
    editor->setIsRevise(true);
    editor->setReviseMemoSet(set);
    editor->setIsPresentVC(true);
    return editor;
  };
  return screens;
}

DetailVC::DetailVC(DetailScreens screens) : screens_(std::move(screens)) {}

DetailVC::~DetailVC() = default;

// The screen must be owned by a shared_ptr before viewDidLoad, which hands self() to the table and
// later to the action sheet.
std::shared_ptr<DetailVC> DetailVC::self() { return std::static_pointer_cast<DetailVC>(shared_from_this()); }

// ---- Life cycle ----------------------------------------------------------------------------------

void DetailVC::viewDidLoad() {
  // The screen hides the navigation bar and fills the window; its own head stands in for the bar.
  user_id_ = UserManager::sharedInstance().getUser_id().value_or("");
  // The list and its kept hashes start empty. reloadData fills the list once the screen appears
  // with a set.
  dataArray_.clear();
  hashes_.reset();
  // display_ supplies the text-view delegate that every note cell is given.
  display_ = NoteDisplay::create(weak_from_this(), true);
  view()->setBackgroundColor(palette::kPageGrey);
  buildList();
  buildHeader();
  buildReviewBox();
  buildMenu();
  // The list reported its resting offset before the head existed: the head takes it now, so the screen
  // has one look at rest, whether just opened or scrolled back to the top.
  contentOffsetChanged(mainTable_->contentOffset(), false);
}

void DetailVC::viewWillAppear(bool) {
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
  // Reloading on every appearance picks up changes made on the screens this one opened, and it
  // refreshes the head and badge.
  if (memoSet_) reloadData();
}

void DetailVC::viewWillDisappear(bool) {
  // The bar comes back for the screen shown next.
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

// ---- Building the views --------------------------------------------------------------------------

void DetailVC::buildList() {
  const Rect bounds = view()->bounds();
  mainTable_ = ui::TableView::create(Rect(0, 0, bounds.width(), bounds.height()));
  mainTable_->setBackgroundColor(palette::kPageGrey);
  mainTable_->setSeparatorStyle(ui::SeparatorStyle::None);
  // A list shorter than the screen still follows the finger, so the head can be pulled down.
  mainTable_->setAlwaysBounceVertical(true);
  mainTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
  mainTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
  auto press = ui::LongPressGesture::create([this](ui::LongPressGesture& gesture) { onLongPress(gesture); });
  // Only a press held for kLongPressDuration opens a note's action sheet.
  press->setMinimumDuration(kLongPressDuration);
  mainTable_->addGestureRecognizer(press);
  view()->addSubview(mainTable_);
  // Every offset change goes to contentOffsetChanged, including those made while the list is still
  // being built. The guard there ignores those early calls.
  offsetObserver_ = mainTable_->addContentOffsetObserver([this](Point, Point after) { contentOffsetChanged(after); });
  // A long note's row is first given an estimated height; its measured one comes later.
  heightsObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      NoteTextHeights::kMeasuredNotification, [this](const foundation::Notification&) { mainTable_->reloadData(); });
  // The top inset leaves room for the full-height head. Starting at -kHeaderHeight puts the first
  // row just under it.
  mainTable_->setContentInset(graphics::EdgeInsets{kHeaderHeight, 0, 0, 0});
  mainTable_->setContentOffset(Point{0, -kHeaderHeight});
}

void DetailVC::buildHeader() {
  const double W = screenWidth();
  // The head is added after the table so it lies over the list.
  headerView_ = MyView::create(Rect(0, 0, view()->bounds().width(), kHeaderHeight));
  view()->addSubview(headerView_);

  backBtn_ = imageButton(Rect(16, 29, 22, 22), "back");
  backBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { backAction(); });
  createBtn_ = imageButton(Rect(W - 80, 29, 22, 22), "create");
  createBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { createAction(); });
  moreBtn_ = imageButton(Rect(W - 40, 30, 22, 22), "more2");
  moreBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { showTopView(); });
  for (const auto& button : {backBtn_, createBtn_, moreBtn_}) headerView_->addSubview(button);
}

void DetailVC::buildReviewBox() {
  const double W = screenWidth();
  // The box is 100 points square. The 70-point button sits at its top left, and the badge at (50,
  // 0) overlaps the button's top-right corner.
  reviewBtnBackView_ = ui::View::create(Rect(W - 120, 260, 100, 100));
  reviewBtnBackView_->setBackgroundColor(graphics::Color::clear());
  reviewBtn_ = ui::Button::create(Rect(0, 0, 70, 70));
  reviewBtn_->setImage(graphics::bundleImage("review_icon"));
  reviewBtn_->setImage(graphics::bundleImage("review_icon_pressed"), ui::ControlStates::Highlighted);
  reviewBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { reviewAction(); });
  reviewBtnBackView_->addSubview(reviewBtn_);

  reviewCountLabel_ = ui::Label::create(Rect(50, 0, 25, 25));
  reviewCountLabel_->setBackgroundColor(graphics::Color::fromRGBA8(255, 0, 0));
  // Half the 25-point side, so the badge is a circle. It stays hidden until refreshHead finds
  // notes due.
  reviewCountLabel_->layer().cornerRadius = 12.5;
  reviewCountLabel_->setClipsToBounds(true);
  reviewCountLabel_->setTextAlignment(graphics::TextAlignment::Center);
  reviewCountLabel_->setTextColor(graphics::Color::white());
  reviewCountLabel_->setFont(graphics::Font::systemFont(12));
  reviewCountLabel_->setText("0");
  reviewCountLabel_->setHidden(true);
  reviewBtnBackView_->addSubview(reviewCountLabel_);
  view()->addSubview(reviewBtnBackView_);
}

void DetailVC::buildMenu() {
  const double W = screenWidth();
  // A clear full-screen layer that holds the menu. A tap anywhere on it closes the menu.
  topView_ = ui::View::create(view()->bounds());
  topView_->setBackgroundColor(graphics::Color::clear());
  topView_->setHidden(true);
  topView_->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { hideTopView(); }));

  // The two menu buttons stack at the top right: edit from 66 to 113, a half-point line, then
  // delete from 113.5 to 160.5.
  editBtn_ = menuButton(Rect(W - 135, 66, 130, 47), "editbtn");
  editBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { editSetAction(); });
  auto line = ui::View::create(Rect(W - 135, 113, 130, 0.5));
  line->setBackgroundColor(palette::kLightGrey);
  deleteBtn_ = menuButton(Rect(W - 135, 113.5, 130, 47), "deletebtn");
  deleteBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { deleteSetAction(); });
  for (const ui::ViewPtr& v : {ui::ViewPtr(editBtn_), line, ui::ViewPtr(deleteBtn_)}) topView_->addSubview(v);
  view()->addSubview(topView_);
}

// ---- Data and head -------------------------------------------------------------------------------

void DetailVC::reloadData() {
  // Notes are read sorted by last_edit_time, oldest first, which is the row order. The hashes are
  // dropped because each index may now point at a different note.
  dataArray_ = store::mainContext().findAllSorted<Memo>(kLivePredicate, {user_id_, memoSet_->native_set_id.get(), false},
                                                        "last_edit_time", store::Order::Ascending);
  hashes_.reset();
  mainTable_->reloadData();
  refreshHead();
}

void DetailVC::refreshHead() {
  // A missing course_id, or one found in no group, leaves the head plain.
  const CourseInfo* course = courseOfId(memoSet_->course_id.value_or(""));
  headerView_->backImageView()->setImage(course ? graphics::bundleImage(course->header_image) : nullptr);
  headerView_->setBackgroundColor(course ? UIColorUtil::colorWithHexString(course->color) : graphics::Color::clear());
  headerView_->titleLabel()->setText(memoSet_->set_name.value_or(""));

  // The badge counts the set's notes that ReviewManager lists for today. With none, it is hidden
  // and holds "0", which reviewAction reads back.
  const size_t due = ReviewManager::getReviewMemosArrayData_byNative_set_id_Today(memoSet_->native_set_id.value_or("")).size();
  char count[24];
  std::snprintf(count, sizeof count, "%lu", static_cast<unsigned long>(due));
  reviewCountLabel_->setText(due > 0 ? count : "0");
  reviewCountLabel_->setHidden(due == 0);
}

// ---- Stretchy header -----------------------------------------------------------------------------

// y is -270 at rest (the list's top inset) and more negative while pulled down. Down to -64 the header
// follows the list's top edge, its picture fading out as it shrinks and the title moving up and widening;
// above that the header stays a 64-point bar and the review box drops to the bottom.
void DetailVC::contentOffsetChanged(Point offset, bool animated) {
  // Offset changes that arrive before the head and the box exist are ignored.
  if (!headerView_ || !reviewBtnBackView_) return;
  // Moves the review box either at once or over kReviewBoxMove seconds.
  const auto moveBox = [this, animated](graphics::Rect box) {
    if (animated) {
      ui::animate(kReviewBoxMove, [this, box] { reviewBtnBackView_->setFrame(box); });
    } else {
      reviewBtnBackView_->setFrame(box);
    }
  };
  const double y = offset.y;
  const double vw = view()->bounds().width();
  const std::shared_ptr<ui::Label>& title = headerView_->titleLabel();
  graphics::Rect box = reviewBtnBackView_->frame();
  if (y <= -kSmallHeaderHeight) {
    // With the 64-point bar named in the comment above: at rest (y = -270) the head is 270 tall
    // and the picture's alpha is 206 / 290 ≈ 0.71. The title sits at 220 with width 80 · 270 / 226
    // + 230 ≈ 325.6. Near y = -64 the alpha reaches 0, the title sits at 14 with width ≈ 252.7,
    // and the compact branch then sets it to (50, 18, 240).
    headerView_->setFrame(Rect(0, 0, vw, -y));
    headerView_->backImageView()->setFrame(Rect(0, 0, vw, -y));
    headerView_->backImageView()->setAlpha((-kSmallHeaderHeight - y) / 290);
    title->setFrame(Rect(50, -50 - y, -80 * y / 226 + 230, title->frame().height()));
    // The inset follows the head only down to -290. When pulled further, it keeps the last value
    // set.
    if (y >= -290) {
      graphics::EdgeInsets insets = mainTable_->contentInset();
      insets.top = -y;
      mainTable_->setContentInset(insets);
    }
    // Between -260 and -64 the box is not moved and stays where the last call left it. At -260 or
    // lower it returns to (W - 90, 260).
    if (y <= -260) {
      box.origin = Point{screenWidth() - 90, 260};
      moveBox(box);
    }
  } else {
    headerView_->setFrame(Rect(0, 0, vw, kSmallHeaderHeight));
    headerView_->backImageView()->setFrame(Rect(0, 0, vw, kSmallHeaderHeight));
    title->setFrame(Rect(50, 18, 240, title->frame().height()));
    graphics::EdgeInsets insets = mainTable_->contentInset();
    insets.top = kSmallHeaderHeight;
    mainTable_->setContentInset(insets);
    // In the compact state the box drops to 90 points above the screen's bottom, with its x
    // unchanged.
    box.origin.y = screenHeight() - 90;
    moveBox(box);
  }
}

// ---- Buttons -------------------------------------------------------------------------------------

void DetailVC::backAction() {
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

void DetailVC::reviewAction() {
  if (!memoSet_) return;
  // The due count is read back from the badge text, so it is only as fresh as the last
  // refreshHead. Any count above zero opens today's review of the set; zero opens the whole set.
  const int due = std::atoi(reviewCountLabel_->text().c_str());
  auto review = ReviewVC::create();
  review->setReviewType(due > 0 ? kReviewSetToday : kReviewSetAll);
  review->setNative_set_id(memoSet_->native_set_id.value_or(""));
  if (auto navigation = navigationController()) navigation->pushViewController(review, true);
}

void DetailVC::presentInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
  if (!screen) return;
  // Each editor comes in its own navigation controller, presented without animation. A factory
  // that returns null presents nothing.
  present(ui::NavigationController::create(screen), false);
}

void DetailVC::createAction() {
  // A null note asks the factory for a new note.
  if (screens_.noteEditor && memoSet_) presentInNavigation(screens_.noteEditor(memoSet_, nullptr));
}

// ---- Set menu ------------------------------------------------------------------------------------

void DetailVC::showTopView() {
  topView_->setHidden(false);
  // The menu is shown at alpha 0 and faded in over kMenuFade seconds.
  topView_->setAlpha(0);
  ui::animate(kMenuFade, [this] { topView_->setAlpha(1); });
}

void DetailVC::hideTopView() {
  ui::animate(
      kMenuFade, [this] { topView_->setAlpha(0); },
      [overlay = topView_](bool) {
        // The layer is hidden only if it is still fully faded, so a showTopView during the fade
        // leaves it visible.
        if (overlay->alpha() == 0) overlay->setHidden(true);
      });
}

void DetailVC::editSetAction() {
  // The menu closes first, whatever the choice.
  hideTopView();
  if (screens_.setEditor && memoSet_) presentInNavigation(screens_.setEditor(memoSet_));
}

void DetailVC::deleteSetAction() {
  hideTopView();
  if (!memoSet_) return;
  std::weak_ptr<DetailVC> weak = self();
  AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
      "删除知识集", "删除知识集会同时删除该知识集下的所有知识,确定删除吗？", "取消", "删除",
      [weak](int index) {
        auto screen = weak.lock();
        // Only index 1 deletes. A screen that is gone by then is not touched.
        if (screen && index == 1) screen->deleteSet();
      })
      ->show();
}

// Every live note of the set, then the set, marked deleted and pending for the upload pass.
void DetailVC::deleteSet() {
  store::Context& context = store::mainContext();
  const std::string native_set_id = memoSet_->native_set_id.value_or("");
  // Each note is marked deleted, with modify, reviewmodify and is_upload cleared, and saved into
  // the parent before the next one.
  for (const auto& note : context.findAll<Memo>(kLivePredicate, {user_id_, native_set_id, false})) {
    note->isdelete = true;
    note->reviewmodify = false;
    note->modify = false;
    note->is_upload = false;
    context.saveIntoParent();
  }
  // Only the first matching live set is marked. If there is none, the notes are still deleted and
  // the screen still closes.
  if (auto set = context.findFirst<MemoSet>(kLivePredicate, {user_id_, native_set_id, false})) {
    set->isdelete = true;
    set->isupload = false;
    context.saveIntoParent();
  }
  postNeedUpload();
  // The screen closes because its set is gone.
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

// ---- Note actions --------------------------------------------------------------------------------

void DetailVC::onLongPress(ui::GestureRecognizer& press) {
  // Only the start of the press counts, so one held finger opens one sheet.
  if (press.state() != ui::GestureRecognizer::State::Began) return;
  // A new press is ignored while a sheet is showing.
  if (actionSheet_ && actionSheet_->isVisible()) return;
  const auto path = mainTable_->indexPathForRowAtPoint(press.locationInView(mainTable_.get()));
  // A press on no row does nothing.
  if (path) showNoteActionsForRow(path->row);
}

std::shared_ptr<Memo> DetailVC::refetch(const Memo& memo) const {
  // The list holds records read at the last reload, so edits act on a fresh record found by
  // native_memo_id among live notes. The result is null when the note is gone or deleted.
  return store::mainContext().findFirst<Memo>(kNotePredicate, {user_id_, memo.native_memo_id.get(), false});
}

void DetailVC::showNoteActionsForRow(int row) {
  const int index = (row - 1) / 2;  // toward zero: the top separator belongs to the first note
  // For example, row 5 gives note 2. The check drops negative rows and rows past the last note.
  if (row < 0 || index >= int(dataArray_.size())) return;
  const std::shared_ptr<Memo> note = refetch(*dataArray_[size_t(index)]);
  // allow_review "0" means out of review. Any other value, no value, or a note that cannot be
  // refetched counts as in review, and the last button's title is chosen from that state.
  const bool inReview = !note || note->allow_review.value_or("") != "0";
  actionSheet_ = ui::ActionSheet::create("选择操作", "取消", "编辑便签", {"删除便签", inReview ? "不再复习" : "激活复习"});
  actionSheet_->setDelegate(std::static_pointer_cast<ui::ActionSheetDelegate>(self()));
  // The row is kept for the delegate callback, which receives only the button index.
  sheetRow_ = row;
  actionSheet_->showInView(*view());
}

void DetailVC::actionSheet_clickedButtonAtIndex(ui::ActionSheet&, int index) {
  // A sheet opened from the top separator row offers the first note's actions but does nothing.
  if (sheetRow_ < 1) return;
  // The index is checked again because dataArray_ can change between showing the sheet and the
  // tap.
  const size_t note = size_t((sheetRow_ - 1) / 2);
  if (note >= dataArray_.size()) return;
  switch (index) {
    case kSheetEdit:
      if (screens_.noteEditor) presentInNavigation(screens_.noteEditor(memoSet_, dataArray_[note]));
      break;
    case kSheetDelete:
      deleteNote(note);
      break;
    case kSheetReview:
      toggleReview(note);
      break;
    default:
      break;
  }
}

void DetailVC::deleteNote(size_t index) {
  // The row leaves the list even when no live record is found. The hashes shift with it, so the
  // remaining rows keep theirs.
  if (auto note = refetch(*dataArray_[index])) {
    note->isdelete = true;
    note->is_upload = false;
    store::mainContext().saveIntoParent();
  }
  dataArray_.erase(dataArray_.begin() + std::ptrdiff_t(index));
  hashes_.erase(index);
  // A full reload, because both the note row and its separator go and every later row is
  // renumbered.
  mainTable_->reloadData();
  postNeedUpload();
}

// The list and the badge stay as they are until the screen is shown again.
void DetailVC::toggleReview(size_t index) {
  auto note = refetch(*dataArray_[index]);
  if (!note) return;
  // A "0" becomes "1", and any other value, including none, becomes "0". is_upload and
  // activity_status_change flag the record as changed and not yet uploaded.
  const bool activate = note->allow_review.value_or("") == "0";
  note->allow_review = activate ? "1" : "0";
  note->is_upload = false;
  note->activity_status_change = true;
  store::mainContext().saveIntoParent();
  const std::string message = activate ? "激活复习成功!" : "取消复习成功!";
  // The toast appears half a second later and stays for one second.
  foundation::RunLoop::main().postAfter(foundation::Duration(std::chrono::milliseconds(500)),
                                        [message] { ui::showToast(message, 1.0, 100); });
  postNeedUpload();
}

// ---- List ----------------------------------------------------------------------------------------

int DetailVC::tableView_numberOfRowsInSection(ui::TableView&, int) { return int(dataArray_.size() * 2); }

ui::TableViewCellPtr DetailVC::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  // Even rows are separators, and odd row r shows note r / 2 (for example, row 3 shows note 1), so
  // each note follows its separator. The mastery icon comes from reviewed_times_in_plan.
  if (path.row % 2 == 0) return DetailCell::separatorCell(table);
  auto cell = DetailCell::dequeue(table);
  const size_t note = size_t(path.row / 2);
  const Memo& memo = *dataArray_[note];
  // Hashes come from hashes_, which computes them on the row's first use.
  cell->showNote(memo, hashes_.of(note, memo), view()->bounds().size, display_->textViewDelegate());
  cell->setZhangwodu(int32_t(memo.reviewed_times_in_plan));
  return cell;
}

std::optional<double> DetailVC::tableView_estimatedHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
  // Only note rows get an estimate, the short-note height. A long note's measured height arrives
  // later through buildList's observer.
  if (path.row % 2 == 0) return std::nullopt;
  return DetailCell::kEstimatedHeight;
}

std::optional<double> DetailVC::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
  if (path.row % 2 == 0) return DetailCell::kSeparatorHeight;
  const size_t note = size_t(path.row / 2);
  // Uses the same kept hashes as cellForRow, so each row is hashed once until the next reload.
  return DetailCell::getHeightByData(*dataArray_[note], hashes_.of(note, *dataArray_[note]));
}

void DetailVC::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  // Selection only flashes; tapping a note opens nothing.
  table.deselectRowAtIndexPath(path, true);
}
