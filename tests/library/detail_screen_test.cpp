// The set detail screen against the development service: what it shows, the review it opens, the note
// sheet and the set menu, and the upload passes that carry its changes.
#include "library/detail_vc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/screen_layout.h"
#include "library/detail_cell.h"
#include "library/note_text_heights.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/html/layout.h"
#include "plan/ui_color_util.h"
#include "platform/graphics/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/toast.h"
#include "review/review_vc.h"
#include "sets/creat_set_vc.h"
#include "platform/store/store.h"
#include "set_screen_fixture.h"

namespace librarytest {
namespace {

using graphics::Point;
using graphics::Rect;

// Native id of the set every test opens; the new-note and set-editor requests are checked against
// it.
constexpr const char* kSetId = "1773000000";

// The editors the screen asked for, in order: which editor, the set, and the note (none: a new one).
struct EditorRequest {
  // Either "note" or "set", depending on which recording factory pushed the request.
  std::string editor;
  // The set's native id, or an empty string when the set has none.
  std::string native_set_id;
  // The note's native id; empty when the factory was called with no note, as the new-note button
  // does.
  std::string native_memo_id;
};

// Builds on SetScreenTest. Each test starts with one set in the store. The helpers open the screen
// with editor factories that record what was asked for instead of building real editors, and they
// drive touches through the ui() clock.
class DetailScreenTest : public SetScreenTest {
 protected:
  // Adds the set with course id "16". The opening test expects the head's colour and picture for
  // that id.
  DetailScreenTest() { set_ = addSet(kSetId, "16", "代数公式"); }

  // Each factory appends an EditorRequest and returns a bare ViewController. The screen still has
  // something to present, which the tests dismiss, and the test can read which editor was asked
  // for and for which set and note.
  DetailScreens recordingScreens() {
    DetailScreens screens;
    screens.noteEditor = [this](const std::shared_ptr<MemoSet>& set, const std::shared_ptr<Memo>& note) {
      requests_.push_back({"note", set->native_set_id.value_or(""), note ? note->native_memo_id.value_or("") : ""});
      return std::make_shared<ui::ViewController>();
    };
    screens.setEditor = [this](const std::shared_ptr<MemoSet>& set) {
      requests_.push_back({"set", set->native_set_id.value_or(""), ""});
      return std::make_shared<ui::ViewController>();
    };
    return screens;
  }

  // The set is handed over before the push, so the screen's first load already sees it. The push
  // is not animated. Draining the run loop and then advancing the UI clock by 0.2 s lets loading
  // and layout settle before any assertion reads the screen.
  std::shared_ptr<DetailVC> open() {
    auto screen = DetailVC::create(recordingScreens());
    screen->setMemoSet(set_);
    navigation().pushViewController(screen, false);
    runUntilIdle();
    ui().advance(0.2);
    return screen;
  }

  // Files three notes (n1 due today, n2 due tomorrow, n3 due today) and uploads them with the set.
  void addThreeNotes() {
    // The edit times give the order n2 (…100), n3 (…200), n1 (…300), which is the list order the
    // opening test expects.
    addNote(*set_, {.native_memo_id = "n1", .title = "<div>first question</div>", .step = 1, .dueInDays = 0,
                    .last_edit_time = 1773000300});
    addNote(*set_, {.native_memo_id = "n2", .title = "<div>second question</div>", .step = 2, .dueInDays = 1,
                    .last_edit_time = 1773000100});
    addNote(*set_, {.native_memo_id = "n3", .title = "<div>third question</div>", .dueInDays = 0,
                    .last_edit_time = 1773000200});
    // Uploading here means later checks of upload flags and needUploads_ see only what the screen
    // itself changes.
    pass();
  }

  // Reads the screen's data array in order, with a missing id read as an empty string, so list
  // order can be compared without touching cells.
  std::vector<std::string> shownIds(const DetailVC& screen) {
    std::vector<std::string> ids;
    for (const auto& note : screen.dataArray()) ids.push_back(note->native_memo_id.value_or(""));
    return ids;
  }

  // Holds a finger on the middle of list row `row` for 1.1 s (scrolled into view first).
  void longPressRow(DetailVC& screen, int row) {
    // The row is scrolled to the middle first, so the cell is on screen when the press lands.
    ui::TableView& table = *screen.mainTable();
    table.scrollToRowAtIndexPath({0, row}, ui::ScrollPosition::Middle, false);
    runUntilIdle();
    // The rect is in the table's coordinates; it is converted to window coordinates because
    // ui().longPress takes window points.
    const Rect rect = table.rectForRowAtIndexPath({0, row});
    const Point inTable{rect.midX(), rect.midY()};
    ui().longPress(table.convertPointTo(inTable, &window()), 1.1);
    // The extra 0.4 s gives the action sheet time to appear before the caller looks for it.
    ui().advance(0.4);
  }

  // Because these are ASSERTs inside a helper, a failure ends only this helper and the test goes
  // on. Checking the sheet first stops the tap from landing on some other text that has the same
  // title.
  void tapSheetButton(DetailVC& screen, const std::string& title) {
    ASSERT_TRUE(screen.actionSheet() && screen.actionSheet()->isVisible());
    ASSERT_TRUE(ui().tapText(title)) << title;
    runUntilIdle();
  }

