// The library's entries screen through the UI against the development service: listing, expanding,
// checking, select-all, the mode switch, the foot bar, the guide, and the import into the proposed,
// an existing, another or a new set, with its failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/screen_layout.h"
#include "library/note_text_heights.h"
#include "library/subject_detail_vc.h"
#include "library/wiki_cell.h"
#include "library/wiki_import.h"
#include "notedisplay/note_display.h"
#include "notedisplay/note_render_options.h"
#include "library_ui_fixture.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "plan/course_utils.h"
#include "plan/guide_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"
#include "platform/store/store.h"
#include "platform/ui/progress_overlay.h"
#include "sets/creat_set_vc.h"
#include "sets/pop_view.h"

namespace {

using devserver::Fault;
using graphics::Rect;

// Counts upload notifications posted during a test and sets up the entries screen with chosen
// tags. Other helpers drive the import pop-up and read back the overlays and stored notes.
class WikiEntriesScreenTest : public librarytest::LibraryUiTest {
 protected:
  // The observer is registered in the member initializer, so every upload notification posted from
  // then on is counted in uploadPosts_.
  WikiEntriesScreenTest()
      : token_(foundation::NotificationCenter::defaultCenter().addObserver(
            kNeedUploadNotification, [this](const foundation::Notification&) { ++uploadPosts_; })) {
    // Guide 2 is marked finished by default, so no full-screen guide image appears unless a test
    // turns it back on.
    GuideManager::sharedInstance().setFinishGuide2_inReview(true);
  }

  // Opens the entries screen for the subject's tags of these local numbers, titled after the first.
  std::shared_ptr<SubjectDetailVC> open(std::vector<int> locals = {3}) {
    // Builds bare TagModel values carrying only id, level and name for each local tag number.
    std::vector<std::shared_ptr<TagModel>> tags;
    for (int local : locals) {
      auto model = std::make_shared<TagModel>();
      model->tagid = tag(local).id;
      model->level = tag(local).level;
      model->name = std::string(tag(local).name);
      tags.push_back(model);
    }
    auto screen = SubjectDetailVC::create();
    screen->setAllTagArray(tags);
    // The first tag names the screen; the import pop-up later proposes this name, with the course
    // id, as the new set.
    screen->setSectionName(tags.front()->name);
    screen->setCourse_id(courseId());
    navigation().pushViewController(screen, false);
    runUntilIdle();
    return screen;
  }

  std::string courseId() const { return std::to_string(subject().courseId); }

  std::shared_ptr<WikiCell> cell(SubjectDetailVC& screen, ui::IndexPath path) {
    // Scrolling first makes the row visible, and the run-loop turn lets the layout it triggers
    // finish before the cell is looked up. The cast yields null for any cell that is not a
    // WikiCell.
    screen.mainTableView()->scrollToRowAtIndexPath(path, ui::ScrollPosition::None, false);
    runUntilIdle();
    return std::dynamic_pointer_cast<WikiCell>(screen.mainTableView()->cellForRowAtIndexPath(path));
  }

  void tapRow(SubjectDetailVC& screen, ui::IndexPath path) {
    ASSERT_TRUE(ui().tapRow(*screen.mainTableView(), path));
    settle();
  }

  void tapCheckBox(SubjectDetailVC& screen, ui::IndexPath path) {
    auto c = cell(screen, path);
    ASSERT_TRUE(c);
    ui().tap(*c->checkBox());
    settle();
  }

  bool footShown(SubjectDetailVC& screen) {
    // The foot bar counts as shown only when it sits kFootHeight above the screen bottom and the
    // table has shrunk by that same height. Checking both catches a bar that moved without the
    // table being resized.
    return screen.footView()->frame().y() == screenHeight() - SubjectDetailVC::kFootHeight &&
           screen.mainTableView()->frame().height() == screenHeight() - SubjectDetailVC::kFootHeight;
  }

