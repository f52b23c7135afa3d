/*
 * Builds and fills the home screen's set list: a header chosen from persisted flags and today's
 * review plans, a title row with the subject filter, then one card row per live set of the user.
 * loadData queries the sets, rebuilds the header and reloads the table, while loadDataByCourse
 * only requeries and reloads. Each row's note count and mastery are queried afresh every time the
 * row is configured. Taps leave the view in three ways: through the two blocks the owner sets,
 * through pushes on the parent's navigation controller, or through the filter popup. Views must be
 * made with create, which connects the table to the view.
 */
#include "home/memo_view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "common/ui_button_block.h"
#include "home/home_screens.h"
#include "model/memo.h"
#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/mastery.h"
#include "plan/palette.h"
#include "plan/review_manager.h"
#include "plan/time_uitls.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"
#include "platform/store/store.h"
#include "platform/ui/animation.h"
#include "platform/ui/circular_progress_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "review/plan_setting_vc.h"
#include "review/review_vc.h"

namespace {

using graphics::Rect;

constexpr const char* kCountColor = "#b2b2b2";
constexpr const char* kHeadTextColor = "#7c7c7c";
// Each %@ is filled in order from the argument list passed with the query; the trailing false
// binds isdelete, so only undeleted rows match.
constexpr const char* kLiveSets = "user_id == %@ AND isdelete == %@";
constexpr const char* kLiveSetsOfCourse = "user_id == %@ AND courese_name == %@ AND isdelete == %@";
constexpr const char* kLiveNotesOfSet = "user_id == %@ AND native_set_id == %@ AND isdelete == %@";
// A set row is 100 tall while its card is 92.5, so a 7.5-point strip of the grey band shows under
// each card and separates the rows.
constexpr double kTitleRowHeight = 40;
constexpr double kSetRowHeight = 100;
constexpr double kHeadHeight = 180;
constexpr int kRandomReviewCount = 4;  // review kind: up to ten random notes

graphics::Color hex(const char* text) { return UIColorUtil::colorWithHexString(text); }

std::shared_ptr<ui::Label> label(const Rect& frame, const std::string& text, double fontSize, graphics::Color color,
                                 graphics::TextAlignment alignment = graphics::TextAlignment::Left) {
  auto l = ui::Label::create(frame);
  l->setText(text);
  l->setFont(graphics::Font::systemFont(fontSize));
  l->setTextColor(color);
  l->setTextAlignment(alignment);
  l->setBackgroundColor(graphics::Color::clear());
  return l;
}

// Writes and synchronizes at once, so resetting a one-shot header flag is stored before the next
// load reads it.
void setFlag(const char* key, bool value) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setBool(key, value);
  defaults.synchronize();
}

// For example, 12 notes at mastery 75 give "12知识 75%掌握"; snprintf truncates to the 64-byte buffer
// rather than overrunning it.
std::string countLine(const MemoView::SetFigures& f) {
  char text[64];
  std::snprintf(text, sizeof text, "%lld知识 %d%%掌握", static_cast<long long>(f.notes), f.mastery);
  return text;
}

// A set row: the grey band, the white card with the subject icon, its mastery ring, the set's name and
// its count line. The card's button is the row's target.
class MemoSetCell final : public ui::TableViewCell {
 public:
  // Passing kSetCellIdentifier lets setCell get these cells back from
  // dequeueReusableCellWithIdentifier.
  explicit MemoSetCell(double width) : ui::TableViewCell(MemoView::kSetCellIdentifier) {
    setSelectionStyle(ui::CellSelectionStyle::None);
    setBackgroundColor(graphics::Color::clear());
    auto band = ui::View::create(Rect(0, 0, width, kSetRowHeight));
    band->setBackgroundColor(palette::kBarGrey);
    contentView()->addSubview(band);

    card = ui::Button::create(Rect(0, 0, width, 92.5));
    card->setBackgroundColor(graphics::Color::white());
    card->layer().cornerRadius = 2;
    band->addSubview(card);

    icon = ui::ImageView::create(Rect(16, 28, 44, 44));
    // The icon, ring and both labels turn interaction off so touches fall through to the card
    // button, which is the row's target.
    icon->setUserInteractionEnabled(false);
    card->addSubview(icon);
    // The ring shares the icon's 44-point frame and is added after it, so it is drawn on top; its
    // radius is 44 × 0.45 = 19.8.
    ring = ui::CircularProgressView::create(Rect(16, 28, 44, 44));
    ring->setUserInteractionEnabled(false);
    ring->setRadius(44 * 0.45);
    ring->setFillColor(graphics::Color::white());
    card->addSubview(ring);

    name = label(Rect(77, 25, width - 77, 25), "", 17, palette::kNameGrey);
    name->setUserInteractionEnabled(false);
    card->addSubview(name);
    count = label(Rect(77, 57, width / 2, 25), "", 17, hex(kCountColor));
    count->setUserInteractionEnabled(false);
    card->addSubview(count);
  }