  // The set made in the constructor; open() shows it and the tests file notes into it.
  std::shared_ptr<MemoSet> set_;
  // Filled in call order by the recording factories; tests check both its size and each entry.
  std::vector<EditorRequest> requests_;
};

TEST_F(DetailScreenTest, OpeningShowsTheLiveNotesOldestEditFirstUnderTheSubjectHeadWithTodaysDueCount) {
  addThreeNotes();
  // A deleted note of the same set must not be listed.
  addNote(*set_, {.native_memo_id = "gone", .title = "<div>deleted</div>"})->isdelete = true;
  // A note in another set must not be listed either.
  auto otherSet = addSet("1773000999", "16", "别的");
  addNote(*otherSet, {.native_memo_id = "elsewhere"});
  // Saves the main context into its parent before the screen opens, so its fetch sees every note
  // added above.
  store::mainContext().saveIntoParent();

  auto screen = open();
  // Oldest edit first: 1773000100 (n2), 1773000200 (n3), 1773000300 (n1).
  EXPECT_EQ(shownIds(*screen), (std::vector<std::string>{"n2", "n3", "n1"}));
  // Six rows for three notes. Each note has a separator row above it, so row 0 is the top
  // separator, odd rows are notes and even rows are separators.
  ASSERT_EQ(screen->mainTable()->numberOfRowsInSection(0), 6);
  EXPECT_EQ(screen->headerView()->titleLabel()->text(), "代数公式");
  EXPECT_EQ(screen->headerView()->backgroundColor(), UIColorUtil::colorWithHexString("#7ed321"));
  EXPECT_EQ(screen->headerView()->backImageView()->image(), graphics::bundleImage("shuxue_back"));
  EXPECT_FALSE(screen->reviewCountLabel()->isHidden());
  // n1 and n3 are due today (dueInDays 0); n2 is due tomorrow and is not counted.
  EXPECT_EQ(screen->reviewCountLabel()->text(), "2");
  EXPECT_TRUE(navigation().isNavigationBarHidden());

  // Row 1 is n2: its texts, its mastery icon, and a short note's height 50 + 70 + 31.
  auto cell = std::dynamic_pointer_cast<DetailCell>(screen->mainTable()->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->questionDTContentView()->displayedText(), "second question");
  // n2 was filed without content, so its answer shows the fixture's default text.
  EXPECT_EQ(cell->answerDTContentView()->displayedText(), "A");
  // A step of 2 gives mastery 2 and the picture "zhangwodu2".
  EXPECT_EQ(cell->zhangwodu(), 2);
  EXPECT_EQ(cell->zhangwoIV()->image(), graphics::bundleImage("zhangwodu2"));
  EXPECT_EQ(screen->mainTable()->rectForRowAtIndexPath({0, 1}).height(), 151);
  // The top separator is 10 high, much shorter than a note row.
  EXPECT_EQ(screen->mainTable()->rectForRowAtIndexPath({0, 0}).height(), 10);
  // The icon sits at the row's bottom right: x = 375 − 65 = 310, y = 151 − 15 = 136, size 48 × 11.
  EXPECT_EQ(cell->zhangwoIV()->frame(), Rect(375 - 65, 151 - 15, 48, 11));
}

TEST_F(DetailScreenTest, TheHeadFollowsTheSubjectOfEveryIdGroupAndOtherIdsGetNone) {
  struct Case {
    const char* course_id;
    const char* image;  // none: no picture and a clear head
    const char* colour;
  };
  // Four ids get both a picture and a colour; "25" and the empty id get neither, and the head is
  // clear.
  const Case cases[] = {{"5", "yuwen_back", "#23c2f5"},
                        {"18", "wuli_back", "#fda411"},
                        {"403", "zhengzhi_back", "#ff5252"},
                        {"404", "other_back", "#1abc87"},
                        {"25", nullptr, nullptr},
                        {"", nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.course_id);
    // The course id changes and is saved on each pass, so each newly opened screen reads the new
    // value.
    set_->course_id = c.course_id;
    store::mainContext().saveIntoParent();
    auto screen = open();
    const auto& head = *screen->headerView();
    if (c.image) {
      EXPECT_EQ(head.backImageView()->image(), graphics::bundleImage(c.image));
      EXPECT_EQ(head.backgroundColor(), UIColorUtil::colorWithHexString(c.colour));
    } else {
      EXPECT_FALSE(head.backImageView()->image());
      EXPECT_EQ(head.backgroundColor(), graphics::Color::clear());
    }
    // Popping between cases means each case opens a fresh screen rather than a stale one.
    navigation().popViewController(false);
    runUntilIdle();
  }
}

TEST_F(DetailScreenTest, AnEmptySetShowsNoRowsAndItsReviewButtonOpensEveryNoteOfTheSet) {
  auto screen = open();
  EXPECT_EQ(screen->mainTable()->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(screen->reviewCountLabel()->isHidden());
  // The label still holds "0" while it is hidden.
  EXPECT_EQ(screen->reviewCountLabel()->text(), "0");

  // Even an empty list follows a finger pulling it down, and the head stretches with it.
  ui().touchDown(Point{200, 400});
  // Five moves from y 420 to 500, 20 points and 0.02 s apart: a 100-point pull from the touch at y
  // 400.
  for (double y = 420; y <= 500; y += 20) {
    ui().advance(0.02);
    ui().touchMove(Point{200, y});
  }
  // The head grows past its 270-point rest height while the list is pulled.
  EXPECT_GT(screen->headerView()->frame().height(), 270);
  ui().touchUp(Point{200, 500});
  ui().advance(1);
  // The list rests at the top of its inset, which followed the pull (up to 290): the head is as tall.
  const double rest = -screen->mainTable()->contentOffset().y;
  // At rest the content offset is exactly the negative of the inset's top.
  EXPECT_EQ(rest, screen->mainTable()->contentInset().top);
  EXPECT_GE(rest, 270);
  EXPECT_LE(rest, 290);
  EXPECT_EQ(screen->headerView()->frame().height(), rest);

  ui().tap(*screen->reviewBtn());
  ui().advance(1);
  auto review = std::dynamic_pointer_cast<ReviewVC>(navigation().topViewController());
  ASSERT_TRUE(review);
  // With nothing due, the review button opens the whole set instead of today's notes.
  EXPECT_EQ(review->run().reviewType(), kReviewSetAll);
}

TEST_F(DetailScreenTest, ReviewingFromTheSetTakesTodaysDueNotesAndTheBadgeFollowsOnReturn) {
  addThreeNotes();
  auto screen = open();
  // Two notes are due today, n1 and n3, as in the opening test.
  ASSERT_EQ(screen->reviewCountLabel()->text(), "2");
  ui().tap(*screen->reviewBtn());
  ui().advance(1);
  auto review = std::dynamic_pointer_cast<ReviewVC>(navigation().topViewController());
  ASSERT_TRUE(review);
  EXPECT_EQ(review->run().reviewType(), kReviewSetToday);
  EXPECT_EQ(review->run().totalCount(), 2);

  // Remember the first card; going back shows one note due.
  const Point c = ui().centerOf(*review->frontCardView());
  // A drag of 200 points to the left on the front card marks it remembered, which takes it off
  // today's due list.
  ui().drag(c, Point{c.x - 200, c.y});
  ui().advance(0.6);
  ui().tap(*review->backBtn());
  ui().advance(1);
  ASSERT_EQ(navigation().topViewController(), screen);
  EXPECT_EQ(screen->reviewCountLabel()->text(), "1");
  EXPECT_FALSE(screen->reviewCountLabel()->isHidden());

  // With nothing due the badge hides and the button reviews the whole set; on a later day it is back.
  for (const auto& id : {"n1", "n3"}) {
    // Both today-due notes move to day 2. After the clock moves 48 hours, n1 and n3 (day 2) and n2
    // (day 1) are all due, which gives 3.
    store::mainContext().findFirst<Memo>("native_memo_id == %@", {id})->due_time = day(2);
  }
  store::mainContext().saveIntoParent();
  advance(std::chrono::hours(48));
  // Pushing and popping a blank controller makes the screen show again, and that is when it
  // recounts the badge.
  navigation().pushViewController(std::make_shared<ui::ViewController>(), false);
  navigation().popViewController(false);
  runUntilIdle();
  EXPECT_FALSE(screen->reviewCountLabel()->isHidden());
  EXPECT_EQ(screen->reviewCountLabel()->text(), "3") << "n1, n3 and n2 are due two days later";
}

TEST_F(DetailScreenTest, TheHeadStretchesWhilePulledAndShrinksToABarWhileScrolledUp) {
  for (int i = 0; i < 12; ++i) addNote(*set_, {.native_memo_id = "m" + std::to_string(i)});
  auto screen = open();
  ui::TableView& table = *screen->mainTable();
  const double W = screenWidth(), H = screenHeight();
  // The resting offset is −270, the same as the head's resting height.
  EXPECT_EQ(table.contentOffset().y, -270);
  EXPECT_EQ(screen->headerView()->frame(), Rect(0, 0, W, 270));
  EXPECT_EQ(screen->view()->convertRectTo(screen->view()->bounds(), &window()), Rect(0, 0, W, H))
      << "the screen fills the window: it hides the navigation bar";
  EXPECT_EQ(screen->reviewBtnBackView()->frame(), Rect(W - 90, 260, 100, 100)) << "the look at rest from the start";

  // Pulled down to -300: the head is 300 high and more opaque, the inset stays (beyond -290).
  table.setContentOffset(Point{0, -300});
  ui().advance(0.2);
  EXPECT_EQ(screen->headerView()->frame(), Rect(0, 0, W, 300));
  // Both alpha checks fit (head height − 64) / 290: (300 − 64) / 290 here and (270 − 64) / 290 at
  // rest.
  EXPECT_DOUBLE_EQ(screen->headerView()->backImageView()->alpha(), 236.0 / 290);
  // The title's y also moves with the head's height: 250 at 300 here, 220 at 270 at rest.
  EXPECT_DOUBLE_EQ(screen->headerView()->titleLabel()->frame().y(), 250);
  EXPECT_DOUBLE_EQ(screen->headerView()->titleLabel()->frame().width(), 80 * 300 / 226.0 + 230);
  // Past the pull the inset stays at its resting 270 instead of following the offset.
  EXPECT_EQ(table.contentInset().top, 270);
  EXPECT_EQ(screen->reviewBtnBackView()->frame(), Rect(W - 90, 260, 100, 100));

  // Scrolled up to -100: the head follows, the inset with it, the review box stays.
  table.setContentOffset(Point{0, -100});
  ui().advance(0.2);
  EXPECT_EQ(screen->headerView()->frame(), Rect(0, 0, W, 100));
  // When scrolled up, the inset shrinks together with the head.
  EXPECT_EQ(table.contentInset().top, 100);
  EXPECT_EQ(screen->reviewBtnBackView()->frame(), Rect(W - 90, 260, 100, 100));

  // Above -64: a 64-point bar, the title at its place in the bar, the review box at the bottom.
  table.setContentOffset(Point{0, 200});
  ui().advance(0.2);
  EXPECT_EQ(screen->headerView()->frame(), Rect(0, 0, W, 64));
  EXPECT_EQ(screen->headerView()->titleLabel()->frame(), Rect(50, 18, 240, 50));
  EXPECT_EQ(table.contentInset().top, 64);
  // Once the head is a bar, the review box moves from under the head to the screen's bottom-right
  // corner.
  EXPECT_EQ(screen->reviewBtnBackView()->frame(), Rect(W - 90, H - 90, 100, 100));

  // The head's own area lets touches through to the list; its buttons take theirs.
  EXPECT_EQ(screen->headerView()->hitTest(Point{200, 40}), nullptr);
  const Rect more = screen->moreBtn()->frame();
  EXPECT_EQ(screen->headerView()->hitTest(Point{more.midX(), more.midY()}), screen->moreBtn());
}

// The head at rest looks the same right after opening and after any scroll that comes back to the top:
// the look the list's resting offset (-270) gives.
TEST_F(DetailScreenTest, TheHeadHasOneLookAtRestBeforeAndAfterAScroll) {
  for (int i = 0; i < 12; ++i) addNote(*set_, {.native_memo_id = "m" + std::to_string(i)});
  auto screen = open();
  ui().advance(0.2);
  ui::TableView& table = *screen->mainTable();
  struct Look {
    Rect title;
    double alpha;
    Rect box;
    Rect head;
    double inset;
    bool operator==(const Look&) const = default;
  };
  const auto look = [&] {
    return Look{screen->headerView()->titleLabel()->frame(), screen->headerView()->backImageView()->alpha(),
                screen->reviewBtnBackView()->frame(), screen->headerView()->frame(), table.contentInset().top};
  };
  const Look opened = look();
  const double W = screenWidth();
  // These are the same resting values the previous test reads, now taken right after opening.
  EXPECT_DOUBLE_EQ(opened.title.y(), 220);
  EXPECT_DOUBLE_EQ(opened.alpha, 206.0 / 290);
  EXPECT_EQ(opened.box, Rect(W - 90, 260, 100, 100));
  EXPECT_EQ(opened.head, Rect(0, 0, W, 270));
  // Three trips away from rest: pulled past it, partly scrolled up, and collapsed into the bar.
  // Each one returns to −270 and is compared with the opened look.
  for (const double away : {-300.0, -200.0, 200.0}) {
    table.setContentOffset(Point{0, away});
    ui().advance(0.2);
    table.setContentOffset(Point{0, -270});
    ui().advance(0.2);
    const Look back = look();
    EXPECT_EQ(back.title, opened.title) << away;
    EXPECT_DOUBLE_EQ(back.alpha, opened.alpha) << away;
    EXPECT_EQ(back.box, opened.box) << away;
    EXPECT_EQ(back.head, opened.head) << away;
  }
}

TEST_F(DetailScreenTest, ALongPressOffersTheNotesActionsAndTheTopSeparatorsSheetDoesNothing) {
  addThreeNotes();
  auto screen = open();
  // Row 3 is the second note row; rows 1, 3 and 5 hold n2, n3 and n1.
  longPressRow(*screen, 3);  // n3
  auto sheet = screen->actionSheet();
  ASSERT_TRUE(sheet && sheet->isVisible());
  EXPECT_EQ(sheet->title(), "选择操作");
  std::vector<std::string> titles;
  for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
  EXPECT_EQ(titles, (std::vector<std::string>{"编辑便签", "删除便签", "不再复习", "取消"}));
  // The button at index 0 is marked destructive.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  tapSheetButton(*screen, "编辑便签");
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].editor, "note");
  EXPECT_EQ(requests_[0].native_memo_id, "n3");
  // The screen wraps whatever the factory returns in its own navigation controller before
  // presenting it.
  auto presented = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
  ASSERT_TRUE(presented) << "the editor comes in a navigation controller of its own";
  presented->dismiss(false);
  runUntilIdle();