  // Taps the import button, then in the set-choice pop-up either "确定" (no set name: the proposal)
  // or "选择其他" and the row of the user's set of that name.
  void import(SubjectDetailVC& screen, const std::string& setName = "") {
    // Without a set name the proposal is confirmed. Otherwise the named set's index in shownSets
    // gives the table row to tap, so the tap hits that set.
    ui().tap(*screen.importButton());
    settle();
    auto popup = std::dynamic_pointer_cast<ReviewPopView>(screen.popupView());
    ASSERT_TRUE(popup) << "the set-choice pop-up is shown";
    // The pop-up must propose the screen's section name and course id.
    EXPECT_EQ(popup->outDic(), (SetChoice{screen.sectionName(), screen.course_id()}));
    if (setName.empty()) {
      ASSERT_TRUE(ui().tapText("确定"));
    } else {
      ASSERT_TRUE(ui().tapText("选择其他"));
      const auto& sets = popup->shownSets();
      const auto found = std::find_if(sets.begin(), sets.end(), [&](const auto& set) { return set->set_name.get() == setName; });
      ASSERT_NE(found, sets.end()) << setName;
      ASSERT_TRUE(ui().tapRow(*popup->mainTable(), {0, int(found - sets.begin())}));
    }
    // Saving and the pop-up's dismissal both run later, so the loop is drained and the animations
    // settled before the pop-up is checked.
    runUntilIdle();
    settle();
    EXPECT_FALSE(screen.popupView()) << "the pop-up closes";
  }

  std::string overlayText(ui::ProgressOverlay::Kind kind) {
    auto overlay = ui::ProgressOverlay::current();
    // Gives "(none)" when no overlay is up or it is of another kind, so a mismatch shows plainly
    // in the failure message.
    return overlay && overlay->kind() == kind ? overlay->status() : "(none)";
  }

  std::vector<std::shared_ptr<Memo>> notesOf(const std::string& nativeSetID) {
    // Notes are tied to their set by native_set_id, so this lists the notes in a set.
    return store::mainContext().findAll<Memo>("native_set_id == %@", {nativeSetID});
  }

  int uploadPosts_ = 0;

 private:
  foundation::ObserverToken token_;
};

TEST_F(WikiEntriesScreenTest, ListsTheEntriesCollapsedThenATapOpensAnAnswerAndASecondTapChecksIt) {
  auto screen = open();
  const auto expected = entriesOf(tag(3).id);
  ASSERT_GE(expected.size(), 3u);
  ASSERT_EQ(screen->mainTableView()->numberOfRowsInSection(0), int(expected.size()));
  EXPECT_EQ(screen->title(), std::string(tag(3).name));
  EXPECT_EQ(screen->mainTableView()->separatorStyle(), ui::SeparatorStyle::SingleLine);
  auto first = cell(*screen, {0, 0});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->wikiData()->title, expected[0].title);
  EXPECT_FALSE(first->isExpand());
  // A collapsed row shows the short answer label and hides the full content view; expanding swaps
  // the two.
  EXPECT_FALSE(first->answerLabel()->isHidden());
  EXPECT_TRUE(first->contentContentView()->isHidden());
  const double collapsed = screen->mainTableView()->rectForRowAtIndexPath({0, 0}).height();

  // The first tap on a collapsed row only expands it, the second checks it, and the third unchecks
  // it.
  tapRow(*screen, {0, 0});
  first = cell(*screen, {0, 0});
  EXPECT_TRUE(first->isExpand());
  EXPECT_TRUE(first->answerLabel()->isHidden());
  EXPECT_FALSE(first->contentContentView()->isHidden());
  EXPECT_FALSE(first->isChecked());
  EXPECT_GT(screen->mainTableView()->rectForRowAtIndexPath({0, 0}).height(), collapsed);
  EXPECT_FALSE(footShown(*screen));

  tapRow(*screen, {0, 0});
  EXPECT_TRUE(cell(*screen, {0, 0})->isChecked());
  EXPECT_TRUE(cell(*screen, {0, 0})->checkBox()->isSelected());
  EXPECT_TRUE(footShown(*screen));
  // The foot label counts the checked entries.
  EXPECT_EQ(screen->footLabel()->attributedText()->plainText(), "选中1条薄弱知识");
  EXPECT_FALSE(screen->selectAllBtn()->isSelected()) << "a row tap leaves select-all as it was";

