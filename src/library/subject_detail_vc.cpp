/*
 * Entries screen of a library section. It loads each tag's wiki entries through a chain of
 * requests, groups them into one section per tag, and lists them in expandable, checkable
 * WikiCells. Checking entries slides up a foot bar showing the count and an import button; the
 * button opens a popup, and makeSure sends the checked entries for a chosen set to WikiImport. The
 * handlers share state: cellcheckedArray_ holds the checked entries by pointer, needExpendArray_
 * holds expanded index paths, wendaType_ shows every row expanded, and addAll_ is what the
 * select-all button does next.
 */
#include "library/subject_detail_vc.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "api/library_requests.h"
#include "api/server_reply.h"
#include "common/screen_layout.h"
#include "library/library_chrome.h"
#include "library/note_text_heights.h"
#include "library/wiki_cell.h"
#include "library/wiki_import.h"
#include "model/user_manager.h"
#include "plan/guide_manager.h"
#include "plan/palette.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"
#include "platform/net/request_chain.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/progress_overlay.h"
#include "sets/pop_view.h"

namespace {

using graphics::Rect;

// The same identifier registers the cell factory and dequeues cells, so every dequeued cell comes
// from WikiCell::create.
constexpr const char* kCellIdentifier = "WikiCell";

graphics::Color hex(const char* text) { return UIColorUtil::colorWithHexString(text); }

// The guide image is chosen by GuideManager's screen type; any type other than 0, 1 and 3 gets
// "guide2_6".
const char* guideImageName() {
  switch (GuideManager::getScreenType()) {
    case 0:
      return "guide2_4";
    case 1:
      return "guide2_5";
    case 3:
      return "guide2_plus";
    default:
      return "guide2_6";
  }
}

}  // namespace

// Stores what each tag's copy() returns and skips null tags; sections are later built in this
// order.
void SubjectDetailVC::setAllTagArray(const std::vector<std::shared_ptr<TagModel>>& tags) {
  allTagArray_.clear();
  for (const auto& tag : tags) {
    if (tag) allTagArray_.push_back(tag->copy());
  }
}

// --- Set-up ----------------------------------------------------------------------------------------

void SubjectDetailVC::viewDidLoad() {
  // The overlay look is set before loadEntries, at the end of this method, shows the first
  // overlay.
  useLibraryOverlayLook();
  user_id_ = UserManager::sharedInstance().getUser_id().value_or("");
  setTitle(sectionName_);
  auto self = std::static_pointer_cast<SubjectDetailVC>(shared_from_this());
  setLeftBarView(makeLibraryBackButton(self));
  buildBarButtons();
  display_ = NoteDisplay::create(self, true);

  const ui::ViewPtr& root = view();
  root->setBackgroundColor(graphics::Color::white());
  mainTableView_ = ui::TableView::create(Rect(0, 0, screenWidth(), screenHeight()));
  adjustInsetsUnderTopBar(*mainTableView_);
  mainTableView_->setSeparatorStyle(ui::SeparatorStyle::None);
  mainTableView_->setSeparatorInset({});
  // Because the factory makes WikiCells, the static_pointer_cast in cellForRow holds.
  mainTableView_->registerCellFactory(kCellIdentifier, [] { return WikiCell::create(kCellIdentifier); });
  mainTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  mainTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  root->addSubview(mainTableView_);
  // A long answer's row is first given an estimated height; its measured one comes later.
  heightsObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      NoteTextHeights::kMeasuredNotification, [this](const foundation::Notification&) { mainTableView_->reloadData(); });

  // The foot bar must exist before any check can call showFootView; the entries are requested last
  // and their replies arrive later.
  buildFootView();
  loadEntries();
}