  // A separator row belongs to the note above it.
  longPressRow(*screen, 4);
  tapSheetButton(*screen, "编辑便签");
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[1].native_memo_id, "n3");
  screen->presentedViewController()->dismiss(false);
  runUntilIdle();

  // The top separator offers the first note's actions, none of which does anything.
  longPressRow(*screen, 0);
  ASSERT_TRUE(screen->actionSheet()->isVisible());
  tapSheetButton(*screen, "删除便签");
  EXPECT_EQ(screen->dataArray().size(), 3u);
  // Choosing delete from that sheet flags nothing for upload and changes neither the list nor the
  // requests.
  EXPECT_EQ(needUploads_, 0);
  EXPECT_EQ(requests_.size(), 2u);

  // The new-note button asks for a new note of the set.
  ui().tap(*screen->createBtn());
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_EQ(requests_[2].editor, "note");
  EXPECT_EQ(requests_[2].native_set_id, kSetId);
  EXPECT_EQ(requests_[2].native_memo_id, "");
}

TEST_F(DetailScreenTest, DeletingANoteRemovesItsRowAtOnceAndThePassDiscardsItOnTheService) {
  addThreeNotes();
  ASSERT_TRUE(serviceNote("n3"));
  auto screen = open();
  longPressRow(*screen, 3);
  // Automatic upload is turned off so the flags can be read before a pass clears them.
  autoUpload_ = false;  // the flags, before the pass that follows
  tapSheetButton(*screen, "删除便签");
  EXPECT_EQ(shownIds(*screen), (std::vector<std::string>{"n2", "n1"}));
  // Two notes are left, so the list has four rows.
  EXPECT_EQ(screen->mainTable()->numberOfRowsInSection(0), 4);
  EXPECT_EQ(needUploads_, 1);
  auto stored = storedNote("n3");
  ASSERT_TRUE(stored);
  // The note is kept in the store, marked deleted and not uploaded, until a pass reports the
  // deletion.
  EXPECT_TRUE(stored->isdelete);
  EXPECT_FALSE(stored->is_upload);
  EXPECT_EQ(screen->reviewCountLabel()->text(), "2") << "the badge waits for the next showing";

  pass();
  EXPECT_TRUE(serviceNote("n3")->discarded);
  EXPECT_FALSE(serviceNote("n1")->discarded);
  // Once the service has discarded the note, the pass removes it from the store.
  EXPECT_EQ(storedNote("n3"), nullptr) << "a discarded note leaves the phone";
}