  std::shared_ptr<ui::Button> card;
  std::shared_ptr<ui::ImageView> icon;
  std::shared_ptr<ui::CircularProgressView> ring;
  std::shared_ptr<ui::Label> name;
  std::shared_ptr<ui::Label> count;
};

}  // namespace

std::shared_ptr<MemoView> MemoView::create(const Rect& frame) {
  auto view = std::make_shared<MemoView>(frame);
  // The table is wired here, not in the constructor, because the view must already be owned by a
  // shared_ptr before it can be cast to the data-source and delegate interfaces.
  view->mainTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(view));
  view->mainTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(view));
  return view;
}

MemoView::MemoView(const Rect& frame) : ui::View(frame) {
  user_id_ = UserManager::sharedInstance().getUser_id().value_or("");
  // The table is inset 10 on the left, right and top; listWidth (width − 20) matches its width and
  // is used to lay out the rows and header.
  mainTable_ = ui::TableView::create(Rect(10, 10, frame.size.width - 20, frame.size.height - 10));
  mainTable_->setSeparatorStyle(ui::SeparatorStyle::None);
  mainTable_->setShowsVerticalScrollIndicator(false);
  mainTable_->setBackgroundColor(graphics::Color::clear());
  addSubview(mainTable_);
}

std::shared_ptr<ui::NavigationController> MemoView::navigation() const {
  auto parent = parentVC_.lock();
  // The parent is held weakly; once it is gone this returns null and every push that needs it does
  // nothing.
  return parent ? parent->navigationController() : nullptr;
}

// ---- Data ------------------------------------------------------------------------------------------

void MemoView::fetchSets(const std::string& course) {
  auto& context = store::mainContext();
  if (course.empty()) {
    // Both branches replace dataArray_ with the sets sorted by last_edit_time, newest first; an
    // empty course means every subject.
    dataArray_ = context.findAllSorted<MemoSet>(kLiveSets, {user_id_, false}, "last_edit_time", store::Order::Descending);
  } else {
    dataArray_ = context.findAllSorted<MemoSet>(kLiveSetsOfCourse, {user_id_, course, false}, "last_edit_time",
                                                store::Order::Descending);
  }
}

void MemoView::loadData() {
  fetchSets("");
  currentSectionTitle_ = kAllSetsTitle;
  // The header is rebuilt before reloadData so the new header and rows appear together.
  initHeadView();
  mainTable_->reloadData();
}

void MemoView::loadDataByCourse(const std::string& course) {
  // Choosing the all-subjects entry clears the subject filter and restores the all-sets title; any
  // other name filters by that name and becomes the title row's text.
  const bool all = course == kAllCoursesName;
  fetchSets(all ? "" : course);
  currentSectionTitle_ = all ? kAllSetsTitle : course;
  mainTable_->reloadData();
}

MemoView::SetFigures MemoView::figures(const MemoSet& set) const {
  const std::string nativeSetId = set.native_set_id.value_or("");
  SetFigures figures;
  figures.notes = store::mainContext().count<Memo>(kLiveNotesOfSet, {user_id_, nativeSetId, false});
  // Sets with no notes get 0 without calling groupMastery; otherwise the set's mastery percentage
  // is used.
  figures.mastery = figures.notes == 0 ? 0 : groupMastery(MasteryGroup::Set, user_id_, nativeSetId);
  return figures;
}

