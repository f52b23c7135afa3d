/*
 * Builds the plan settings screen: one table row per review plan of the current user, each a cell
 * with five limit buttons and a description of the plan's listed notes. A tap in a cell changes
 * the cell's own copy of its row, and the cell block copies the new pending limit into the
 * screen's array_, which is what the confirmation message and the save read. The right bar button
 * opens an alert, and only its index-1 button queues one background store save per row that writes
 * that row's maxCount.
 */
#include "review/plan_setting_vc.h"

#include <cstdio>

#include "common/alert_blcok.h"
#include "common/screen_layout.h"
#include "model/user_manager.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/graphics/image.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"

namespace {

using graphics::Rect;

constexpr const char* kCellIdentifier = "PlanSettingCell";
constexpr const char* kLabelColor = "#565656";

graphics::Color hex(const char* text) { return UIColorUtil::colorWithHexString(text); }

// Formats one integer into at most 127 characters, since snprintf cuts longer output; the pattern
// must take exactly one long long.
std::string format(const char* pattern, long long a) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, pattern, a);
  return buffer;
}

// The number of notes on a today's list: its "#"-separated pieces of at least 3 characters.
int countListedNotes(const std::string& memos) {
  int count = 0;
  size_t start = 0;
  // Each pass takes the piece from start to the next '#' or to the end, and `<=` lets the piece
  // after a last '#' be looked at. Example: "abc#de#fghi" gives pieces of 3, 2 and 4 characters,
  // so 2; an empty text or "#" gives 0.
  while (start <= memos.size()) {
    size_t end = memos.find('#', start);
    if (end == std::string::npos) end = memos.size();
    if (end - start >= 3) ++count;
    start = end + 1;
  }
  return count;
}

}  // namespace

// --- The cell ------------------------------------------------------------------------------------

PlanSettingCell::PlanSettingCell(std::string reuseIdentifier) : ui::TableViewCell(std::move(reuseIdentifier)) {
  // Lays out one 180-point white card on the grey page; the table gives each row 190 points, so a
  // 10-point grey band shows below each card.
  const double w = screenWidth();
  setBackgroundColor(palette::kPageGrey);
  contentView()->setBackgroundColor(palette::kPageGrey);
  frameView_ = ui::View::create(Rect(0, 0, w, 180));
  frameView_->setBackgroundColor(graphics::Color::white());
  contentView()->addSubview(frameView_);

  titleLabel_ = ui::Label::create(Rect(32, 17, w - 32, 20));
  frameView_->addSubview(titleLabel_);
  progressLine_ = ui::View::create(Rect(40, 70, w - 80, 3));
  progressLine_->setBackgroundColor(hex("#d8d8d8"));
  frameView_->addSubview(progressLine_);

  for (int i = 0; i < 5; ++i) {
    // The five buttons spread evenly from x = 34 to x = w - 56; on a 375-point screen the step is
    // 71.25, so x is 34, 105.25, 176.5, 247.75 and 319.
    const double x = 34 + i * (w - 90) / 4;
    auto button = ui::Button::create(Rect(x, 57, 27.5, 27.5));
    // Tag i + 1 is what btnCheckedAction maps back to kLimits[tag - 1].
    button->setTag(i + 1);
    button->setBackgroundImage(graphics::bundleImage("plancell_checkbox"));
    button->setBackgroundImage(graphics::bundleImage("plancell_checkbox_checked"), ui::ControlStates::Selected);
    button->addAction(ui::ControlEvent::TouchUpInside,
                      [this](ui::Control& sender) { btnCheckedAction(static_cast<ui::Button&>(sender)); });
    frameView_->addSubview(button);
    buttons_[size_t(i)] = button;

    auto label = ui::Label::create(Rect(x, 102, 60, 15));
    label->setText(std::to_string(kLimits[size_t(i)]) + "条");
    label->setTextColor(hex(kLabelColor));
    frameView_->addSubview(label);
    labels_[size_t(i)] = label;
  }

  descLabel_ = ui::Label::create(Rect(34, 112, w - 45, 80));
  descLabel_->setNumberOfLines(0);
  descLabel_->setLineBreakMode(graphics::LineBreakMode::CharWrap);
  frameView_->addSubview(descLabel_);
}