TEST_F(DetailScreenTest, TakingANoteOutOfReviewAndBackFlagsItSaysSoAndLeavesTheListUntilShownAgain) {
  addThreeNotes();
  auto screen = open();
  // Row 5 is n1, which is due today.
  longPressRow(*screen, 5);  // n1, due today
  tapSheetButton(*screen, "不再复习");
  auto stored = storedNote("n1");
  EXPECT_EQ(stored->allow_review.value_or(""), "0");
  // The change-review request may already have run here, which is why either flag state is
  // accepted.
  EXPECT_TRUE(stored->activity_status_change || stored->is_upload) << "flagged, or already confirmed by the pass";
  // The badge and the list keep their values until the screen is shown again.
  EXPECT_EQ(screen->reviewCountLabel()->text(), "2");
  EXPECT_EQ(screen->dataArray().size(), 3u);
  EXPECT_EQ(ui::Toast::current(), nullptr) << "the message waits half a second";
  ui().advance(0.5);
  ASSERT_TRUE(ui::Toast::current());
  EXPECT_EQ(ui::Toast::current()->text(), "取消复习成功!");
  runUntilIdle();
  EXPECT_EQ(serviceNote("n1")->allowReview, "0");
  // Exactly one request to the review-status endpoint is made for this change.
  EXPECT_EQ(server_.receivedCount("/memo/change_review_status"), 1);
  stored = storedNote("n1");
  EXPECT_FALSE(stored->activity_status_change);
  EXPECT_TRUE(stored->is_upload);
  // Two more seconds let the toast go away before the next one is checked.
  ui().advance(2);

  // The next showing counts one due note; the sheet now offers to take it back.
  navigation().pushViewController(std::make_shared<ui::ViewController>(), false);
  navigation().popViewController(false);
  runUntilIdle();
  // n1 is now out of review, so only n3 counts as due.
  EXPECT_EQ(screen->reviewCountLabel()->text(), "1");
  longPressRow(*screen, 5);
  // The sheet's review slot now carries the title that brings the note back into review.
  EXPECT_EQ(screen->actionSheet()->buttonTitleAtIndex(DetailVC::kSheetReview), "激活复习");
  tapSheetButton(*screen, "激活复习");
  ui().advance(0.5);
  EXPECT_EQ(ui::Toast::current()->text(), "激活复习成功!");
  runUntilIdle();
  EXPECT_EQ(serviceNote("n1")->allowReview, "1");
}