  tapRow(*screen, {0, 0});
  EXPECT_FALSE(cell(*screen, {0, 0})->isChecked());
  EXPECT_TRUE(screen->cellcheckedArray().empty());
  // With nothing checked the foot bar hides again.
  EXPECT_FALSE(footShown(*screen));
}

TEST_F(WikiEntriesScreenTest, OpeningAnAnswerCrossFadesItsRow) {
  auto screen = open();
  auto collapsed = cell(*screen, {0, 0});
  ASSERT_TRUE(collapsed);
  // Expanding replaces the row's cell with a new one. For one row-animation duration both cells
  // are present, the new one fading in over the old, which is detached at the end.
  ASSERT_TRUE(ui().tapRow(*screen->mainTableView(), {0, 0}));
  auto expanded = cell(*screen, {0, 0});
  ASSERT_TRUE(expanded);
  ASSERT_NE(expanded, collapsed);
  ui().advance(ui::kRowAnimationDuration / 2);
  EXPECT_GT(expanded->presentation().alpha, 0);
  EXPECT_LT(expanded->presentation().alpha, 1);
  EXPECT_LT(collapsed->presentation().alpha, 1);
  EXPECT_TRUE(collapsed->superview()) << "the old look fades out over the new one";
  ui().advance(ui::kRowAnimationDuration / 2);
  EXPECT_DOUBLE_EQ(expanded->presentation().alpha, 1);
  EXPECT_FALSE(collapsed->superview());
}

TEST_F(WikiEntriesScreenTest, SelectAllChecksEveryEntryAndTheButtonFollowsTheCheckBoxes) {
  auto screen = open();
  // totalRows counts every entry across the list, including rows never scrolled into view.
  const int rows = screen->totalRows();
  ui().tap(*screen->selectAllBtn());
  settle();
  // Select-all puts every entry into cellcheckedArray, not just the visible ones.
  EXPECT_EQ(int(screen->cellcheckedArray().size()), rows);
  EXPECT_TRUE(screen->selectAllBtn()->isSelected());
  EXPECT_TRUE(footShown(*screen));
  EXPECT_EQ(screen->footLabel()->attributedText()->plainText(), "选中" + std::to_string(rows) + "条薄弱知识");
  for (const auto& visible : screen->mainTableView()->visibleCells()) {
    EXPECT_TRUE(std::static_pointer_cast<WikiCell>(visible)->checkBox()->isSelected());
  }

  // Unchecking one entry clears the button. Checking it again reselects the button because the
  // count is back to all, and the entry is appended at the end.
  tapCheckBox(*screen, {0, 1});
  EXPECT_FALSE(screen->selectAllBtn()->isSelected());
  EXPECT_EQ(int(screen->cellcheckedArray().size()), rows - 1);
  EXPECT_TRUE(footShown(*screen));
  tapCheckBox(*screen, {0, 1});
  EXPECT_TRUE(screen->selectAllBtn()->isSelected());
  EXPECT_EQ(screen->cellcheckedArray().back()->title, entriesOf(tag(3).id)[1].title) << "in checking order";

  ui().tap(*screen->selectAllBtn());
  settle();
  // A tap on the selected button clears every check and hides the foot bar.
  EXPECT_TRUE(screen->cellcheckedArray().empty());
  EXPECT_FALSE(screen->selectAllBtn()->isSelected());
  EXPECT_FALSE(footShown(*screen));
  EXPECT_FALSE(cell(*screen, {0, 0})->checkBox()->isSelected());

  // Checked one by one up to all: the button shows selected, and its next tap clears them.
  for (int row = 0; row < rows; ++row) tapCheckBox(*screen, {0, row});
  // The button follows the check count even when the last check comes from a checkbox, and its
  // next tap then clears every check.
  EXPECT_TRUE(screen->selectAllBtn()->isSelected());
  ui().tap(*screen->selectAllBtn());
  settle();
  EXPECT_TRUE(screen->cellcheckedArray().empty());
  EXPECT_FALSE(screen->selectAllBtn()->isSelected());
}