void SubjectDetailVC::buildBarButtons() {
  // A 120 by 44 holder carries the two 32-point buttons at x 30 and x 90.
  auto holder = ui::View::create(Rect(0, 0, 120, 44));
  holder->setBackgroundColor(graphics::Color::clear());
  typeButton_ = ui::Button::create(Rect(30, 6, 32, 32));
  typeButton_->setBackgroundImage(graphics::bundleImage("normal"));
  // The Selected state shows the other image; switchType flips it on each tap.
  typeButton_->setBackgroundImage(graphics::bundleImage("wenda"), ui::ControlStates::Selected);
  typeButton_->addAction(ui::ControlEvent::TouchUpInside,
                         [this](ui::Control& sender) { switchType(static_cast<ui::Button&>(sender)); });
  holder->addSubview(typeButton_);
  selectAllBtn_ = ui::Button::create(Rect(90, 6, 32, 32));
  selectAllBtn_->setBackgroundImage(graphics::bundleImage("allcheckeddone"));
  selectAllBtn_->setBackgroundImage(graphics::bundleImage("alluncheckeddone"), ui::ControlStates::Selected);
  selectAllBtn_->addAction(ui::ControlEvent::TouchUpInside,
                           [this](ui::Control& sender) { swithchcChoose(static_cast<ui::Button&>(sender)); });
  holder->addSubview(selectAllBtn_);
  setRightBarView(holder);
}

void SubjectDetailVC::buildFootView() {
  const double w = screenWidth();
  // The bar starts a full bar height below the screen; hideFootView later parks it at
  // screenHeight(), just under the bottom edge.
  footView_ = ui::View::create(Rect(0, screenHeight() + kFootHeight, w, kFootHeight));
  footView_->setBackgroundColor(graphics::Color::white());
  auto line = ui::View::create(Rect(0, 0, w, 0.5));
  line->setBackgroundColor(palette::kLightGrey);
  footView_->addSubview(line);
  footLabel_ = ui::Label::create(Rect(20, 14, 200, 30));
  footLabel_->setTextAlignment(graphics::TextAlignment::Left);
  footView_->addSubview(footLabel_);
  importButton_ = ui::Button::create(Rect(w - 160, 7.5, 140, 40));
  importButton_->setTitle(kImportButtonTitle);
  importButton_->setTitleColor(graphics::Color::white());
  importButton_->setBackgroundColor(palette::kGreen);
  importButton_->layer().cornerRadius = 5;
  importButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { addToReviewPlain(); });
  footView_->addSubview(importButton_);
  view()->addSubview(footView_);
}

// --- Loading ---------------------------------------------------------------------------------------

void SubjectDetailVC::loadEntries() {
  // The overlay stays up until entriesArrived dismisses it or entriesFailed shows an error in its
  // place.
  ui::ProgressOverlay::show(kLoadingStatus);
  net::RequestChain chain;
  // One GetwikiRequest per tag, with the tag id written as a decimal string.
  for (const auto& tag : allTagArray_) chain.add(std::make_shared<GetwikiRequest>(std::to_string(tag->tagid)));
  // Both callbacks hold the screen weakly, so replies that arrive after the screen has gone are
  // ignored.
  std::weak_ptr<SubjectDetailVC> weak = std::static_pointer_cast<SubjectDetailVC>(shared_from_this());
  chain.start(
      [weak](const net::RequestChain::Requests& requests) {
        if (auto self = weak.lock()) self->entriesArrived(requests);
      },
      [weak](net::Request& failed) {
        if (auto self = weak.lock()) self->entriesFailed(failed);
      });
}

void SubjectDetailVC::entriesArrived(const std::vector<std::shared_ptr<net::Request>>& requests) {
  // The entries are rebuilt from scratch each time the replies arrive.
  wikisArray_.clear();
  for (const auto& request : requests) {
    const ServerReply reply = ServerReply::of(*request);
    // A failed reply is skipped, so its tag's section stays empty while the others still fill.
    if (!reply.succeeded()) continue;
    for (Wiki& entry : Wiki::listFromReplyData(reply.response_data())) {
      wikisArray_.push_back(std::make_shared<const Wiki>(std::move(entry)));
    }
  }
  sectionArray_.clear();
  for (const auto& tag : allTagArray_) {
    WikiSection section{tag, {}};
    for (const auto& entry : wikisArray_) {
      // An entry goes into every section whose tag id matches its own; entries matching no tag
      // stay in wikisArray_ but are never listed.
      if (entry->tag_id == tag->tagid) section.wikis.push_back(entry);
    }
    sectionArray_.push_back(std::move(section));
  }
  ui::ProgressOverlay::dismiss();
  // Separators were off since the table was created, so the list shows no lines until the data is
  // in.
  mainTableView_->setSeparatorStyle(ui::SeparatorStyle::SingleLine);
  mainTableView_->reloadData();
  showGuideIfNeeded();
}