TEST_F(DetailScreenTest, DeletingTheSetMarksEveryLiveNoteAndTheSetPopsAndThePassDiscardsThem) {
  addThreeNotes();
  // A blank controller is pushed first, so the screen has something to pop back to after the set
  // is deleted.
  navigation().pushViewController(std::make_shared<ui::ViewController>(), false);
  auto screen = open();

  // The menu fades in and a tap outside its buttons hides it.
  ui().tap(*screen->moreBtn());
  ui().advance(0.3);
  EXPECT_FALSE(screen->topView()->isHidden());
  EXPECT_EQ(screen->topView()->alpha(), 1);
  // A tap at (40, 400) is outside the menu's buttons and hides the menu.
  ui().tap(Point{40, 400});
  ui().advance(0.3);
  EXPECT_TRUE(screen->topView()->isHidden());

  // "编辑知识集" opens the set editor for this set.
  ui().tap(*screen->moreBtn());
  ui().advance(0.3);
  ui().tap(*screen->editBtn());
  ui().advance(0.3);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].editor, "set");
  EXPECT_EQ(requests_[0].native_set_id, kSetId);
  ASSERT_TRUE(screen->presentedViewController());
  screen->presentedViewController()->dismiss(false);
  runUntilIdle();

  // "取消" in the alert keeps everything.
  ui().tap(*screen->moreBtn());
  ui().advance(0.3);
  ui().tap(*screen->deleteBtn());
  ui().advance(0.3);
  auto alert = ui().findOfType<ui::Alert>();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "删除知识集");
  EXPECT_EQ(alert->message(), "删除知识集会同时删除该知识集下的所有知识,确定删除吗？");
  ASSERT_TRUE(ui().tapText("取消"));
  // Cancelling leaves the set undeleted and flags nothing for upload.
  EXPECT_FALSE(storedSet(kSetId)->isdelete);
  EXPECT_EQ(needUploads_, 0);

  // Upload is held back again so the delete flags can be read before the pass.
  autoUpload_ = false;
  ui().tap(*screen->moreBtn());
  ui().advance(0.3);
  ui().tap(*screen->deleteBtn());
  ui().advance(0.3);
  ASSERT_TRUE(ui().tapText("删除"));
  ui().advance(1);
  EXPECT_NE(navigation().topViewController(), screen) << "the screen pops";
  EXPECT_EQ(needUploads_, 1);
  for (const char* id : {"n1", "n2", "n3"}) {
    auto note = storedNote(id);
    ASSERT_TRUE(note) << id;
    EXPECT_TRUE(note->isdelete);
    // Each note is marked deleted, and no other pending flag (upload, modify, review change) is
    // left on it.
    EXPECT_FALSE(note->is_upload || note->modify || note->reviewmodify);
  }
  auto set = storedSet(kSetId);
  EXPECT_TRUE(set->isdelete);
  EXPECT_FALSE(set->isupload);

  pass();
  for (const char* id : {"n1", "n2", "n3"}) EXPECT_TRUE(serviceNote(id)->discarded) << id;
  // The service holds a single set for the user, and after the pass it is discarded.
  ASSERT_EQ(server_.sets(user_id_).size(), 1u);
  EXPECT_TRUE(server_.sets(user_id_).front().discarded);
}