std::string MemoView::countText(const MemoSet& set) const { return countLine(figures(set)); }

// ---- The head --------------------------------------------------------------------------------------

void MemoView::initHeadView() {
  auto& defaults = foundation::UserDefaults::standard();
  // The previous head's tiles are dropped because the header view is recreated below.
  headTiles_.clear();
  headView_ = ui::ImageView::create(Rect(0, 10, listWidth(), kHeadHeight));
  headView_->setUserInteractionEnabled(true);
  headView_->setBackgroundColor(graphics::Color::white());
  headView_->layer().cornerRadius = 2;
  // Its shadow (black, 0.9, offset (5, 10)) is masked by the clipping on the phone, so none is drawn.
  headView_->setClipsToBounds(true);

  // Priority order: the done flag, then any due plans, then the added-today flag, then the
  // nothing-due style. The done flag is cleared before building, so that style shows only once.
  if (defaults.boolForKey(kShowReviewDone)) {
    setFlag(kShowReviewDone, false);
    buildHeadStyle0();
  } else if (auto plans = ReviewManager::getReviewCoureDataArray_Today(); !plans.empty()) {
    buildHeadStyle2(plans);
  } else if (defaults.boolForKey(kFirstAddHeadView)) {
    buildHeadStyle3();
    setFlag(kFirstAddHeadView, false);
  } else {
    buildHeadStyle1();
  }
  // The plan button is added after every style, so it sits on top of whichever content was built.
  addPlanButton();
  // Set last because style 2 resizes the header, and the table must be given its final frame.
  mainTable_->setTableHeaderView(headView_);
}

void MemoView::addPlanButton() {
  const double w = bounds().size.width;
  // Positioned from the view's full width (bounds), not listWidth, 117 points in from the right
  // edge.
  reviewPlan_ = ui::Button::create(Rect(w - 117, 10, 90, 20));
  reviewPlan_->setBackgroundColor(graphics::Color::clear());
  auto icon = ui::ImageView::create(Rect(5, 2, 17, 17), graphics::bundleImage("setting"));
  icon->setUserInteractionEnabled(false);
  reviewPlan_->addSubview(icon);
  auto caption = label(Rect(27, 0, 63, 20), "复习计划", 15, hex(kCountColor));
  caption->setUserInteractionEnabled(false);
  reviewPlan_->addSubview(caption);
  reviewPlan_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { gotoPlanSetting(); });
  headView_->addSubview(reviewPlan_);
}

void MemoView::addRandomReviewButton(const Rect& frame, const std::string& title) {
  auto button = ui::Button::create(frame);
  button->setBackgroundColor(graphics::Color::clear());
  button->setTitle(title);
  button->setTitleColor(palette::kGreen);
  button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { gotoReviewVC(); });
  headView_->addSubview(button);
}

void MemoView::buildHeadStyle0() {
  headStyle_ = HeadStyle::Done;
  const double w = bounds().size.width;
  headView_->setImage(graphics::bundleImage("dakabg"));
  headView_->setContentMode(graphics::ContentMode::ScaleToFill);
  headView_->addSubview(label(Rect((w - 300) / 2, 35, 300, 30),
                              "             今日记住              已记牢", 15, hex(kHeadTextColor)));
  // The leading spaces line the two counts up under the captions in the label above; both labels
  // are 300 wide and centred.
  char counts[96];
  std::snprintf(counts, sizeof counts, "            %d条              %d条",
                static_cast<int>(ReviewManager::getRememberCount_Today()),
                static_cast<int>(ReviewManager::getAllReviewedCountOut3()));
  headView_->addSubview(label(Rect((w - 300) / 2, 65, 300, 50), counts, 20, hex(kHeadTextColor)));
}

void MemoView::buildHeadStyle1() {
  headStyle_ = HeadStyle::NothingDue;
  headView_->addSubview(label(Rect(0, 50, listWidth(), 80), "今日没有需要复习的知识!", 20, graphics::Color::black(),
                              graphics::TextAlignment::Center));
  addRandomReviewButton(Rect(0, 130, bounds().size.width, 50), "抽背10个");
}