void SubjectDetailVC::entriesFailed(net::Request& request) {
  // The failing request's error message appears in the overlay, and no sections are built.
  ui::ProgressOverlay::showError(ServerReply::of(request).response_error_message());
}

void SubjectDetailVC::showGuideIfNeeded() {
  // A non-null guideImageView_ means the guide was already put up on this screen, so a second load
  // never stacks another guide.
  if (!GuideManager::sharedInstance().needShowGuide2_inReview() || guideImageView_) return;
  guideImageView_ = ui::ImageView::create(Rect(0, 0, screenWidth(), screenHeight()));
  guideImageView_->setImageNamed(guideImageName());
  guideImageView_->setUserInteractionEnabled(true);
  // Interaction is enabled so that a tap anywhere on the guide reaches this gesture rather than
  // the table below.
  guideImageView_->addGestureRecognizer(ui::TapGesture::create([this](ui::TapGesture&) { removeGuide(); }));
  guideImageView_->setAlpha(0);
  view()->addSubview(guideImageView_);
  // The image starts fully transparent and fades in; the block captures the image view, not the
  // controller.
  ui::animate(kGuideFadeDuration, [guide = guideImageView_] { guide->setAlpha(1); });
}

void SubjectDetailVC::removeGuide() {
  // The guide is marked done first, so needShowGuide2_inReview no longer asks for it.
  GuideManager::sharedInstance().setFinishGuide2_inReview(true);
  if (guideImageView_) guideImageView_->removeFromSuperview();
}

// --- The list --------------------------------------------------------------------------------------

int SubjectDetailVC::totalRows() const {
  int rows = 0;
  // Sections of 3 and 4 entries give 7 rows; refreshSelectAllButton compares this total with the
  // check count.
  for (const auto& section : sectionArray_) rows += int(section.wikis.size());
  return rows;
}

std::shared_ptr<const Wiki> SubjectDetailVC::entryAt(ui::IndexPath path) const {
  // An out-of-range path gives null rather than failing; callers then treat the row as empty, with
  // height 0 and no check.
  if (path.section < 0 || size_t(path.section) >= sectionArray_.size()) return nullptr;
  const auto& wikis = sectionArray_[size_t(path.section)].wikis;
  if (path.row < 0 || size_t(path.row) >= wikis.size()) return nullptr;
  return wikis[size_t(path.row)];
}

bool SubjectDetailVC::isExpanded(ui::IndexPath path) const {
  // In wenda mode every row counts as expanded, whatever needExpendArray_ holds.
  return wendaType_ || std::find(needExpendArray_.begin(), needExpendArray_.end(), path) != needExpendArray_.end();
}

bool SubjectDetailVC::isChecked(const Wiki& entry) const {
  // The comparison is by address: only the very object stored in cellcheckedArray_ counts as
  // checked, not an equal copy.
  return std::any_of(cellcheckedArray_.begin(), cellcheckedArray_.end(),
                     [&](const auto& checked) { return checked.get() == &entry; });
}

int SubjectDetailVC::numberOfSectionsInTableView(ui::TableView&) { return int(sectionArray_.size()); }

int SubjectDetailVC::tableView_numberOfRowsInSection(ui::TableView&, int section) {
  return section >= 0 && size_t(section) < sectionArray_.size() ? int(sectionArray_[size_t(section)].wikis.size())
                                                                  : 0;
}