TEST_F(DetailScreenTest, TheSetEditorChangesTheSetAndTheScreenShowsItWhenItComesBack) {
  addThreeNotes();
  // Created without recording factories, so the real set editor is presented.
  auto screen = DetailVC::create();
  screen->setMemoSet(set_);
  navigation().pushViewController(screen, false);
  runUntilIdle();
  ui().tap(*screen->moreBtn());
  ui().advance(0.3);
  ui().tap(*screen->editBtn());
  ui().advance(0.5);
  auto presented = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
  ASSERT_TRUE(presented);
  auto editor = std::dynamic_pointer_cast<CreatSetVC>(presented->topViewController());
  ASSERT_TRUE(editor);
  // The editor opens in revise mode, knows it was presented, and is given this screen's set and
  // its name.
  EXPECT_TRUE(editor->isRevise());
  EXPECT_TRUE(editor->isPresentVC());
  EXPECT_EQ(editor->reviseMemoSet(), set_);
  EXPECT_EQ(editor->textField()->text(), "代数公式");

  editor->textField()->setText("几何");
  editor->chooseSubject(3);  // 物理
  // Saving dismisses the editor. The head then shows the new name and the picture that the earlier
  // test gives to course id "18".
  editor->rightBarAction();
  ui().advance(1);
  EXPECT_FALSE(screen->presentedViewController());
  EXPECT_EQ(screen->headerView()->titleLabel()->text(), "几何");
  EXPECT_EQ(screen->headerView()->backImageView()->image(), graphics::bundleImage("wuli_back"));
  // Automatic upload is on here, so the pass after saving has already sent the new name.
  EXPECT_EQ(server_.sets(user_id_).front().setName, "几何") << "the pass that follows sends the change";
}

TEST_F(DetailScreenTest, RowHeightsAreMeasuredOncePerTextHoweverOftenTheListIsShownAndScrolled) {
  // Forty notes with ten different questions (i % 10) and forty different answers.
  for (int i = 0; i < 40; ++i) {
    addNote(*set_, {.native_memo_id = "h" + std::to_string(i),
                    .title = "<div>question " + std::to_string(i % 10) + "</div>",
                    .content = "<div>answer with <b>bold</b> " + std::to_string(i) + "</div>"});
  }
  // The shared height cache is cleared, so every text is measured from scratch.
  NoteTextHeights::shared().clear();
  const uint64_t before = NoteTextHeights::shared().measurements();
  auto screen = open();
  const uint64_t opened = NoteTextHeights::shared().measurements() - before;
  EXPECT_GT(opened, 0u);
  // Opening measures only the rows on screen, fewer than 20 texts.
  EXPECT_LT(opened, 20u) << "only the rows on screen are measured when the set opens";

  ui::TableView& table = *screen->mainTable();
  const auto scrollThrough = [&] {
    // Steps of 300 from the resting offset to the end of the content bring every row on screen
    // once.
    for (double y = -270; y < table.contentSize().height; y += 300) {
      table.setContentOffset(Point{0, y});
      runUntilIdle();
    }
  };
  scrollThrough();
  const uint64_t all = NoteTextHeights::shared().measurements() - before;
  // Heights are cached per text, so 10 question texts plus 40 answer texts make 50 measurements.
  EXPECT_EQ(all, 10u + 40u) << "ten distinct questions and forty answers";
  for (int row = 1; row < 80; row += 2) {
    // Odd row r holds note r / 2. Its row height must match the cell's own height for that note.
    EXPECT_EQ(table.rectForRowAtIndexPath({0, row}).height(), DetailCell::getHeightByData(*screen->dataArray()[row / 2]));
  }
  // Showing the screen again and scrolling through once more measures nothing new.
  navigation().pushViewController(std::make_shared<ui::ViewController>(), false);
  navigation().popViewController(false);
  runUntilIdle();
  scrollThrough();
  EXPECT_EQ(NoteTextHeights::shared().measurements() - before, all);

  // A changed text is measured again, and its row takes its new height.
  store::mainContext().findFirst<Memo>("native_memo_id == %@", {"h0"})->title =
      "<div>a much longer question that needs several lines at this width, so that its row grows taller "
      "than the short rows around it</div>";
  store::mainContext().saveIntoParent();
  navigation().pushViewController(std::make_shared<ui::ViewController>(), false);
  navigation().popViewController(false);
  runUntilIdle();
  table.setContentOffset(Point{0, -270});
  runUntilIdle();
  // Only the changed title is measured again, one measurement over the earlier total.
  EXPECT_EQ(NoteTextHeights::shared().measurements() - before, all + 1);
  // The row grows past 151, the height of a short note's row.
  EXPECT_GT(table.rectForRowAtIndexPath({0, 1}).height(), 151);
}