TEST_F(WikiEntriesScreenTest, TheModeSwitchOpensEveryAnswerClosesTappedOnesHidesTheFootBarAndKeepsChecks) {
  auto screen = open();
  tapRow(*screen, {0, 0});
  tapCheckBox(*screen, {0, 1});
  ASSERT_TRUE(footShown(*screen));

  // The switch opens every answer, empties needExpendArray and hides the foot bar, though one
  // entry stays checked.
  ui().tap(*screen->typeButton());
  settle();
  EXPECT_TRUE(screen->wendaType());
  EXPECT_TRUE(screen->typeButton()->isSelected());
  EXPECT_TRUE(screen->needExpendArray().empty());
  EXPECT_FALSE(footShown(*screen));
  EXPECT_TRUE(cell(*screen, {0, 1})->isExpand());
  EXPECT_TRUE(cell(*screen, {0, 1})->checkBox()->isSelected()) << "checks outlive the switch";
  ASSERT_EQ(screen->cellcheckedArray().size(), 1u);

  // In this mode the row is already open, so a checked row needs two taps here as well.
  tapRow(*screen, {0, 2});  // the first tap changes nothing visible
  EXPECT_TRUE(cell(*screen, {0, 2})->isExpand());
  EXPECT_FALSE(cell(*screen, {0, 2})->isChecked());
  tapRow(*screen, {0, 2});
  EXPECT_TRUE(cell(*screen, {0, 2})->isChecked());
  EXPECT_EQ(screen->cellcheckedArray().size(), 2u);

  ui().tap(*screen->typeButton());
  settle();
  // Switching back closes every answer, including the one opened by a tap before the first switch.
  EXPECT_FALSE(cell(*screen, {0, 0})->isExpand()) << "the answer opened by a tap closes";
  EXPECT_FALSE(cell(*screen, {0, 2})->isExpand());
}

TEST_F(WikiEntriesScreenTest, ImportsIntoANewProposedSetAndClearsEveryCheck) {
  auto screen = open();
  const auto expected = entriesOf(tag(3).id);
  // Rows are checked out of list order, 2 then 0, to show that notes are saved in checking order.
  tapCheckBox(*screen, {0, 2});
  tapCheckBox(*screen, {0, 0});
  import(*screen);

  EXPECT_EQ(overlayText(ui::ProgressOverlay::Kind::Success), "已成功加入");
  // No set of the tag's name existed before, so the import made one with the screen's course.
  auto set = store::mainContext().findFirst<MemoSet>("set_name == %@", {std::string(tag(3).name)});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->course_id.get(), courseId());
  EXPECT_EQ(set->courese_name.get(), CourseUtils::courseid_to_courename(courseId()));
  // The new set and its notes stay local, not uploaded, and each note is due on day(1) with its
  // own native memo id.
  EXPECT_FALSE(set->isupload.get());
  const auto notes = notesOf(set->native_set_id.value_or(""));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->title.get(), expected[2].title) << "in checking order";
  EXPECT_EQ(notes[1]->title.get(), expected[0].title);
  std::set<std::string> ids;
  for (const auto& note : notes) {
    EXPECT_EQ(note->course_id.get(), courseId());
    EXPECT_EQ(note->due_time.get(), day(1));
    EXPECT_FALSE(note->is_upload.get());
    ids.insert(note->native_memo_id.value_or(""));
  }
  EXPECT_EQ(ids.size(), 2u);
  // The whole import posts a single upload notification, and the first-add flag is set in user
  // defaults.
  EXPECT_EQ(uploadPosts_, 1);
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(kFirstAddHeadViewKey));

  // A successful import clears every check, the foot bar and the select-all button.
  EXPECT_TRUE(screen->cellcheckedArray().empty());
  EXPECT_FALSE(footShown(*screen));
  EXPECT_FALSE(screen->selectAllBtn()->isSelected());
  for (const auto& visible : screen->mainTableView()->visibleCells()) {
    EXPECT_FALSE(std::static_pointer_cast<WikiCell>(visible)->checkBox()->isSelected());
  }
}

