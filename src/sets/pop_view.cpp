/*
 * Builds the two set-choice pop-ups on a shared base. The base lays out a title strip, a table of
 * PopSetCell rows and a green footer button, reads the user's live sets from the main store
 * context, and handles both closing and the route to a new set editor. Each row-count query
 * rereads the store into sets_, and row filling and selection index into that vector, so they
 * follow the count the table last received. Messages reach the parent only through receiver().
 * ReviewPopView lays two half-width buttons over the base footer and switches between one proposed
 * row and the full list.
 */
#include "sets/pop_view.h"

#include "common/screen_layout.h"
#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/palette.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "sets/creat_set_vc.h"

namespace {

using graphics::Rect;

// The table takes the height left between the title and footer strips: a 406-point pop-up leaves
// 306 points for rows.
constexpr double kHeadHeight = 50;
constexpr double kFootHeight = 50;

}  // namespace

// --- The row -------------------------------------------------------------------------------------

PopSetCell::PopSetCell(double listWidth) : ui::TableViewCell(kReuseIdentifier) {
  // The 36-point icon starts 7 points down, which centres it in the 50-point row (7 + 36 + 7).
  iconView_ = ui::ImageView::create(Rect(10, 7, 36, 36));
  contentView()->addSubview(iconView_);
  // The label starts at x 65 and is listWidth − 100 wide, which leaves 35 points on the right; a
  // 315-point list gives a 215-point label.
  nameLabel_ = ui::Label::create(Rect(65, 10, listWidth - 100, 30));
  contentView()->addSubview(nameLabel_);
}

void PopSetCell::setContent(const std::string& name, const std::string& subject) {
  iconView_->setImageNamed(subject + "_cell");
  nameLabel_->setText(name);
}

// --- What both pop-ups share ---------------------------------------------------------------------

SetChoicePopView::SetChoicePopView(const Rect& frame)
    : ui::View(frame), user_id_(UserManager::sharedInstance().getUser_id().value_or("")) {}

// Must run once the pop-up is owned by a shared pointer, because shared_from_this() is called
// below; both factories call it straight after make_shared.
void SetChoicePopView::build(const Rect& createFrame) {
  const double w = bounds().width();
  const double h = bounds().height();
  setBackgroundColor(graphics::Color::white());

  headView_ = ui::Label::create(Rect(15, 0, w - 15, kHeadHeight));
  headView_->setTextAlignment(graphics::TextAlignment::Left);
  headView_->setText("选择知识集");
  addSubview(headView_);

  mainTable_ = ui::TableView::create(Rect(0, kHeadHeight, w, h - kHeadHeight - kFootHeight));
  mainTable_->setShowsVerticalScrollIndicator(true);
  mainTable_->setSeparatorStyle(ui::SeparatorStyle::None);
  // The factory captures the width by value, so every row is laid out for the pop-up's width at
  // build time.
  mainTable_->registerCellFactory(PopSetCell::kReuseIdentifier, [w] { return std::make_shared<PopSetCell>(w); });
  // The pop-up is both data source and delegate; the derived class's overrides answer the table's
  // questions.
  auto self = std::static_pointer_cast<SetChoicePopView>(shared_from_this());
  mainTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  mainTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  addSubview(mainTable_);

  // ReviewPopView hides this button right after build and shows it again only in
  // chooseOtherAction.
  footView_ = footButton(createFrame, "创建知识集");
  footView_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { creatSetAction(); });
}

std::shared_ptr<ui::Button> SetChoicePopView::footButton(const Rect& frame, const std::string& title) {
  auto button = ui::Button::create(frame);
  button->setTitle(title);
  button->setTitleColor(palette::kGreen);
  button->setContentHorizontalAlignment(ui::HorizontalAlignment::Center);
  // The button is added as a subview here, so callers only keep the returned pointer.
  addSubview(button);
  return button;
}

int SetChoicePopView::reloadSets() {
  // Replaces sets_ with a fresh query on every call; nothing else refreshes it.
  sets_ = store::mainContext().findAll<MemoSet>("user_id == %@ AND isdelete == %@", {user_id_, false});
  return int(sets_.size());
}

ui::TableViewCellPtr SetChoicePopView::setCell(ui::TableView& table, const std::string& name,
                                               const std::string& subject) {
  // The cast relies on the factory registered in build() producing a PopSetCell for this
  // identifier.
  auto cell = std::static_pointer_cast<PopSetCell>(table.dequeueReusableCellWithIdentifier(PopSetCell::kReuseIdentifier));
  cell->setContent(name, subject);
  return cell;
}

// Null when the parent is gone or does not derive from SetChoiceDelegate; every caller checks
// before sending.
std::shared_ptr<SetChoiceDelegate> SetChoicePopView::receiver() const {
  return std::dynamic_pointer_cast<SetChoiceDelegate>(parentVC());
}

void SetChoicePopView::close() {
  if (auto parent = parentVC()) {
    parent->dismissPopupView();
  } else {
    removeFromSuperview();
  }
}

void SetChoicePopView::creatSetAction() {
  // The parent is locked into a strong local before close(), so it stays alive for the push below.
  auto parent = parentVC();
  close();
  // With no parent or no navigation controller, the pop-up only closes and no editor opens.
  if (!parent) return;
  auto navigation = parent->navigationController();
  if (!navigation) return;
  auto editor = CreatSetVC::create();
  // receiver() may be null here, which leaves the editor without a delegate.
  editor->setDelegate(receiver());
  editor->setIsRevise(false);
  editor->setIsPresentVC(false);
  navigation->pushViewController(editor, true);
}