std::string longNote() {
  std::string html;
  // The same sentence is repeated, each copy with its own number, until the HTML reaches three
  // times kLongTextBytes; this puts it over the long-text threshold. The final div marks the end
  // of the text.
  for (int i = 0; html.size() < 3 * NoteTextHeights::kLongTextBytes; ++i) {
    html += "<div>光合作用是植物利用光能把二氧化碳和水合成有机物并释放氧气的过程 " + std::to_string(i) + "</div>";
  }
  return html + "<div>THE END</div>";
}

TEST_F(DetailScreenTest, ALongTextIsMeasuredOffTheMainThreadAndItsHeightIsAnnouncedWhenKnown) {
  const std::string html = longNote();
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(graphics::Size{285, 577});
  NoteTextHeights::shared().clear();
  int announced = 0;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      NoteTextHeights::kMeasuredNotification, [&](const foundation::Notification&) { ++announced; });
  // The exact height is taken with a direct synchronous layout at the width asked for below, 287.
  const double exact = html::sizeThatFits(renderNoteHtml(html, options), 287).height;
  const uint64_t before = NoteTextHeights::shared().measurements();

  // For a long text the first question returns an estimate at once; here it must lie between a
  // third and three times the exact height.
  const double estimate = NoteTextHeights::shared().heightOf(html, 287, options);
  EXPECT_NE(estimate, exact);
  EXPECT_GT(estimate, exact / 3);
  EXPECT_LT(estimate, exact * 3);
  // Asking again before the background work ends returns the same estimate and starts no new
  // measurement.
  EXPECT_EQ(NoteTextHeights::shared().heightOf(html, 287, options), estimate) << "measured once";
  EXPECT_EQ(announced, 0);
  // Draining the run loop lets the background measurement finish. It announces itself once, and
  // after that the exact height is returned.
  runUntilIdle();
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(NoteTextHeights::shared().heightOf(html, 287, options), exact);
  EXPECT_EQ(NoteTextHeights::shared().measurements() - before, 1u);
}

TEST_F(DetailScreenTest, ALongNotesRowTakesTheWholeHeightOfItsText) {
  const std::string html = longNote();
  addNote(*set_, {.native_memo_id = "long", .title = "<div>q</div>", .content = html});
  NoteTextHeights::shared().clear();
  auto screen = open();
  ui::TableView& table = *screen->mainTable();
  const double W = screenWidth();
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(graphics::Size{W - 90, screenHeight() - 90});
  // The answer's height at width W − 88 − 10, plus 10. The row is that plus 70 + 31, as a short
  // note's row is 50 + 70 + 31.
  const double answer = html::sizeThatFits(renderNoteHtml(html, options), W - 88 - 10).height + 10;
  EXPECT_EQ(table.rectForRowAtIndexPath({0, 1}).height(), answer + 70 + 31);
}

TEST_F(DetailScreenTest, ALongNoteIsHashedOnceHoweverOftenItsRowIsAskedForAndShownUntilTheListReadsItAgain) {
  const std::string html = longNote();
  auto note = addNote(*set_, {.native_memo_id = "long", .title = "<div>q</div>", .content = html});
  addNote(*set_, {.native_memo_id = "short", .title = "<div>q2</div>", .content = "<div>a2</div>"});
  NoteTextHeights::shared().clear();
  // Counts long-note hashes from this point on, so only hashes made by the screen are checked.
  const uint64_t before = longNoteHtmlHashes();
  auto screen = open();
  ui::TableView& table = *screen->mainTable();
  auto shownAnswer = [&] {
    table.scrollToRowAtIndexPath({0, 1}, ui::ScrollPosition::Top, false);
    runUntilIdle();
    auto cell = std::dynamic_pointer_cast<DetailCell>(table.cellForRowAtIndexPath({0, 1}));
    return cell ? cell->answerDTContentView()->displayedText() : std::string("(no cell)");
  };
  // The list is reloaded three times and scrolled to row 3, the short note, each time. This asks
  // for the long row's height and cell many times over.
  for (int i = 0; i < 3; ++i) {
    table.reloadData();
    runUntilIdle();
    table.scrollToRowAtIndexPath({0, 3}, ui::ScrollPosition::Top, false);
    runUntilIdle();
  }
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(graphics::Size{screenWidth() - 90, screenHeight() - 90});
  EXPECT_EQ(shownAnswer(), renderNoteHtml(html, options)->plainText());
  // Every one of those reloads, height questions and cell fills used the single hash made when the
  // note was first read.
  EXPECT_EQ(longNoteHtmlHashes() - before, 1u) << "neither a height question nor a cell fill hashes it again";

  // Changed and read again when the screen is back: the row shows the new text.
  const std::string changed = "<div>changed</div>" + html;
  // The note is changed and saved; showing the screen again makes the list read it anew, which
  // costs one more hash.
  note->content = changed;
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  navigation().pushViewController(std::make_shared<ui::ViewController>(), false);
  navigation().popViewController(false);
  runUntilIdle();
  EXPECT_EQ(shownAnswer(), renderNoteHtml(changed, options)->plainText());
  EXPECT_EQ(longNoteHtmlHashes() - before, 2u);
}