TEST_F(WikiEntriesScreenTest, ImportsIntoTheUsersSetOfTheProposalOrTheSetChosenAndSkipsKnownTitles) {
  const auto expected = entriesOf(tag(3).id);
  // A set of the user's already named after the tag, in the same course, takes the import instead
  // of a new one.
  addSet("proposed", courseId(), std::string(tag(3).name));
  addSet("other", "5", "我的笔记");
  // A note in the set "other" already has entry 1's title, so that title is skipped when importing
  // there.
  auto known = addMemo({.native_set_id = "other"});
  known->title = expected[1].title;
  ASSERT_TRUE(store::mainContext().saveIntoParent());

  auto screen = open();
  tapCheckBox(*screen, {0, 0});
  import(*screen);
  // Still two sets: the import reused "proposed".
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 2) << "the user's set of that name and subject takes them";
  EXPECT_EQ(notesOf("proposed").size(), 1u);
  // Without this wait, the select-all tap below would land on the overlay.
  ui().advance(ui::ProgressOverlay::kResultDuration);  // the success overlay takes every touch while it shows

  ui().tap(*screen->selectAllBtn());
  settle();
  import(*screen, "我的笔记");
  EXPECT_EQ(overlayText(ui::ProgressOverlay::Kind::Success), "已成功加入");
  const auto other = notesOf("other");
  // Every entry but the first (already a note of the user) and the second (a known title).
  ASSERT_EQ(other.size(), 1 + expected.size() - 2);
  // other[0] is the note made before the import, so only the imported notes are checked.
  for (size_t i = 1; i < other.size(); ++i) {
    // Imported notes take the course of the set they enter ("5"), not the screen's course.
    EXPECT_EQ(other[i]->course_id.get(), "5") << "notes belong to the set they go into";
    EXPECT_EQ(other[i]->course_name.get(), CourseUtils::courseid_to_courename("5"));
    EXPECT_NE(other[i]->title.get(), expected[1].title);
  }
}

TEST_F(WikiEntriesScreenTest, ImportsIntoASetMadeInTheSetEditorOpenedFromThePopUp) {
  auto screen = open();
  tapCheckBox(*screen, {0, 1});
  ui().tap(*screen->importButton());
  settle();
  // The editor is reached from the pop-up's set list.
  ASSERT_TRUE(ui().tapText("选择其他"));
  settle();
  ASSERT_TRUE(ui().tapText("创建知识集"));
  settle();
  auto editor = top<CreatSetVC>();
  ASSERT_TRUE(editor);
  ui().tap(*editor->textField());
  ui().typeText("函数专题");
  // Subject button 1 picks the new set's course, and the imported note later takes that course.
  ui().tap(*editor->subjectButton(1));
  ui().tap(*editor->rightButton());
  runUntilIdle();
  settle();

  // Saving in the editor pops back to the entries screen and runs the import into the new set.
  EXPECT_EQ(top<SubjectDetailVC>(), screen) << "the editor closes back to the entries";
  EXPECT_EQ(overlayText(ui::ProgressOverlay::Kind::Success), "已成功加入");
  auto set = store::mainContext().findFirst<MemoSet>("set_name == %@", {std::string("函数专题")});
  ASSERT_TRUE(set);
  const auto notes = notesOf(set->native_set_id.value_or(""));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->title.get(), entriesOf(tag(3).id)[1].title);
  EXPECT_EQ(notes[0]->course_id.get(), set->course_id.get()) << "the note belongs to the set it goes into";
  // The editor's set is the one imported into, and no second set appears.
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 1) << "the import makes no second set";
}

TEST_F(WikiEntriesScreenTest, AnImportOfNothingSaysSoAndMakesNoSet) {
  // Tag 2 has children, so its entries list is empty; select-all still shows the foot bar.
  auto screen = open({2});  // a section with children holds no entries
  ASSERT_EQ(screen->totalRows(), 0);
  ui().tap(*screen->selectAllBtn());
  settle();
  ASSERT_TRUE(footShown(*screen));
  import(*screen);
  // With nothing checked the import reports it and makes neither a set nor an upload post.
  EXPECT_EQ(overlayText(ui::ProgressOverlay::Kind::Error), "请选择要加入的知识");
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 0);
  EXPECT_EQ(uploadPosts_, 0);
}