void PlanSettingCell::setCellData(const PlanSettingRow& row) {
  cellData_ = row;
  titleLabel_->setText(cellData_.plan->name.value_or("") + "每日复习上限:");
  selectLimit(cellData_.pendingCount);
  changeDesce();
}

void PlanSettingCell::selectLimit(int64_t limit) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // A limit that is not one of kLimits, such as a stored maxCount of 50, leaves every button
    // unselected and every label grey.
    const bool selected = kLimits[i] == limit;
    buttons_[i]->setSelected(selected);
    labels_[i]->setTextColor(selected ? palette::kGreen : hex(kLabelColor));
  }
}

void PlanSettingCell::btnCheckedAction(ui::Button& button) {
  const int tag = button.tag();
  // Tags outside 1 to 5, or a cell not yet bound to a plan, change nothing and call no block.
  if (tag < 1 || tag > int(kLimits.size()) || !cellData_.plan) return;
  const int64_t limit = kLimits[size_t(tag - 1)];
  selectLimit(limit);
  cellData_.pendingCount = limit;
  // The block gets the cell's own copy of the row; the screen takes only pendingCount from it.
  if (cellBlock_) cellBlock_(cellData_);
  changeDesce();
}

void PlanSettingCell::changeDesce() {
  // A cell without a plan reads as having no listed notes.
  const int n = cellData_.plan ? countListedNotes(cellData_.plan->memos.value_or("")) : 0;
  if (n == 0) {
    descLabel_->setText("暂时没有复习数据");
    return;
  }
  // A zero limit, the first button, means no reviews are arranged.
  if (cellData_.pendingCount == 0) {
    descLabel_->setText(format("总计添加%lld条内容,不做复习安排！", n));
    return;
  }
  const graphics::Font font = descLabel_->font();
  const graphics::Color plain = descLabel_->textColor();
  const graphics::Color number = palette::kGreen;
  // Only the two numbers are drawn in green, in the label's own font; the second is three reviews
  // per listed note, so 4 notes read as 12 reviews.
  graphics::AttributedText text;
  text.runs = {{"总计添加", font, plain},
               {std::to_string(n), font, number},
               {"条内容,需要至少", font, plain},
               {std::to_string(3 * n), font, number},
               {"次复习", font, plain}};
  descLabel_->setAttributedText(std::move(text));
}

// --- The screen ----------------------------------------------------------------------------------

void PlanSettingVC::viewDidLoad() {
  const ui::ViewPtr& root = view();
  root->setBackgroundColor(graphics::Color::white());
  user_id_ = UserManager::sharedInstance().getUser_id().value_or("");

  leftButton_ = ui::Button::create(Rect(0, 0, 22, 22));
  leftButton_->setImage(graphics::bundleImage("back2"));
  leftButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { leftBarAction(); });
  setLeftBarView(leftButton_);
  rightButton_ = ui::Button::create(Rect(0, 0, 22, 22));
  rightButton_->setImage(graphics::bundleImage("gou2"));
  rightButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { rightBarAction(); });
  setRightBarView(rightButton_);

  // Each stored row starts with its stored maxCount as the pending limit, so an untouched row is
  // saved back unchanged.
  for (auto& plan : store::mainContext().findAllByAttribute<ReviewPlain>("user_id", user_id_)) {
    const int64_t limit = plan->maxCount;
    array_.push_back(std::make_shared<PlanSettingRow>(PlanSettingRow{std::move(plan), limit}));
  }

  setTitle("复习计划");
  mainTable_ = ui::TableView::create(root->bounds());
  adjustInsetsUnderTopBar(*mainTable_);
  mainTable_->setSeparatorStyle(ui::SeparatorStyle::None);
  mainTable_->setTableHeaderView(headerView());
  // Every dequeue of kCellIdentifier gets a PlanSettingCell from this factory, which the cast in
  // tableView_cellForRowAtIndexPath relies on.
  mainTable_->registerCellFactory(kCellIdentifier, [] { return PlanSettingCell::create(kCellIdentifier); });
  // shared_from_this requires this screen to be owned by a std::shared_ptr, as create() does; the
  // screen itself is the table's data source and delegate.
  auto self = std::static_pointer_cast<PlanSettingVC>(shared_from_this());
  mainTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  mainTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  root->addSubview(mainTable_);
}