TEST_F(DetailScreenTest, ALongNoteArrivingInARowScrolledFarIntoItComesLaidOutAsFarAsShown) {
  // Two long notes joined together, so the last row is over 40000 points tall.
  const std::string html = longNote() + longNote();
  for (int i = 0; i < 4; ++i) {
    addNote(*set_, {.native_memo_id = "short" + std::to_string(i), .title = "<div>q</div>", .content = "<div>a</div>"});
  }
  addNote(*set_, {.native_memo_id = "long", .title = "<div>q</div>", .content = html});
  auto screen = open();
  ui::TableView& table = *screen->mainTable();
  ASSERT_EQ(screen->dataArray().back()->native_memo_id.value_or(""), "long");
  // Five notes take ten rows, so the long note, which is last, is in row 9.
  const ui::IndexPath row{0, int(2 * screen->dataArray().size() - 1)};
  ASSERT_FALSE(table.cellForRowAtIndexPath(row)) << "the long note's row is not filled before the scroll";
  // Calling the height delegate directly gives the row its real height now, before anything has
  // scrolled to it.
  screen->tableView_heightForRowAtIndexPath(table, row);  // measured now, so the list can be scrolled into it
  runUntilIdle();
  ASSERT_FALSE(table.cellForRowAtIndexPath(row));

  // The list scrolled far into the row while the note is parsed (the run loop does not turn).
  table.scrollToRowAtIndexPath(row, ui::ScrollPosition::Top, false);
  table.layoutIfNeeded();
  ASSERT_GT(table.rectForRowAtIndexPath(row).height(), 40000);
  // The view is placed 20000 points into the row without turning the run loop, so the cell is
  // filled while its text is still being parsed.
  table.setContentOffset(Point{0, table.rectForRowAtIndexPath(row).y() + 20000});
  table.layoutIfNeeded();
  auto cell = std::dynamic_pointer_cast<DetailCell>(table.cellForRowAtIndexPath(row));
  ASSERT_TRUE(cell);
  const auto view = cell->answerDTContentView();
  ASSERT_EQ(view->attributedString(), nullptr);
  // How far the answer view's top lies above the window's top, that is, how far into the text the
  // screen is showing.
  const double shownTop = -view->convertPointTo(Point{0, 0}, nullptr).y;
  ASSERT_GT(shownTop, 10000);

  // When the text comes, its layout reaches below the part shown: the frame that draws it lays out nothing.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return view->attributedString() != nullptr; }));
  ASSERT_TRUE(view->layout());
  // The first layout already reaches past the shown part by one window height, so that part draws
  // at once.
  EXPECT_GE(view->layout()->laidOutHeight(), shownTop + window().bounds().height());
  runUntilIdle();
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(graphics::Size{screenWidth() - 90, screenHeight() - 90});
  EXPECT_EQ(view->displayedText(), renderNoteHtml(html, options)->plainText());
  EXPECT_TRUE(view->layout()->complete());
  // The finished layout is as tall as a direct layout of the same HTML at the view's width.
  EXPECT_EQ(view->layout()->size().height, html::sizeThatFits(renderNoteHtml(html, options), view->layoutWidth()).height)
      << "the same layout as one made on the spot";
}

TEST_F(DetailScreenTest, FillingACellWithALongNoteParsesItOffTheMainThreadAndShowsItWhole) {
  const std::string html = longNote();
  const double W = screenWidth();
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(graphics::Size{W - 90, screenHeight() - 90});
  // The cell is driven directly, without a list, with a frame 600 points high.
  auto cell = DetailCell::initWithReuseIdentifier(DetailCell::kReuseIdentifier);
  cell->setFrame(Rect(0, 0, W, 600));
  Memo memo;
  memo.title = "<div>q</div>";
  memo.content = html;
  cell->showNote(memo, graphics::Size{W, screenHeight()}, {});
  cell->setZhangwodu(0);  // lays the cell out at once, as the list does
  // The answer has no text right after filling: a long text is parsed off the main thread. The
  // short question shows at once.
  EXPECT_EQ(cell->answerDTContentView()->attributedString(), nullptr);
  EXPECT_EQ(cell->questionDTContentView()->displayedText(), "q");
  runUntilIdle();
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->answerDTContentView()->displayedText(), renderNoteHtml(html, options)->plainText());
  // Once the parsed text arrives, the answer view is laid out again and becomes more than 1000
  // points tall.
  EXPECT_GT(cell->answerDTContentView()->frame().height(), 1000) << "laid out again when the text came";

  // Reused for a short note before the long one is parsed, the cell shows the short note.
  memo.content = "<div>x</div>" + html;
  // A second long note is shown and then a short one, before the long parse finishes. The late
  // long result must not replace the short note.
  cell->showNote(memo, graphics::Size{W, screenHeight()}, {});
  memo.content = "<div>short</div>";
  cell->showNote(memo, graphics::Size{W, screenHeight()}, {});
  runUntilIdle();
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->answerDTContentView()->displayedText(), "short");
}

}  // namespace
}  // namespace librarytest