void MemoView::buildHeadStyle2(const std::vector<std::shared_ptr<ReviewPlain>>& plans) {
  headStyle_ = HeadStyle::Due;
  const double width = listWidth();
  // Rows are the ceiling of plans / 3; for example 4 plans give 2 rows and a header height of 100
  // × 2 + 45 = 245.
  const size_t rows = (plans.size() + 2) / 3;
  headView_->setFrame(Rect(0, 10, width, 100.0 * double(rows) + 45));
  headView_->addSubview(label(Rect(15, 5, 200, 40), "今日待复习科目", 17, graphics::Color::black()));
  // Three 80-wide tiles with four equal gaps; with width 300, gap = 15 and the columns start at x
  // 15, 110 and 205, so plan index 4 lands at (110, 145).
  const double gap = (width - 240) / 4;
  for (size_t i = 0; i < plans.size(); ++i) {
    const Rect frame(gap + double(i % 3) * (gap + 80), 100.0 * double(i / 3) + 45, 80, 80);
    auto tile = CourseView::initWithFrame_andCouserID(frame, *plans[i]);
    tile->addAction(ui::ControlEvent::TouchUpInside,
                    [this](ui::Control& sender) { gotoReviewActionFromCourse(static_cast<CourseView&>(sender)); });
    headView_->addSubview(tile);
    headTiles_.push_back(tile);
  }
}

void MemoView::buildHeadStyle3() {
  headStyle_ = HeadStyle::AddedToday;
  const double w = bounds().size.width;
  headView_->addSubview(ui::ImageView::create(Rect((listWidth() - 247) / 2 - 10, 30, 247, 50),
                                              graphics::bundleImage("diwen")));
  // Notes made today: their creation second, read as an integer, falls on today's local date.
  const std::string today = TimeUitls::getCurrentTime_yyyyMMdd();
  int added = 0;
  for (const auto& cells :
       store::mainContext().findValues<Memo>("user_id == %@ AND isdelete == %@", {user_id_, false}, {"create_time"})) {
    // A value that is not a string is read as an empty string, which strtoll parses as 0.
    const auto* text = std::get_if<std::string>(&cells.values[0]);
    const std::string created = text ? *text : "";
    const auto seconds = static_cast<int32_t>(std::strtoll(created.c_str(), nullptr, 10));
    // The parsed seconds are turned into a date string and compared with today's, so only notes
    // created today are counted.
    if (TimeUitls::miao_to_timeString(seconds) == today) ++added;
  }
  const auto font = graphics::Font::systemFont(20);
  const auto grey = graphics::Color{0.5, 0.5, 0.5, 1};
  graphics::AttributedText text;
  // Three runs: the count is shown in green between two grey phrases.
  text.runs = {{"今日已经添加", font, grey},
               {std::to_string(added), font, palette::kGreen},
               {"条知识,将从明日起提醒复习", font, grey}};
  auto line = ui::Label::create(Rect(50, 70, w - 130, 80));
  line->setBackgroundColor(graphics::Color::clear());
  line->setTextAlignment(graphics::TextAlignment::Center);
  line->setLineBreakMode(graphics::LineBreakMode::CharWrap);
  line->setNumberOfLines(0);
  line->setAttributedText(std::move(text));
  headView_->addSubview(line);
  addRandomReviewButton(Rect(-10, 130, w, 50), "先来一组");
}

// ---- Actions ---------------------------------------------------------------------------------------

void MemoView::gotoPlanSetting() {
  if (auto nav = navigation()) nav->pushViewController(PlanSettingVC::create(), true);
}

void MemoView::gotoReviewVC() {
  // Both head buttons end up here; with no block set by the owner, a tap does nothing.
  if (headViewBlock_) headViewBlock_();
}

void MemoView::gotoReviewActionFromCourse(CourseView& tile) {
  auto nav = navigation();
  if (!nav) return;
  auto review = ReviewVC::create();
  review->setReviewType(1);
  // The review is limited to the tile's subject, read from its detail label.
  review->setCourse_name(tile.detailLabel()->text());
  nav->pushViewController(review, true);
}