ui::TableViewCellPtr SubjectDetailVC::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::static_pointer_cast<WikiCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
  cell->setSelectionStyle(ui::CellSelectionStyle::None);
  cell->setTextDelegate(display_->textViewDelegate());
  std::weak_ptr<SubjectDetailVC> weak = std::static_pointer_cast<SubjectDetailVC>(shared_from_this());
  // The block is set again on every dequeue and holds the screen weakly; a check from inside the
  // cell also updates the select-all button.
  cell->setCellCheckedBlock([weak](const std::shared_ptr<const Wiki>& entry) {
    auto self = weak.lock();
    if (!self) return;
    self->toggleChecked(entry);
    self->refreshSelectAllButton();
  });
  auto entry = entryAt(path);
  // A row without an entry is shown unchecked.
  cell->setWikiData_andExpend_andChecked(entry, isExpanded(path), entry && isChecked(*entry));
  return cell;
}

std::optional<double> SubjectDetailVC::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
  auto entry = entryAt(path);
  // A row without an entry gets zero height.
  return entry ? WikiCell::getCellHeightWithCellData_andExpend(*entry, isExpanded(path)) : 0;
}

void SubjectDetailVC::tableView_willDisplayCell_forRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell,
                                                                  ui::IndexPath) {
  // Zeroing the separator inset and the layout margins makes separators run the full width of the
  // row.
  cell.setSeparatorInset({});
  cell.setLayoutMargins({});
}

void SubjectDetailVC::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  auto entry = entryAt(path);
  if (!entry) return;
  // The first tap on a row only records it as expanded and reloads it with a fade; a later tap on
  // the same row toggles its check.
  if (std::find(needExpendArray_.begin(), needExpendArray_.end(), path) == needExpendArray_.end()) {
    needExpendArray_.push_back(path);
    table.reloadRowsAtIndexPaths({path}, ui::RowAnimation::Fade);
    return;
  }
  toggleChecked(entry);
  // Only a visible cell is updated here; an off-screen row takes its state from isChecked when it
  // is next dequeued.
  if (auto cell = std::dynamic_pointer_cast<WikiCell>(table.cellForRowAtIndexPath(path))) {
    cell->setIsChecked(isChecked(*entry));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
  }
}

// --- Checking --------------------------------------------------------------------------------------

void SubjectDetailVC::toggleChecked(const std::shared_ptr<const Wiki>& entry) {
  // The search uses shared_ptr equality, so only the same object is found.
  auto found = std::find(cellcheckedArray_.begin(), cellcheckedArray_.end(), entry);
  if (found != cellcheckedArray_.end()) {
    cellcheckedArray_.erase(found);
    // Removing the last check hides the bar; any other removal shows it again so the count is
    // refreshed.
    if (cellcheckedArray_.empty()) {
      hideFootView();
    } else {
      showFootView();
    }
  } else {
    cellcheckedArray_.push_back(entry);
    showFootView();
  }
}

void SubjectDetailVC::refreshSelectAllButton() {
  const int rows = totalRows();
  // With 7 rows and 7 checks the button is selected; an empty list never counts as all checked.
  const bool all = rows != 0 && int(cellcheckedArray_.size()) == rows;
  selectAllBtn_->setSelected(all);
  // The toggle follows what the button shows, so its next tap does what the button promises.
  addAll_ = all;
}

void SubjectDetailVC::setVisibleCellsChecked(bool checked) {
  // Only visible cells are changed; the others pick up their state from isChecked when they are
  // dequeued.
  for (const auto& visible : mainTableView_->visibleCells()) {
    if (auto cell = std::dynamic_pointer_cast<WikiCell>(visible)) {
      cell->setIsChecked(checked);
      cell->setNeedsLayout();
      cell->layoutIfNeeded();
    }
  }
}

void SubjectDetailVC::swithchcChoose(ui::Button& sender) {
  // The checks are cleared in both directions, so select-all replaces a partial selection instead
  // of adding to it.
  addAll_ = !addAll_;
  sender.setSelected(addAll_);
  cellcheckedArray_.clear();
  if (addAll_) {
    for (const auto& section : sectionArray_) {
      cellcheckedArray_.insert(cellcheckedArray_.end(), section.wikis.begin(), section.wikis.end());
    }
    showFootView();
  } else {
    hideFootView();
  }
  setVisibleCellsChecked(addAll_);
}

