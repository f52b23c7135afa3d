/*
 * Note search screen. viewDidLoad builds the cancel button, the search field and a read-only
 * table, and makes this controller the field's delegate and the table's data source and delegate.
 * The keyboard's search key runs search(), which replaces resultArray_, resets the row hashes and
 * reloads the table. Even rows are separators and odd rows are notes, and note heights come from
 * DetailCell using the stored hashes. A NoteTextHeights notification reloads the table once a long
 * note's measured height is known.
 */
#include "library/search_vc.h"

#include "common/screen_layout.h"
#include "library/detail_cell.h"
#include "library/note_search.h"
#include "library/note_text_heights.h"
#include "model/user_manager.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/gesture.h"
#include "platform/ui/toast.h"

namespace {

using graphics::Rect;

graphics::Color hex(const char* text) { return UIColorUtil::colorWithHexString(text); }

}  // namespace

// Uses shared_from_this, so the controller must already be owned by a shared_ptr, as create()
// makes it.
std::shared_ptr<SearchVC> SearchVC::self() { return std::static_pointer_cast<SearchVC>(shared_from_this()); }

void SearchVC::viewDidLoad() {
  const double W = screenWidth();
  const double H = screenHeight();
  display_ = NoteDisplay::create(weak_from_this(), false);
  view()->setBackgroundColor(palette::kBarGrey);

  cancelBtn_ = ui::Button::create(Rect(W - 50, 25, 40, 30));
  cancelBtn_->setTitle("取消");
  cancelBtn_->setTitleColor(palette::kGreen);
  cancelBtn_->setBackgroundColor(graphics::Color::clear());
  cancelBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cancelAction(); });
  view()->addSubview(cancelBtn_);

  tf_ = std::make_shared<ui::TextField>(Rect(15, 27, W - 70, 30));
  tf_->setBackgroundColor(hex("#cecece"));
  tf_->setPlaceholder("输入搜索的关键字");
  tf_->setPlaceholderColor(graphics::Color::white());
  tf_->setTextColor(graphics::Color::white());
  tf_->setFont(graphics::Font::systemFont(15));
  auto spacer = ui::View::create(Rect(0, 0, 20, 10));
  spacer->setBackgroundColor(graphics::Color::clear());
  tf_->setLeftView(spacer);
  tf_->setLeftViewMode(ui::TextFieldViewMode::Always);
  tf_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
  tf_->setReturnKeyType(ui::ReturnKeyType::Search);
  tf_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self()));
  view()->addSubview(tf_);

  // The observer is added before searchTable_ is assigned; its callback only runs when a
  // notification is posted, and those posts arrive through the main queue after viewDidLoad has
  // returned.
  heightsObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      NoteTextHeights::kMeasuredNotification, [this](const foundation::Notification&) { searchTable_->reloadData(); });
  searchTable_ = ui::TableView::create(Rect(0, 64, W, H - 64));
  searchTable_->setSeparatorStyle(ui::SeparatorStyle::None);
  searchTable_->setAllowsSelection(false);
  searchTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
  searchTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
  // A tap anywhere on the list dismisses the keyboard; selection is off, so the tap never selects
  // a row.
  searchTable_->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) {
    if (tf_->isFirstResponder()) tf_->resignFirstResponder();
  }));
  view()->addSubview(searchTable_);
}

// The field takes focus every time the screen appears, so the keyboard comes up at once.
void SearchVC::viewDidAppear(bool) { tf_->becomeFirstResponder(); }

void SearchVC::search() {
  const std::string text = tf_->text();
  // When there is no user id, the search is run with an empty id.
  resultArray_ = NoteSearch::find(UserManager::sharedInstance().getUser_id().value_or(""), text);
  // The stored hashes belong to the previous results; they are reset before the reload so a row
  // never uses the hash of an older note at the same index.
  hashes_.reset();
  searchTable_->reloadData();
  // An empty text also yields no results, but it shows no toast.
  if (resultArray_.empty() && !text.empty()) ui::showToast(kSearchNothingFoundMessage, 1.0);
}

void SearchVC::cancelAction() {
  if (tf_->isFirstResponder()) tf_->resignFirstResponder();
  dismiss(false);
}

std::optional<bool> SearchVC::textFieldShouldReturn(ui::TextField&) {
  search();
  return false;  // the keyboard stays up
}

// Each note takes two rows: three results make six rows.
int SearchVC::tableView_numberOfRowsInSection(ui::TableView&, int) { return int(resultArray_.size() * 2); }

ui::TableViewCellPtr SearchVC::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  if (path.row % 2 == 0) return DetailCell::separatorCell(table);
  auto cell = DetailCell::dequeue(table);
  // For example, row 5 shows note 2, and row 4 is its separator.
  const size_t note = size_t(path.row / 2);
  const Memo& memo = *resultArray_[note];
  cell->showNote(memo, hashes_.of(note, memo), view()->bounds().size, display_->textViewDelegate());
  return cell;
}

std::optional<double> SearchVC::tableView_estimatedHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
  if (path.row % 2 == 0) return std::nullopt;
  return DetailCell::kEstimatedHeight;
}

std::optional<double> SearchVC::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
  if (path.row % 2 == 0) return DetailCell::kSeparatorHeight;
  const size_t note = size_t(path.row / 2);
  // The hash passed here comes from hashes_ for the same note index as in cellForRow, so the
  // height and the cell use the same value.
  return DetailCell::getHeightByData(*resultArray_[note], hashes_.of(note, *resultArray_[note]));
}