// --- PopView -------------------------------------------------------------------------------------

std::shared_ptr<PopView> PopView::defaultPopupView() {
  // With W 375 and H 812, the frame is (30, 203, 315, 406), and the footer sits at y 356 inside
  // the pop-up, 315 points wide.
  const double W = screenWidth();
  const double H = screenHeight();
  auto popup = std::make_shared<PopView>(Rect(30, H / 4, W - 60, H / 2));
  popup->build(Rect(0, H / 2 - kFootHeight, W - 60, kFootHeight));
  return popup;
}

PopView::PopView(const Rect& frame) : SetChoicePopView(frame) {}

int PopView::tableView_numberOfRowsInSection(ui::TableView&, int) { return reloadSets(); }

ui::TableViewCellPtr PopView::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  // at() throws if the row lies outside the last reading.
  const MemoSet& set = *shownSets().at(size_t(path.row));
  return setCell(table, set.set_name.value_or(""), set.courese_name.value_or(""));
}

void PopView::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  // The row is deselected before the range check, so the highlight clears even for an ignored row.
  table.deselectRowAtIndexPath(path, true);
  if (path.row < 0 || size_t(path.row) >= shownSets().size()) return;
  // The copied pointer keeps the set alive even if the callback causes sets_ to be reread.
  const std::shared_ptr<MemoSet> set = shownSets()[size_t(path.row)];
  if (auto parent = receiver()) parent->changetitleAction(set);
  // Closes whether or not a receiver answered.
  close();
}

// --- ReviewPopView -------------------------------------------------------------------------------

std::shared_ptr<ReviewPopView> ReviewPopView::defaultPopupView() {
  // With W 375, w is 315, and each footer half is 157.5 points wide; the two added buttons share
  // footTop with the hidden create button.
  const double W = screenWidth();
  const double H = screenHeight();
  auto popup = std::make_shared<ReviewPopView>(Rect(30, H / 4, W - 60, H / 2));
  const double w = W - 60;
  const double footTop = H / 2 - kFootHeight;
  popup->build(Rect(0, footTop, w / 2, kFootHeight));
  popup->footView()->setHidden(true);
  popup->footView1_ = popup->footButton(Rect(0, footTop, w / 2, kFootHeight), "选择其他");
  // The action captures a raw pointer, because a shared pointer here would make the pop-up own
  // itself through its own button.
  popup->footView1_->addAction(ui::ControlEvent::TouchUpInside, [raw = popup.get()](ui::Control&) {
    raw->chooseOtherAction();
  });
  popup->footView2_ = popup->footButton(Rect(w / 2, footTop, w / 2, kFootHeight), "确定");
  popup->footView2_->addAction(ui::ControlEvent::TouchUpInside, [raw = popup.get()](ui::Control&) {
    raw->makeSureAction();
  });
  return popup;
}

ReviewPopView::ReviewPopView(const Rect& frame) : SetChoicePopView(frame) {}

void ReviewPopView::setIsOut(bool isOut) {
  isOut_ = isOut;
  headView()->setText(isOut ? "是否选择下面的知识集" : "请选择知识集");
  // Reloading asks for the count again, so switching to list mode rereads the store.
  mainTable()->reloadData();
}

void ReviewPopView::setOutDic(SetChoice proposal) {
  outDic_ = std::move(proposal);
  // In list mode the proposal is not on screen, so no reload is needed.
  if (isOut_) mainTable()->reloadData();
}

// Only the opener's setIsOut(true) can bring proposal mode back.
void ReviewPopView::chooseOtherAction() {
  setIsOut(false);
  footView()->setHidden(false);
  footView1_->setHidden(true);
  footView2_->setHidden(true);
}

void ReviewPopView::makeSureAction() {
  if (auto parent = receiver()) parent->makeSure(outDic_);
  close();
}

// Proposal mode shows one row and leaves sets_ as it was.
int ReviewPopView::tableView_numberOfRowsInSection(ui::TableView&, int) { return isOut_ ? 1 : reloadSets(); }

ui::TableViewCellPtr ReviewPopView::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  // The proposal carries only a course id, so the subject icon name comes from CourseUtils.
  if (isOut_) return setCell(table, outDic_.setName, CourseUtils::courseid_to_courename(outDic_.course_id));
  const MemoSet& set = *shownSets().at(size_t(path.row));
  return setCell(table, set.set_name.value_or(""), set.courese_name.value_or(""));
}

void ReviewPopView::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  if (isOut_) {
    // A tap on the proposed row acts like "确定"; no deselection, since the pop-up closes.
    makeSureAction();
    return;
  }
  table.deselectRowAtIndexPath(path, true);
  if (path.row < 0 || size_t(path.row) >= shownSets().size()) return;
  const std::shared_ptr<MemoSet> set = shownSets()[size_t(path.row)];
  const auto parent = receiver();
  if (parent) {
    parent->changetitleAction(set);
    // makeSure follows changetitleAction, in the order SetChoiceDelegate documents.
    parent->makeSure(SetChoice{set->set_name.value_or(""), set->course_id.value_or("")});
  }
  close();
}