void SubjectDetailVC::switchType(ui::Button& sender) {
  // Changing the mode clears the expansions and hides the bar, but the entries in
  // cellcheckedArray_ stay checked.
  needExpendArray_.clear();
  hideFootView();
  sender.setSelected(!sender.isSelected());
  wendaType_ = sender.isSelected();
  mainTableView_->reloadData();
}

// --- The foot bar ----------------------------------------------------------------------------------

void SubjectDetailVC::showFootView() {
  const graphics::Font font = footLabel_->font();
  graphics::AttributedText text;
  // Three runs in the label's own font: two fixed texts around the check count, which has its own
  // color; with 3 checks the middle run is "3".
  text.runs = {{"选中", font, hex("#b4c9e1")},
               {std::to_string(cellcheckedArray_.size()), font, hex("#ff4b88")},
               {"条薄弱知识", font, hex("#b4c9e1")}};
  footLabel_->setAttributedText(std::move(text));
  // The bar slides up to the bottom edge, and the table is shortened by the bar's height.
  moveFootView(screenHeight() - kFootHeight, screenHeight() - kFootHeight);
}

void SubjectDetailVC::hideFootView() { moveFootView(screenHeight(), screenHeight()); }

void SubjectDetailVC::moveFootView(double y, double tableHeight) {
  std::weak_ptr<SubjectDetailVC> weak = std::static_pointer_cast<SubjectDetailVC>(shared_from_this());
  // The bar moves inside the animation; the table is resized only in the completion, and only if
  // the screen still exists.
  ui::animate(
      kFootDuration, [this, y] { footView_->setFrame(Rect(0, y, screenWidth(), kFootHeight)); },
      [weak, tableHeight](bool) {
        if (auto self = weak.lock()) self->mainTableView_->setFrame(Rect(0, 0, screenWidth(), tableHeight));
      });
}

// --- The import ------------------------------------------------------------------------------------

void SubjectDetailVC::addToReviewPlain() {
  // The popup starts from this section's name and course id, and is given this screen as its
  // parent.
  auto popup = ReviewPopView::defaultPopupView();
  popup->setIsOut(true);
  popup->setOutDic(SetChoice{sectionName_, course_id_});
  popup->setParentVC(shared_from_this());
  presentPopupView(popup);
}

void SubjectDetailVC::makeSure(const SetChoice& choice) {
  // importing_ blocks a second import until importFinished clears it.
  if (importing_) return;
  importing_ = true;
  ui::ProgressOverlay::show(kImportingStatus);
  WikiImportRequest request;
  request.user_id = user_id_;
  // Empty fields of the choice fall back to this section's name and course id.
  request.set_name = choice.setName.empty() ? sectionName_ : choice.setName;
  request.course_id = choice.course_id.empty() ? course_id_ : choice.course_id;
  // The request receives copies of the checked entries.
  for (const auto& entry : cellcheckedArray_) request.entries.push_back(*entry);
  std::weak_ptr<SubjectDetailVC> weak = std::static_pointer_cast<SubjectDetailVC>(shared_from_this());
  WikiImport::start(std::move(request), [weak](const WikiImportOutcome& outcome) {
    if (auto self = weak.lock()) {
      self->importFinished(outcome);
    } else {
      // When the screen is gone, the overlay is still dismissed so it does not stay on top of
      // whatever screen follows.
      ui::ProgressOverlay::dismiss();
    }
  });
}

void SubjectDetailVC::importFinished(const WikiImportOutcome& outcome) {
  importing_ = false;
  if (!outcome.succeeded()) {
    // Nothing was written: the checks stay for another try.
    ui::ProgressOverlay::showError(outcome.message());
    return;
  }
  // On success, every check, the select-all state and the foot bar are reset, and the reload shows
  // all cells unchecked.
  cellcheckedArray_.clear();
  selectAllBtn_->setSelected(false);
  addAll_ = false;
  hideFootView();
  mainTableView_->reloadData();
  ui::ProgressOverlay::showSuccess(outcome.message());
}
