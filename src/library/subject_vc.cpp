/*
 * Drives the subject screen: on load it builds the table and starts one tree request, whose reply
 * fills tree_ and reloads the table, one row per third-level tag in tree_.dataArray. Choosing a
 * row pushes a SecondSubjectVC carrying the course id and that tag. The request callbacks hold the
 * screen weakly, so a reply that comes after the screen is gone does nothing. The progress overlay
 * that loadTree shows is dismissed on every reply path, success or failure.
 */
#include "library/subject_vc.h"

#include <nlohmann/json.hpp>

#include "api/library_requests.h"
#include "api/server_reply.h"
#include "common/forced_logout.h"
#include "common/screen_layout.h"
#include "library/library_chrome.h"
#include "library/second_subject_vc.h"
#include "model/subject.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"

namespace {
constexpr const char* kCellIdentifier = "SubjectCell";
}

void SubjectVC::viewDidLoad() {
  useLibraryOverlayLook();
  // shared_from_this needs the screen to be owned by a shared_ptr, as create() makes it; the same
  // pointer goes to the back button and becomes the table's data source and delegate.
  auto self = std::static_pointer_cast<SubjectVC>(shared_from_this());
  setLeftBarView(makeLibraryBackButton(self));

  const ui::ViewPtr& root = view();
  root->setBackgroundColor(graphics::Color::white());
  // The title is the name of the stored Subject whose subjectid matches; with no such Subject, or
  // one without a name, the title is empty.
  auto subject = store::mainContext().findFirst<Subject>("subjectid == %@", {std::to_string(subject_id_)});
  setTitle(subject ? subject->name.value_or("") : "");

  mainTable_ = ui::TableView::create(root->bounds());
  adjustInsetsUnderTopBar(*mainTable_);
  mainTable_->setSeparatorStyle(ui::SeparatorStyle::None);
  // Every row is a plain cell under this one identifier; the dequeue in cellForRow relies on this
  // registration.
  mainTable_->registerCellFactory(kCellIdentifier, [] { return ui::TableViewCell::create(kCellIdentifier); });
  mainTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  mainTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  root->addSubview(mainTable_);

  // Loading starts last, once mainTable_ exists, because treeArrived reloads mainTable_.
  loadTree();
}

void SubjectVC::loadTree() {
  ui::ProgressOverlay::show(kLoadingStatus);
  std::weak_ptr<SubjectVC> weak = std::static_pointer_cast<SubjectVC>(shared_from_this());
  auto request = std::make_shared<GetchapterRequest>(subject_id_);
  request->start(
      [weak](net::Request& done) {
        if (auto self = weak.lock()) self->treeArrived(done);
      },
      [weak](net::Request& failed) {
        if (auto self = weak.lock()) self->treeFailed(failed);
      });
}

void SubjectVC::treeArrived(net::Request& request) {
  const ServerReply reply = ServerReply::of(request);
  // A signed-in-elsewhere code ends the load with the forced-logout alert and leaves the table as
  // it was.
  if (reply.response_code() == kResponseSignedInElsewhere) {
    ui::ProgressOverlay::dismiss();
    showForcedLogoutAlert();
    return;
  }
  // An unsuccessful reply keeps the previous tree (empty on the first load), yet the table is
  // still reloaded.
  if (reply.succeeded()) tree_ = TagTree::build(reply.response_data());
  ui::ProgressOverlay::dismiss();
  mainTable_->reloadData();
}

void SubjectVC::treeFailed(net::Request& request) {
  ui::ProgressOverlay::dismiss();
  // An empty response text counts as no reply: the fixed message is shown after the library
  // overlay look is applied again; otherwise the message comes from the reply.
  if (request.responseString().empty()) {
    useLibraryOverlayLook();
    ui::ProgressOverlay::showError(kNoReplyMessage);
    return;
  }
  ui::ProgressOverlay::showError(ServerReply::of(request).response_error_message());
}

int SubjectVC::tableView_numberOfRowsInSection(ui::TableView&, int) { return int(tree_.dataArray.size()); }

ui::TableViewCellPtr SubjectVC::tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  cell->textLabel()->setText(tree_.dataArray.at(size_t(path.row))->name);
  return cell;
}

void SubjectVC::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
  // The row is deselected at once, without animation, so it is not left highlighted when the user
  // comes back.
  table.deselectRowAtIndexPath(path, false);
  // A row outside dataArray opens nothing.
  if (path.row < 0 || size_t(path.row) >= tree_.dataArray.size()) return;
  auto next = SecondSubjectVC::create();
  next->setCourse_id(course_id_);
  next->setCurrentTag(tree_.dataArray[size_t(path.row)]);
  // Without a navigation controller the new screen is made and then dropped.
  if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}