void MemoView::filterBtnAction() {
  auto parent = parentVC_.lock();
  const auto& make = HomeScreens::current().filterPopup;
  // Nothing happens if the parent is gone, no popup factory is registered, or the factory returns
  // null.
  if (!parent || !make) return;
  if (auto popup = make(parent)) parent->presentPopupView(popup);
}

void MemoView::onSetRowButtonTap(const std::shared_ptr<MemoSet>& set) {
  if (cellSelectedBlock_) cellSelectedBlock_(set);
}

// ---- List ------------------------------------------------------------------------------------------

int MemoView::tableView_numberOfRowsInSection(ui::TableView&, int) { return int(dataArray_.size()) + 1; }

std::optional<double> MemoView::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
  // Row 0 is the title row; every other row is a set row.
  return path.row == 0 ? kTitleRowHeight : kSetRowHeight;
}

ui::TableViewCellPtr MemoView::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  if (path.row == 0) return titleCell();
  // Row n shows dataArray_[n − 1], so 3 sets give 4 rows; at() throws if the table asks for a row
  // past the data.
  return setCell(table, dataArray_.at(size_t(path.row - 1)));
}

ui::TableViewCellPtr MemoView::titleCell() {
  const double width = listWidth();
  // The title row is built fresh on every call and is not reused.
  auto cell = ui::TableViewCell::create();
  cell->setSelectionStyle(ui::CellSelectionStyle::None);
  cell->setBackgroundColor(palette::kBarGrey);
  cell->contentView()->addSubview(
      label(Rect(5, 0, 100, kTitleRowHeight), currentSectionTitle_, 17, palette::kNameGrey));
  auto filter = ui::Button::create(Rect(width - 23.5, 9, 18, 22));
  filter->setImage(graphics::bundleImage("filter"));
  filter->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { filterBtnAction(); });
  cell->contentView()->addSubview(filter);
  return cell;
}

ui::TableViewCellPtr MemoView::setCell(ui::TableView& table, const std::shared_ptr<MemoSet>& set) {
  // The dequeued cell may be missing or of another type; in either case a new MemoSetCell is
  // built.
  auto cell = std::dynamic_pointer_cast<MemoSetCell>(table.dequeueReusableCellWithIdentifier(kSetCellIdentifier));
  if (!cell) cell = std::make_shared<MemoSetCell>(listWidth());
  const std::string course = CourseUtils::courseid_to_courename(set->course_id.value_or(""));
  cell->icon->setImage(graphics::bundleImage(course + "_cell"));
  cell->name->setText(set->set_name.value_or(""));
  const SetFigures f = figures(*set);
  cell->count->setText(countLine(f));
  cell->ring->setStrokeColor(UIColorUtil::colorwithCourseName(course));
  // Resetting to 0 before the one-second animation makes a reused cell fill from empty instead of
  // from the previous set's value; mastery 75 animates to 0.75.
  cell->ring->setProgress(0);
  cell->ring->setProgress(f.mastery / 100.0, 1.0);
  // A tap on the card follows the same path as selecting the row, passing the set this row shows
  // now.
  handleControlEvent_withBlock(*cell->card, ui::ControlEvent::TouchUpInside,
                               [this, set] { onSetRowButtonTap(set); });
  return cell;
}

void MemoView::tableView_willDisplayCell_forRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell,
                                                           ui::IndexPath path) {
  auto* row = dynamic_cast<MemoSetCell*>(&cell);
  // The title row and any cell that is not a set cell keep their look.
  if (path.row == 0 || !row) return;
  // Each set card shrinks to 80% just before it appears, then grows back to full size over 0.3
  // seconds.
  row->card->setTransform(graphics::AffineTransform::scale(0.8, 0.8));
  ui::animate(0.3, [card = row->card] { card->setTransform(graphics::AffineTransform::identity()); });
}

void MemoView::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  table.deselectRowAtIndexPath(path, false);
  // The row is deselected at once; tapping the title row does nothing, and tapping a set row has
  // the same effect as tapping its card.
  if (path.row >= 1) onSetRowButtonTap(dataArray_.at(size_t(path.row - 1)));
}