ui::ViewPtr PlanSettingVC::headerView() const {
  const double w = screenWidth();
  auto band = ui::View::create(Rect(0, 0, w, 105));
  band->setBackgroundColor(palette::kPageGrey);
  auto label = ui::Label::create(Rect(35, 5, w - 70, 105));
  label->setFont(graphics::Font::systemFont(16));
  label->setTextColor(hex("#878787"));
  label->setNumberOfLines(0);
  label->setLineBreakMode(graphics::LineBreakMode::CharWrap);
  label->setText(
      "墨岚会根据记忆曲线原理每日推送你添加过的知识.目前墨岚会在两周内推送复习3次."
      "针对你掌握不好的知识,墨岚会自动增加复习次数。");
  band->addSubview(label);
  return band;
}

void PlanSettingVC::viewWillAppear(bool) {
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

void PlanSettingVC::leftBarAction() {
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

// One line per row, name and pending limit, in array_'s order, then a blank line and the note that
// the settings apply from tomorrow.
std::string PlanSettingVC::confirmationMessage() const {
  std::string message;
  for (const auto& row : array_) {
    message += row->plan->name.value_or("") + "       " + std::to_string(row->pendingCount) + "条\n";
  }
  return message + "\n设置将于明日开始生效!";
}

void PlanSettingVC::rightBarAction() {
  // The alert's block holds only a weak reference, so a screen already gone when a button is
  // tapped saves nothing.
  std::weak_ptr<PlanSettingVC> weakSelf = std::static_pointer_cast<PlanSettingVC>(shared_from_this());
  auto alert = AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
      "每日最大复习上限", confirmationMessage(), "取消", std::string("确定"), [weakSelf](int index) {
        // Any index but 1 saves nothing and leaves the limits pending on the screen.
        if (index != 1) return;
        if (auto self = weakSelf.lock()) self->savePendingLimits();
      });
  alert->show();
}

void PlanSettingVC::savePendingLimits() {
  for (const auto& row : array_) {
    // Taken now, on the main thread: the block runs on a context of its own.
    store::saveInBackground([user_id = user_id_, name = row->plan->name.value_or(""),
                             limit = row->pendingCount](store::Context& context) {
      auto plan = context.findFirst<ReviewPlain>("user_id == %@ AND name == %@", {user_id, name});
      // A plan no longer found by user id and name is left as it is; findFirst takes a single
      // match.
      if (plan) plan->maxCount = limit;
    });
  }
}

int PlanSettingVC::tableView_numberOfRowsInSection(ui::TableView&, int) { return int(array_.size()); }

ui::TableViewCellPtr PlanSettingVC::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::static_pointer_cast<PlanSettingCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  cell->setSelectionStyle(ui::CellSelectionStyle::None);
  const size_t index = size_t(path.row);
  // at() throws for a row beyond array_.
  cell->setCellData(*array_.at(index));
  // The table (and so the cell) lives inside this screen's view.
  cell->setCellBlock([this, index](PlanSettingRow& row) {
    if (index < array_.size()) array_[index]->pendingCount = row.pendingCount;
  });
  return cell;
}