TEST_F(WikiEntriesScreenTest, AFailedSaveSaysSoAndKeepsTheChecks) {
  // The trigger aborts every Memo insert, so the save fails; no set is left behind either.
  executeSql("CREATE TRIGGER refuse BEFORE INSERT ON Memo BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto screen = open();
  tapCheckBox(*screen, {0, 0});
  tapCheckBox(*screen, {0, 1});
  import(*screen);
  EXPECT_EQ(overlayText(ui::ProgressOverlay::Kind::Error), "加入失败,请重新再试");
  // After a failed save the checks, the foot bar and the checkboxes stay as they were.
  EXPECT_EQ(screen->cellcheckedArray().size(), 2u);
  EXPECT_TRUE(footShown(*screen));
  EXPECT_TRUE(cell(*screen, {0, 0})->checkBox()->isSelected());
  EXPECT_EQ(store::mainContext().count<MemoSet>(), 0);
  EXPECT_EQ(store::mainContext().count<Memo>(), 0);
  EXPECT_EQ(uploadPosts_, 0);
}

TEST_F(WikiEntriesScreenTest, ARefusedTagLeavesOnlyItsSectionEmptyAndAFailedChainShowsItsMessage) {
  // The refusal is scripted for one request only: tag 3's list comes back empty while tag 4's
  // loads, and no message shows.
  server_.script("/wiki/wiki_list", Fault::replyCode(10009, "出错了"));
  auto screen = open({3, 4});
  ASSERT_EQ(screen->mainTableView()->numberOfSections(), 2);
  EXPECT_EQ(screen->mainTableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(screen->mainTableView()->numberOfRowsInSection(1), int(entriesOf(tag(4).id).size()));
  EXPECT_FALSE(ui::ProgressOverlay::current()) << "no message for a refusal";
  navigation().popViewController(false);

  GuideManager::sharedInstance().setFinishGuide2_inReview(false);
  // The chain stops at the first failure: three requests in all, two from the earlier open and one
  // here, so tag 4 is never requested.
  server_.script("/wiki/wiki_list", Fault::httpStatus(500, R"({"response_error_message":"维护中"})").times(2));
  screen = open({3, 4});
  EXPECT_EQ(overlayText(ui::ProgressOverlay::Kind::Error), "维护中");
  // A failed chain leaves no sections at all, unlike a refusal. The guide, though now enabled, is
  // not shown over it.
  EXPECT_EQ(screen->mainTableView()->numberOfSections(), 0);
  EXPECT_FALSE(screen->guideImageView()) << "no guide over a failed load";
  EXPECT_EQ(server_.receivedCount("/wiki/wiki_list"), 3) << "the chain stops at its first failure";
}

TEST_F(WikiEntriesScreenTest, TheGuideFadesInOnceAndATapPutsItAwayForGood) {
  GuideManager::sharedInstance().setFinishGuide2_inReview(false);
  auto screen = open();
  auto guide = screen->guideImageView();
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->image(), graphics::bundleImage(GuideManager::imageNameForScreen("guide2")));
  // The guide covers the whole screen and starts almost transparent, reaching alpha 1 after
  // kGuideFadeDuration.
  EXPECT_EQ(guide->frame(), Rect(0, 0, screenWidth(), screenHeight()));
  EXPECT_LT(guide->presentation().alpha, 0.01);
  ui().advance(SubjectDetailVC::kGuideFadeDuration);
  EXPECT_DOUBLE_EQ(guide->presentation().alpha, 1);

  // A tap removes the guide and records it as seen, so reopening the screen shows none.
  ui().tap(ui().centerOf(*guide));
  EXPECT_FALSE(guide->superview());
  EXPECT_FALSE(GuideManager::sharedInstance().needShowGuide2_inReview());
  navigation().popViewController(false);
  screen = open();
  EXPECT_FALSE(screen->guideImageView());
}

TEST_F(WikiEntriesScreenTest, ALongAnswersRowTakesItsMeasuredHeightOnceTheTextIsMeasured) {
  NoteTextHeights::shared().clear();
  std::string answer;
  // The answer is grown just past kLongTextBytes, so it counts as long text for height
  // measurement.
  for (int i = 0; answer.size() <= NoteTextHeights::kLongTextBytes; ++i) {
    answer += "<div>" + std::to_string(i) + " 函数的单调性与导数的符号相关</div>";
  }
  const nlohmann::json item = {{"wiki_id", 1}, {"tag_id", tag(3).id}, {"title", "<div>长条目</div>"}, {"content", answer}};
  const nlohmann::json reply = {{"response_code", devserver::kOk}, {"response_data", nlohmann::json::array({item})}, {"response_error_message", ""}};
  server_.script("/wiki/wiki_list", devserver::Fault::body(reply.dump(), "application/json"));
  auto screen = open();
  ASSERT_EQ(screen->wikisArray().size(), 1u);
  ui().tap(*screen->typeButton());  // every answer open: the long one is measured off the main thread
  runUntilIdle();
  ASSERT_TRUE(cell(*screen, {0, 0})->isExpand());
  // The cached measurement for the expanded entry must replace the row's first estimate.
  const double measured = WikiCell::getCellHeightWithCellData_andExpend(*screen->wikisArray()[0], true);
  EXPECT_GT(measured, 2000);
  EXPECT_EQ(screen->mainTableView()->rectForRowAtIndexPath({0, 0}).height(), measured)
      << "the list takes the measured height, not the estimate it was first given";
}

// Distinct answer HTML longer than a cell parses on the main thread, its last line "THE END <tag>".
std::string longAnswer(const std::string& tag) {
  // Grows the HTML past kBackgroundBytes, then appends a tagged last line so a test can tell whose
  // text a view shows.
  std::string html;
  for (int i = 0; html.size() <= RenderedNoteText::kBackgroundBytes; ++i) {
    html += "<div>" + std::to_string(i) + " 函数的单调性与导数的符号相关</div>";
  }
  return html + "<div>THE END " + tag + "</div>";
}

TEST_F(WikiEntriesScreenTest, OpeningALongAnswerShowsTheRowAtOnceAndItsWholeTextWhenParsedNeverAStaleOne) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < 3; ++i) {
    const std::string id = std::to_string(i);
    items.push_back({{"wiki_id", i + 1}, {"tag_id", tag(3).id}, {"title", "<div>长条目 " + id + "</div>"},
                     {"content", longAnswer(id)}});
  }
  const nlohmann::json reply = {{"response_code", devserver::kOk}, {"response_data", items}, {"response_error_message", ""}};
  server_.script("/wiki/wiki_list", devserver::Fault::body(reply.dump(), "application/json"));
  auto screen = open();
  ASSERT_EQ(screen->wikisArray().size(), 3u);
  auto& table = *screen->mainTableView();
  auto shown = [&](ui::IndexPath path) { return std::dynamic_pointer_cast<WikiCell>(table.cellForRowAtIndexPath(path)); };
  // The full rendering of an answer, at the same maximum image size as the cell, is what the cell
  // must finally show.
  auto whole = [](const std::string& html) {
    const double side = screenWidth() - 65;
    return renderNoteHtml(html, NoteRenderOptions::withMaxImageSize(graphics::Size{side, side}))->plainText();
  };
  auto anyViewShows = [this](const std::string& part) {
    for (const auto& view : ui().findAllOfType<html::AttributedTextView>()) {
      if (view->displayedText().find(part) != std::string::npos) return true;
    }
    return false;
  };

  // The row opens before the run loop turns once, its answer's view empty; then the whole answer.
  auto collapsed = cell(*screen, {0, 0});
  ASSERT_TRUE(collapsed);
  // Touching down and up without running the loop shows the state right after the tap, before any
  // background parse returns.
  window().touchDown(ui().centerOf(*collapsed));
  window().touchUp(ui().centerOf(*collapsed));
  auto opened = shown({0, 0});
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened->isExpand());
  EXPECT_FALSE(opened->contentContentView()->isHidden());
  EXPECT_EQ(opened->contentContentView()->attributedString(), nullptr) << "not parsed on the main thread";
  EXPECT_EQ(opened->titleContentView()->displayedText(), "长条目 0");
  runUntilIdle();
  settle();
  opened = shown({0, 0});
  ASSERT_TRUE(opened);
  // Once parsed, the whole answer shows, and the left separator is resized to the content's new
  // height.
  EXPECT_EQ(opened->contentContentView()->displayedText(), whole(longAnswer("0"))) << "nothing of the answer is cut";
  EXPECT_GT(opened->contentContentView()->frame().height(), 2000) << "placed again when the text came";
  EXPECT_EQ(opened->leftSepView()->frame().height(), opened->contentContentView()->frame().height());

  // A cell given another entry before its answer is parsed: collapsed, or reused for another row,
  // it never shows the first answer; given it again, it parses it again.
  struct Case {
    // Each case starts a background parse for entry 1, then gives the cell other data before the
    // parse lands.
    const char* what;
    std::function<void(WikiCell&)> interrupt;
  };
  const auto& entries = screen->wikisArray();
  const Case cases[] = {
      {"given another entry collapsed", [&](WikiCell& c) { c.setWikiData_andExpend_andChecked(entries[2], false, false); }},
      {"reused for the same entry, collapsed", [&](WikiCell& c) {
         c.prepareForReuse();
         c.setWikiData_andExpend_andChecked(entries[1], false, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cell = WikiCell::create("WikiCell");
    cell->setWikiData_andExpend_andChecked(entries[1], true, false);
    ASSERT_EQ(cell->contentContentView()->attributedString(), nullptr);
    c.interrupt(*cell);
    runUntilIdle();
    // The stale result is dropped on arrival: the view stays empty, and no view anywhere shows
    // entry 1's tail.
    EXPECT_EQ(cell->contentContentView()->attributedString(), nullptr) << "the parse was dropped";
    EXPECT_FALSE(anyViewShows("THE END 1"));
    // Giving entry 1 expanded once more starts a fresh parse that completes.
    cell->setWikiData_andExpend_andChecked(entries[1], true, false);
    runUntilIdle();
    EXPECT_EQ(cell->contentContentView()->displayedText(), whole(longAnswer("1")));
  }
}

TEST_F(WikiEntriesScreenTest, ScrollingBackRendersNothingAgainAndHeightsAreMeasuredOnce) {
  NoteTextHeights::shared().clear();
  const uint64_t before = NoteTextHeights::shared().measurements();
  auto screen = open({10});  // a generated leaf with formulas, blocks, lists and images
  const auto& table = *screen->mainTableView();
  const int rows = table.numberOfRowsInSection(0);
  ASSERT_GT(rows, 3);
  const uint64_t measured = NoteTextHeights::shared().measurements();
  // Loading the list measures each question once.
  EXPECT_EQ(measured - before, uint64_t(rows)) << "one measurement per question";

  // Reloading the table uses the cached heights.
  screen->mainTableView()->reloadData();
  runUntilIdle();
  EXPECT_EQ(NoteTextHeights::shared().measurements(), measured) << "a reload measures nothing again";

  // A cell given the entry it shows renders nothing; opening it renders the answer only.
  auto first = cell(*screen, {0, 0});
  // Setting the entry a cell already shows, collapsed, renders nothing; setting it expanded
  // renders once, for the answer only.
  const int renders = first->renderCount();
  first->setWikiData_andExpend_andChecked(first->wikiData(), false, false);
  EXPECT_EQ(first->renderCount(), renders);
  first->setWikiData_andExpend_andChecked(first->wikiData(), true, false);
  EXPECT_EQ(first->renderCount(), renders + 1);
  EXPECT_FALSE(first->contentContentView()->isHidden());

  ui().tap(*screen->typeButton());
  // The mode switch opens every answer, which adds exactly one measurement per row.
  EXPECT_EQ(NoteTextHeights::shared().measurements(), measured + uint64_t(rows)) << "each answer once";
}

}  // namespace
