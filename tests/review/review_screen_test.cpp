/*
 * Widget tests for the review screen, driven through the shared UI fixture: each test files notes
 * into a temporary store, pushes a ReviewVC onto a navigation stack, and acts on it by drags, taps
 * and clock advances. A fresh store context then reads each note back, so the tests can check what
 * answers, menu actions and editor saves wrote. The card tests look inside the front
 * ChoosePersonView at its rendered note HTML, link and image views, layout frames and background
 * parsing. ReviewScreenTest owns the navigation stack and the helpers for opening a run and
 * answering cards.
 */
#include "review/review_vc.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/add_memo_vc.h"
#include "editor/lv_image_view.h"
#include "editor/pv_image_cache.h"
#include "plan/guide_manager.h"
#include "plan/time_uitls.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/canvas.h"
#include "platform/html/link_button.h"
#include "platform/net/request.h"
#include "platform/ui/image_viewer.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toast.h"
#include "platform/web/web_view.h"
#include "review_ui_fixture.h"

namespace {

using graphics::Point;
using testsupport::NoteFields;

// Fixture shared by every test; it builds on ReviewUiTest, which provides addSet, addMemo,
// resetStore, the window, the clock and the UI driver.
class ReviewScreenTest : public reviewtest::ReviewUiTest {
 protected:
  ReviewScreenTest() {
    // Every note filed by addMathNotes points at this set, so cards show its name "代数" as their
    // title.
    addSet("set-math", "6", "代数");
    // Marks the review guide as already seen so it does not cover the screen; the guide test
    // clears this again to see it.
    GuideManager::sharedInstance().setFinishGuide1_inReview(true);
    // An empty root controller lets open() push the review screen and lets tests pop back to the
    // root between cases.
    navigation = ui::NavigationController::create(std::make_shared<ui::ViewController>());
    window().setRootViewController(navigation);
  }

  // Files due notes m1..mN of 数学 in set-math.
  void addMathNotes(int count, int64_t step = 0) {
    // Ids start at m1, so m1 is filed first and is the first card in order mode.
    for (int i = 1; i <= count; ++i) {
      addMemo(NoteFields{.step = step, .native_memo_id = "m" + std::to_string(i)});
    }
  }

  // Opens a run of the given kind for a subject and set, pushed without animation so frames settle
  // at once. runUntilIdle lets the screen finish loading its queue before the caller looks at it.
  std::shared_ptr<ReviewVC> open(int kind, const std::string& course = "数学", const std::string& set = "set-math") {
    auto screen = ReviewVC::create();
    screen->setReviewType(kind);
    screen->setCourse_name(course);
    screen->setNative_set_id(set);
    navigation->pushViewController(screen, false);
    runUntilIdle();
    return screen;
  }

  // The note as the file holds it.
  std::shared_ptr<Memo> stored(const std::string& native_memo_id) {
    // Each call opens a new context, so the read reflects what has been saved by then rather than
    // an object held by the main context.
    reader = store::newContext();
    return reader->findFirst<Memo>("native_memo_id == %@", {native_memo_id});
  }

  std::string frontNote(ReviewVC& screen) {
    // Returns an empty id when no front card exists, so tests can compare it with a string in
    // every state.
    return screen.frontCardView() ? screen.frontCardView()->memo()->native_memo_id.value_or("") : "";
  }

  // Drags the front card sideways from its middle and lets the exit (or spring-back) finish.
  void dragFront(ReviewVC& screen, double dx) {
    // The drag starts at the card's centre so it lands on the front card and not on the back
    // card's visible strip.
    const Point c = ui().centerOf(*screen.frontCardView());
    ui().drag(c, Point{c.x + dx, c.y});
    // 0.6 seconds covers the exit or spring-back animation, so the next card has moved up before
    // the caller checks it.
    ui().advance(0.6);
  }

  void press(const std::shared_ptr<ui::Button>& button) {
    ui().tap(*button);
  }

  std::unique_ptr<store::Context> reader;
  std::shared_ptr<ui::NavigationController> navigation;
};

// Walks one subject run from start to result panel: three due notes of 数学 plus one note in each of
// four other subjects, which later become the four tiles.
TEST_F(ReviewScreenTest, ASubjectRunAnsweredByDragsAndButtonsMovesEachNoteAndEndsWithItsFigures) {
  addMathNotes(3);
  for (const char* subject : {"物理", "化学", "英语", "语文"}) addMemo(NoteFields{.course_name = subject});
  auto screen = open(kReviewSubjectToday);
  // The head label counts remembered notes over the queue size; only the three 数学 notes are in
  // this run.
  EXPECT_EQ(screen->headLabel()->text(), "记住0/总计3");
  EXPECT_EQ(frontNote(*screen), "m1");
  EXPECT_EQ(screen->frontCardView()->frame(), screen->frontCardFrame());
  EXPECT_EQ(screen->backCardView()->frame(), screen->backCardFrame());
  EXPECT_EQ(screen->frontCardView()->titleLabel()->text(), "代数");
  // "Q1" is the question text the fixture gives a note by default.
  EXPECT_TRUE(ui().isShowing("Q1"));

  // m1: remembered by a drag to the left.
  dragFront(*screen, -200);
  auto m1 = stored("m1");
  EXPECT_EQ(m1->reviewed_times_in_plan, 1);
  EXPECT_EQ(m1->due_time.value_or(""), day(3));
  EXPECT_EQ(m1->reviewed_times, 1);
  EXPECT_TRUE(m1->reviewmodify);
  EXPECT_FALSE(m1->is_upload);
  EXPECT_EQ(m1->review_result.value_or(""), "1");
  EXPECT_EQ(m1->review_mode.value_or(""), "plane");
  EXPECT_EQ(m1->fistswitchtoleft.value_or(""), today_yyyyMMdd());
  EXPECT_EQ(screen->headLabel()->text(), "记住1/总计3");
  EXPECT_EQ(frontNote(*screen), "m2");
  EXPECT_EQ(screen->frontCardView()->frame(), screen->frontCardFrame()) << "the back card moved up to the front";
  // The card behind starts transparent and must have faded in fully by the end of the 0.6-second
  // advance.
  EXPECT_EQ(screen->backCardView()->alpha(), 1) << "the new back card has faded in";

  // m2: the answer shown, then forgotten with the button.
  press(screen->middleBtn());
  EXPECT_TRUE(screen->isShow());
  EXPECT_FALSE(screen->wangjiBtn()->isHidden());
  press(screen->wangjiBtn());
  ui().advance(0.6);
  auto m2 = stored("m2");
  // Forgetting keeps the plan step at 0, counts one forgotten time, and makes the note due again
  // on day(1).
  EXPECT_EQ(m2->reviewed_times_in_plan, 0);
  EXPECT_EQ(m2->forgotten_times, 1);
  EXPECT_EQ(m2->due_time.value_or(""), day(1));
  EXPECT_EQ(m2->review_result.value_or(""), "0");
  EXPECT_EQ(screen->headLabel()->text(), "记住1/总计3");
  // After each answer the screen returns to the question side and hides both answer buttons for
  // the next card.
  EXPECT_FALSE(screen->isShow());
  EXPECT_TRUE(screen->jizhuBtn()->isHidden());
  EXPECT_TRUE(screen->wangjiBtn()->isHidden());

  // m3: remembered with the button; m2 comes back last and is remembered while no longer due.
  EXPECT_EQ(frontNote(*screen), "m3");
  press(screen->middleBtn());
  press(screen->jizhuBtn());
  ui().advance(0.6);
  EXPECT_EQ(stored("m3")->reviewed_times_in_plan, 1);
  // The forgotten note goes back to the end of the queue; with nothing left behind it there is no
  // back card and the run is not over yet.
  EXPECT_EQ(frontNote(*screen), "m2");
  EXPECT_FALSE(screen->backCardView());
  EXPECT_FALSE(screen->resultView());
  // A 161-point drag is still taken as an answer. Because m2 is no longer due (day(1)), it keeps
  // plan step 0 and due day(1), while reviewed_times still rises to 2.
  dragFront(*screen, -161);
  m2 = stored("m2");
  EXPECT_EQ(m2->reviewed_times_in_plan, 0);
  EXPECT_EQ(m2->due_time.value_or(""), day(1));
  EXPECT_EQ(m2->reviewed_times, 2);
  EXPECT_EQ(m2->review_result.value_or(""), "1");

  // The result panel: 3/3, one mastery row (steps 1, 0, 1 of 3 notes: 22 %), four subject tiles.
  ASSERT_TRUE(screen->resultView());
  ui().advance(1.0);
  // After one second of animation the panel spans the screen below the 64-point bar: 64 + 603 =
  // 667 points high, 375 wide.
  EXPECT_EQ(screen->resultView()->frame(), graphics::Rect(0, 64, 375, 603));
  EXPECT_TRUE(ui().isShowing("3/3"));
  EXPECT_TRUE(ui().isShowing("已记住/总复习"));
  EXPECT_EQ(screen->resultView()->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(ui().isShowing("复习前掌握度0%  复习后掌握度 22%"));
  // While the result panel shows, the menu button, the order/random toggle and the head label are
  // all hidden.
  EXPECT_TRUE(screen->settingBtn()->isHidden());
  EXPECT_TRUE(screen->randomBtn()->isHidden());
  EXPECT_TRUE(screen->headLabel()->isHidden());
  auto footer = screen->resultView()->tableFooterView();
  ASSERT_TRUE(footer);
  // The footer holds the tiles for subjects that still have due notes.
  EXPECT_EQ(footer->frame().height(), 245);
  const auto tiles = ui().findAllOfType<CourseView>();
  ASSERT_EQ(tiles.size(), 4u);
  // Four subjects are still due here and the flag stays unset; the next test, with nothing left,
  // expects it set.
  EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey("kShowReviewDone"));

  // A tile starts the subject's run on the same screen, in order mode.
  press(screen->randomBtn());  // hidden: the tap lands elsewhere
  // Tiles are matched by their subject text, since findAllOfType gives no order.
  std::shared_ptr<CourseView> physics;
  for (const auto& tile : tiles) {
    if (tile->detailLabel()->text() == "物理") physics = tile;
  }
  ASSERT_TRUE(physics);
  // The tile's number is that subject's due-note count: one note of 物理.
  EXPECT_EQ(physics->titleLable()->text(), "1");
  // Tapping a tile starts a new run on the same screen: the result panel goes, the head label
  // returns with a count of one, and the toggle is off.
  ui().tap(*physics);
  EXPECT_FALSE(screen->resultView());
  EXPECT_FALSE(screen->headLabel()->isHidden());
  EXPECT_EQ(screen->headLabel()->text(), "记住0/总计1");
  EXPECT_EQ(screen->run().course_name(), "物理");
  EXPECT_FALSE(screen->randomBtn()->isSelected());
  ASSERT_TRUE(screen->frontCardView());
  EXPECT_EQ(screen->frontCardView()->memo()->course_name.value_or(""), "物理");
}

// Runs the same two-note session under each review kind and checks the review_mode written per
// note and the mastery rows in the result.
TEST_F(ReviewScreenTest, RunsOfEveryKindWriteTheirModeAndOnlySubjectAndSetRunsShowAMasteryRow) {
  struct Case {
    int kind;
    const char* mode;
    int rows;
    const char* label;  // the mastery row's name
  };
  const Case cases[] = {
      {kReviewSubjectToday, "plane", 1, "数学"},
      {kReviewSetToday, "plane", 1, "代数"},
      {kReviewSetAll, "random", 0, nullptr},
      {kReviewRandom, "random", 0, nullptr},
  };
  // resetStore clears the file between cases, so the set and notes are filed again each time.
  for (const Case& c : cases) {
    // Puts the kind number in any failure message, to tell the cases apart.
    SCOPED_TRACE(c.kind);
    resetStore();
    addSet("set-math", "6", "代数");
    addMathNotes(2);
    auto screen = open(c.kind);
    EXPECT_EQ(screen->headLabel()->text(), "记住0/总计2");
    for (int answer = 0; answer < 2; ++answer) {
      const std::string id = frontNote(*screen);
      dragFront(*screen, -200);
      auto note = stored(id);
      EXPECT_EQ(note->review_mode.value_or(""), c.mode);
      // Both notes are filed due, so even the random kinds move them one plan step.
      EXPECT_EQ(note->reviewed_times_in_plan, 1) << "a due note moves along the plan in every kind";
    }
    ASSERT_TRUE(screen->resultView());
    ui().advance(1.0);
    EXPECT_TRUE(ui().isShowing("2/2"));
    // Only subject and set runs get a mastery row, labelled with the subject or the set name.
    EXPECT_EQ(screen->resultView()->numberOfRowsInSection(0), c.rows);
    if (c.label) {
      EXPECT_TRUE(ui().isShowing(c.label));
    }
    // The two notes were the only ones due, so no subject tiles remain and there is no footer.
    EXPECT_FALSE(screen->resultView()->tableFooterView()) << "no subject left today";
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("kShowReviewDone"));
    // Clears the flag so the next case sees it set only by its own run.
    foundation::UserDefaults::standard().setBool("kShowReviewDone", false);
    // Pops back to the root so the next case pushes a fresh screen.
    navigation->popToRootViewController(false);
    runUntilIdle();
  }
}

// Checks that gestures off the front card answer nothing, and that presses during a card's exit
// produce a single answer.
TEST_F(ReviewScreenTest, OnlyTheFrontCardAnswersAndOnlyOncePerCard) {
  addMathNotes(3);
  auto screen = open(kReviewSubjectToday);
  // The back card's strip below the front card: a drag there answers nothing.
  const graphics::Rect back = screen->backCardFrame();
  // The back card sits lower than the front one, so its bottom four points are outside the front
  // card; a long drag there must leave every count and frame unchanged.
  ui().drag(Point{back.midX(), back.maxY() - 4}, Point{back.midX() - 250, back.maxY() - 4});
  ui().advance(1);
  EXPECT_EQ(screen->headLabel()->text(), "记住0/总计3");
  EXPECT_EQ(frontNote(*screen), "m1");
  EXPECT_EQ(screen->backCardView()->frame(), screen->backCardFrame());
  EXPECT_EQ(stored("m2")->reviewed_times, 0);

  // Remembered, then forgotten pressed during the exit: one answer, for the note that was in front.
  press(screen->middleBtn());
  press(screen->jizhuBtn());
  press(screen->middleBtn());
  press(screen->wangjiBtn());
  ui().advance(0.05);
  screen->likeFrontCardView();
  ui().advance(1);
  EXPECT_EQ(screen->headLabel()->text(), "记住1/总计3");
  EXPECT_EQ(stored("m1")->reviewed_times_in_plan, 1);
  EXPECT_EQ(stored("m2")->reviewed_times, 0);
  EXPECT_EQ(frontNote(*screen), "m2");

  // Two quick drags: the second starts on the card that has just moved up.
  dragFront(*screen, -200);
  dragFront(*screen, 200);
  EXPECT_EQ(stored("m2")->reviewed_times_in_plan, 1);
  EXPECT_EQ(stored("m3")->forgotten_times, 1);
  EXPECT_EQ(frontNote(*screen), "m3") << "forgotten and alone: shown again at once";
}

// Two quick presses of the middle button, the second during the cross-fade, must leave the screen
// and the card agreeing on the question side.
TEST_F(ReviewScreenTest, TheAnswerStateFollowsTheCardThroughQuickPresses) {
  addMathNotes(2);
  auto screen = open(kReviewSubjectToday);
  auto card = screen->frontCardView();
  press(screen->middleBtn());
  ui().advance(0.2);  // mid cross-fade
  press(screen->middleBtn());
  EXPECT_FALSE(screen->isShow());
  // The screen's flag and the card's flag change together on each press, before the fade finishes.
  EXPECT_FALSE(card->isShow_answer());
  ui().advance(0.6);
  // After the fade, the question is fully opaque and the answer fully transparent.
  EXPECT_EQ(card->questionBGView()->alpha(), 1);
  EXPECT_EQ(card->answerView()->alpha(), 0);
  EXPECT_TRUE(screen->jizhuBtn()->isHidden());

  // The card's own button and a tap on the card toggle the screen's state with it.
  ui().tap(*card->seeAnswerBtn());
  EXPECT_TRUE(screen->isShow());
  EXPECT_TRUE(card->isShow_answer());
  ui().advance(0.1);
  ui().tap(Point{screen->frontCardFrame().midX(), screen->frontCardFrame().minY() + 20});
  EXPECT_FALSE(screen->isShow());
  EXPECT_FALSE(card->isShow_answer());
  ui().advance(0.6);
  EXPECT_EQ(card->questionBGView()->alpha(), 1);
  EXPECT_TRUE(screen->wangjiBtn()->isHidden());
}

// With no due notes the queue is empty and no card is made; the answer buttons still toggle, and
// pressing remembered neither crashes nor opens a result panel.
TEST_F(ReviewScreenTest, AnEmptyQueueShowsNoCardAndTheAnswerButtonStillToggles) {
  auto screen = open(kReviewRandom);
  EXPECT_EQ(screen->headLabel()->text(), "记住0/总计0");
  EXPECT_FALSE(screen->frontCardView());
  press(screen->middleBtn());
  EXPECT_FALSE(screen->jizhuBtn()->isHidden());
  press(screen->jizhuBtn());
  ui().advance(1);
  EXPECT_FALSE(screen->resultView());
  EXPECT_TRUE(screen->jizhuBtn()->isHidden());
}

// The toggle flips the run between order and random and puts up a toast naming the new mode each
// time.
TEST_F(ReviewScreenTest, TheToggleSwitchesOrderAndRandomWithAToast) {
  addMathNotes(2);
  auto screen = open(kReviewSubjectToday);
  press(screen->randomBtn());
  EXPECT_TRUE(screen->randomBtn()->isSelected());
  EXPECT_TRUE(screen->run().isRandom());
  ASSERT_TRUE(ui::Toast::current());
  EXPECT_EQ(ui::Toast::current()->text(), "当前为乱序模式!");
  press(screen->randomBtn());
  EXPECT_FALSE(screen->run().isRandom());
  EXPECT_EQ(ui::Toast::current()->text(), "当前为顺序模式!");
}

// The menu's "不再复习" item takes the note out of review; its label then becomes "激活复习", which puts
// it back in.
TEST_F(ReviewScreenTest, TheMenuTakesTheNoteOutOfReviewAndBackIn) {
  addMathNotes(2);
  auto screen = open(kReviewSubjectToday);
  EXPECT_FALSE(ui().isShowing("不再复习"));
  press(screen->settingBtn());
  ui().advance(0.3);
  EXPECT_TRUE(ui().isShowing("编辑便签"));
  EXPECT_TRUE(ui().isShowing("不再复习"));
  ASSERT_TRUE(ui().tapText("不再复习"));
  // The run's in-memory note changes as soon as the item is tapped, before the menu has closed.
  EXPECT_EQ(screen->run().currentMemo()->allow_review.value_or(""), "0");
  ui().advance(0.3);
  EXPECT_TRUE(screen->topView()->isHidden());
  auto m1 = stored("m1");
  EXPECT_EQ(m1->allow_review.value_or(""), "0");
  // The change is flagged for upload, like an answer.
  EXPECT_TRUE(m1->activity_status_change);
  EXPECT_FALSE(m1->is_upload);
  ui().advance(0.2);
  ASSERT_TRUE(ui::Toast::current());
  EXPECT_EQ(ui::Toast::current()->text(), "取消复习成功!");
  // Taking a note out of review does not remove its card from the current run.
  EXPECT_EQ(frontNote(*screen), "m1") << "the card stays";

  press(screen->settingBtn());
  ui().advance(0.3);
  EXPECT_TRUE(ui().isShowing("激活复习"));
  ASSERT_TRUE(ui().tapText("激活复习"));
  ui().advance(0.5);
  EXPECT_EQ(stored("m1")->allow_review.value_or(""), "1");
  EXPECT_EQ(ui::Toast::current()->text(), "激活复习成功!");

  // A tap beside the menu closes it; "编辑便签" closes it too.
  press(screen->settingBtn());
  ui().advance(0.3);
  // A point on the left side, away from the menu, counts as a tap beside it.
  ui().tap(Point{40, 400});
  ui().advance(0.3);
  EXPECT_TRUE(screen->topView()->isHidden());
  press(screen->settingBtn());
  ui().advance(0.3);
  ASSERT_TRUE(ui().tapText("编辑便签"));
  ui().advance(0.3);
  EXPECT_TRUE(screen->topView()->isHidden());
  // ... and opens the note editor on the front note, which leaves without saving.
  auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
  ASSERT_TRUE(navigation);
  auto editor = std::dynamic_pointer_cast<AddMemoVC>(navigation->topViewController());
  ASSERT_TRUE(editor);
  // The editor gets the very note object the run holds, in revise mode.
  EXPECT_EQ(editor->reviseMemo(), screen->run().currentMemo());
  EXPECT_TRUE(editor->isRevise());
  // The left bar button leaves the editor without saving, and the screen is left with nothing
  // presented.
  ui().tap(*editor->leftBarButton());
  runUntilIdle();
  EXPECT_EQ(screen->presentedViewController(), nullptr);

  dragFront(*screen, -200);
  // Taking the note out and back in does not stop a later drag from recording an answer.
  EXPECT_EQ(stored("m1")->reviewed_times, 1) << "a note taken out and back in still has its answer recorded";
}

// Makes the store refuse writes, to check that a failed save of the review toggle undoes the
// in-memory change and reports it.
TEST_F(ReviewScreenTest, AReviewToggleWhoseSaveFailsSaysSoAndKeepsTheNoteAsItWas) {
  addMathNotes(2);
  auto screen = open(kReviewSubjectToday);
  // The file refuses every change of a note from now on.
  sqlite3* db = nullptr;
  // A second connection to the same database file installs the trigger under the screen's own
  // store.
  ASSERT_EQ(sqlite3_open((dataFolder() / "varnelo.sqlite").c_str(), &db), SQLITE_OK);
  // The trigger aborts every UPDATE on the Memo table, so any later save of a note fails.
  EXPECT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE UPDATE ON Memo BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  press(screen->settingBtn());
  ui().advance(0.3);
  ASSERT_TRUE(ui().tapText("不再复习"));
  ui().advance(0.5);
  ASSERT_TRUE(ui::Toast::current());
  EXPECT_EQ(ui::Toast::current()->text(), "操作失败,请重试");
  // The run's note is reverted too, not only the stored row.
  EXPECT_EQ(screen->run().currentMemo()->allow_review.value_or(""), "1");
  EXPECT_EQ(stored("m1")->allow_review.value_or(""), "1");
  press(screen->settingBtn());
  ui().advance(0.3);
  EXPECT_TRUE(ui().isShowing("不再复习")) << "the menu still offers what the note really is";
}

// With the guide not yet seen, it covers the first run and closes only on a tap while its last
// page is showing.
TEST_F(ReviewScreenTest, TheGuideCoversTheFirstRunUntilItsLastPageIsTapped) {
  GuideManager::sharedInstance().setFinishGuide1_inReview(false);
  addMathNotes(1);
  auto screen = open(kReviewSubjectToday);
  auto guide = screen->guideScrollView();
  ASSERT_TRUE(guide);
  // Three pages, each the 375-point screen width.
  EXPECT_EQ(guide->contentSize().width, 3 * 375);
  // 187 is about half the screen width, so the tap lands in the middle of the visible page.
  ui().tap(Point{187, 300});
  EXPECT_TRUE(screen->guideScrollView()) << "the first page does not close it";
  // Scrolls straight to the third page, at offset 2 × 375.
  guide->setContentOffset(Point{2 * 375, 0});
  ui().tap(Point{187, 300});
  EXPECT_FALSE(screen->guideScrollView());
  EXPECT_FALSE(GuideManager::sharedInstance().needShowGuide1_inReview());
  navigation->popViewController(false);
  runUntilIdle();
  // Once the guide is finished, a newly opened screen shows none.
  EXPECT_FALSE(open(kReviewSubjectToday)->guideScrollView());
}

// ---- The card on the note display ----------------------------------------------------------------

template <typename T>
std::vector<std::shared_ptr<T>> placed(const html::AttributedTextView& view) {
  // Keeps, in order, the views placed in the text view that are of type T, skipping the rest with
  // a dynamic cast.
  std::vector<std::shared_ptr<T>> found;
  for (const auto& v : view.placedViews()) {
    if (auto typed = std::dynamic_pointer_cast<T>(v)) found.push_back(typed);
  }
  return found;
}

// Renders a note with bold text, a link and a cached image, and checks the card's render options,
// link buttons and the image viewer.
TEST_F(ReviewScreenTest, TheCardRendersTheNoteHtmlWithLinksAndImagesThatOpenTheViewer) {
  graphics::Canvas canvas(graphics::Size{600, 300});
  canvas.fillRect(graphics::Rect(0, 0, 600, 300), graphics::Color::fromRGBA8(40, 120, 200));
  // The image is put in the cache under the same path the note's img src ends with, so the card
  // can show it without a network fetch.
  PVImageCache::sharedImageCache().storeImage_forKey_toDisk_complectBlock(canvas.snapshot(), "202603/memo/card.jpg",
                                                                          false, nullptr);
  auto note = addMemo(NoteFields{.native_memo_id = "m1"});
  note->title = "<b>牛顿第一定律</b> 见 <a href=\"http://example.com/newton\">定律</a>";
  note->content = "<div>答案</div><img src=\"" + net::imageBaseUrl() + "202603/memo/card.jpg\" width=\"600\" height=\"300\">";
  // The title and content are set after addMemo, so they must be saved before the screen reads the
  // note.
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  auto screen = open(kReviewSubjectToday);
  auto card = screen->frontCardView();
  ASSERT_TRUE(card);

  // The screen's options: images fit the card less 20 points by the card's height.
  EXPECT_EQ(card->renderOptions().maxImageSize, (graphics::Size{315, 467}));
  EXPECT_EQ(card->renderOptions().textSizeMultiplier, 1.3f);
  EXPECT_EQ(card->questionLabel()->delegate(), screen->noteDisplay()->textViewDelegate());
  EXPECT_EQ(card->answerTV()->delegate(), screen->noteDisplay()->textViewDelegate());
  EXPECT_EQ(card->questionLabel()->edgeInsets().left, 5);
  EXPECT_TRUE(ui().isShowing("牛顿第一定律 见 定律"));
  // Layout is forced so the link button is placed before the search.
  card->questionLabel()->layoutIfNeeded();
  const auto links = placed<html::LinkButton>(*card->questionLabel());
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->url(), "http://example.com/newton");

  // The answer's picture, scaled to the card, opens the zoomable viewer; the card keeps its answer.
  press(screen->middleBtn());
  ui().advance(0.6);
  card->answerTV()->layoutIfNeeded();
  const auto images = placed<LVImageView>(*card->answerTV());
  ASSERT_EQ(images.size(), 1u);
  // A 600 × 300 image scaled to the 315-point width keeps its 2:1 ratio: 315 × 300 / 600 = 157.5
  // high.
  EXPECT_EQ(images[0]->frame().size, (graphics::Size{315, 157.5}));
  ASSERT_TRUE(images[0]->image());
  ui().tap(*images[0]);
  auto viewer = std::dynamic_pointer_cast<ui::ImageViewerController>(navigation->presentedViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->imageView()->image(), images[0]->image());
  EXPECT_TRUE(screen->isShow());
  // The image takes the tap itself, so the card does not go back to its question.
  EXPECT_TRUE(card->isShow_answer()) << "a tap on the picture is not a tap on the card";
  // Lets the viewer's presentation finish before the test ends.
  ui().advance(1);
}

// Checks the card's vertical layout: text shorter than the space is centred, and taller text
// starts at a fixed top and sets the scroll height.
TEST_F(ReviewScreenTest, ShortTextsAreCentredAndTallOnesStartAtTheTopAndScroll) {
  const std::string tall = [] {
    std::string text;
    // Forty numbered lines are enough to be taller than the card.
    for (int i = 0; i < 40; ++i) text += "<div>第" + std::to_string(i) + "行 a long line of the note</div>";
    return text;
  }();
  struct Case {
    const char* what;
    std::string title, content;
    bool tallQuestion, tallAnswer;
  };
  const Case cases[] = {{"short", "短问题", "短答案", false, false}, {"tall", tall, tall, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetStore();
    addSet("set-math", "6", "代数");
    auto note = addMemo(NoteFields{.native_memo_id = "m1"});
    note->title = c.title;
    note->content = c.content;
    ASSERT_TRUE(store::mainContext().saveIntoParent());
    auto screen = open(kReviewSubjectToday);
    auto card = screen->frontCardView();
    ASSERT_TRUE(card);
    const double h = card->bounds().height();
    const graphics::Rect q = card->questionLabel()->frame();
    const graphics::Rect a = card->answerTV()->frame();
    // Both cases use a 315-wide label at x 10, leaving 10 points each side of the 335-wide card.
    EXPECT_EQ(q.x(), 10);
    EXPECT_EQ(q.width(), 315);
    EXPECT_GT(q.height(), 20);
    if (c.tallQuestion) {
      // The question area is the card height less 97 points. For a card 467 high that is 370, so a
      // tall question starts at y 47 instead.
      EXPECT_GT(q.height(), h - 97);
      EXPECT_EQ(q.y(), 47);
    } else {
      // A short question is centred in that area: a 30-point label on a 467-point card sits at
      // (467 − 97 − 30) / 2 = 170.
      EXPECT_NEAR(q.y(), (h - 97 - q.height()) / 2, 0.01);
    }
    // The question scroll view's height is the label's height plus 50 points of margin.
    EXPECT_EQ(card->questionView()->contentSize().height, q.height() + 50);
    // The answer view carries 10 extra points of height beyond its text.
    const double textHeight = a.height() - 10;
    if (c.tallAnswer) {
      EXPECT_EQ(a.y(), 0);
    } else {
      // A short answer is centred in the card height less 47 points; a tall one starts at the top.
      EXPECT_NEAR(a.y(), (h - 47 - textHeight) / 2, 0.01);
    }
    EXPECT_EQ(card->answerView()->contentSize().height, a.y() + textHeight + 10);
    navigation->popToRootViewController(false);
    runUntilIdle();
  }
}

// Distinct note HTML longer than a card parses on the main thread, its last line "THE END <tag>".
std::string longNote(const std::string& tag) {
  std::string html;
  // Adds numbered lines until the text is longer than kBackgroundBytes, so the note always goes
  // past that limit.
  for (int i = 0; html.size() <= RenderedNoteText::kBackgroundBytes; ++i) {
    html += "<div>光合作用是植物利用光能把二氧化碳和水合成有机物的过程 " + std::to_string(i) + "</div>";
  }
  // The tag on the final line lets a test find text that came from a particular note.
  return html + "<div>THE END " + tag + "</div>";
}

// Covers notes long enough to be parsed in the background: the card shows at once, and results for
// a card that is gone or for a replaced text are never shown.
TEST_F(ReviewScreenTest, ACardOpensAtOnceWithALongNoteParsedOffTheMainThreadAndNeverShowsAStaleText) {
  auto first = addMemo(NoteFields{.native_memo_id = "m1"});
  first->title = "短问题";
  first->content = longNote("m1");
  auto second = addMemo(NoteFields{.native_memo_id = "m2"});
  second->title = longNote("m2");
  second->content = "短答案";
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  // Renders the text whole, on the spot with the card's options, as the expected result to compare
  // with.
  auto whole = [](ChoosePersonView& card, const std::string& text) {
    return renderNoteHtml(ChoosePersonView::wrappedNoteHtml(text), card.renderOptions())->plainText();
  };
  // Searches every text view on screen, so a stale text is caught wherever it might appear.
  auto anyViewShows = [this](const std::string& part) {
    for (const auto& view : ui().findAllOfType<html::AttributedTextView>()) {
      if (view->displayedText().find(part) != std::string::npos) return true;
    }
    return false;
  };

  // The card is there before the run loop turns once: its set name and short question, the long
  // answer's panel empty.
  auto screen = ReviewVC::create();
  screen->setReviewType(kReviewSubjectToday);
  screen->setCourse_name("数学");
  screen->setNative_set_id("set-math");
  navigation->pushViewController(screen, false);
  std::shared_ptr<ChoosePersonView> card = screen->frontCardView();
  ASSERT_TRUE(card);
  ASSERT_EQ(card->memo()->native_memo_id.value_or(""), "m1");
  EXPECT_EQ(card->titleLabel()->text(), "代数");
  EXPECT_EQ(card->questionLabel()->displayedText(), "短问题");
  // The long answer has no text yet while its parse is pending, rather than a cut-down version.
  EXPECT_EQ(card->answerTV()->attributedString(), nullptr);
  ASSERT_TRUE(screen->backCardView());
  // The back card's question is pending too, since m2's title is the long one.
  EXPECT_EQ(screen->backCardView()->questionLabel()->attributedString(), nullptr);
  runUntilIdle();
  EXPECT_EQ(card->answerTV()->displayedText(), whole(*card, longNote("m1"))) << "nothing of the note is cut";
  // The answer is laid out again once its text arrives, taller than the card, and the scroll
  // height follows it.
  EXPECT_GT(card->answerTV()->frame().height(), card->bounds().height()) << "placed again when the text came";
  EXPECT_EQ(card->answerView()->contentSize().height, card->answerTV()->frame().maxY());
  navigation->popToRootViewController(false);
  runUntilIdle();

  // Swiped away before its text is parsed: the next card shows its own note, nothing of the first.
  screen = ReviewVC::create();
  screen->setReviewType(kReviewSubjectToday);
  screen->setCourse_name("数学");
  screen->setNative_set_id("set-math");
  navigation->pushViewController(screen, false);
  std::weak_ptr<ChoosePersonView> swiped = screen->frontCardView();
  // Swiped away at once, while m1's long answer is still being parsed.
  screen->frontCardView()->swk_swipe(SWKSwipeDirectionLeft);
  ui().advance(0.6);
  runUntilIdle();
  card = screen->frontCardView();
  ASSERT_TRUE(card);
  ASSERT_EQ(card->memo()->native_memo_id.value_or(""), "m2");
  EXPECT_EQ(card->questionLabel()->displayedText(), whole(*card, longNote("m2")));
  // The swiped card is either released or removed from the view tree.
  EXPECT_FALSE(swiped.lock() && swiped.lock()->superview());
  // The result of m1's parse must not reach the card that took its place.
  EXPECT_FALSE(anyViewShows("THE END m1"));

  // A text changed while a long one is parsed: the panel shows none until then, and then the latest.
  struct Case {
    const char* what;
    std::vector<std::string> titles;  // set one after another, each followed by reloadContent
  };
  const Case cases[] = {{"long, then short", {longNote("again"), "改过的问题"}},
                        {"short, then long", {"改过的问题", longNote("latest")}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& title : c.titles) {
      card->memo()->title = title;
      card->reloadContent();
      // Right after a long title is set, the label must be empty rather than show the previous
      // text.
      if (title.size() > RenderedNoteText::kBackgroundBytes) {
        EXPECT_EQ(card->questionLabel()->attributedString(), nullptr) << "not the text shown before";
      }
    }
    runUntilIdle();
    // Once the run loop has drained, only the last title set is shown, whatever order long and
    // short came in.
    EXPECT_EQ(card->questionLabel()->displayedText(), whole(*card, c.titles.back()));
  }
  // The replaced long title "again" is never shown, even after its parse completes.
  EXPECT_FALSE(anyViewShows("THE END again"));
}

// Replaces the editor opener with one that records the note and set it gets and presents a plain
// controller, so the test can act as the editor.
TEST_F(ReviewScreenTest, EditingOpensTheEditorOnTheFrontNoteAndTheCardShowsTheChangeAfterwards) {
  struct Opened {
    std::shared_ptr<Memo> memo;
    std::shared_ptr<MemoSet> set;
    std::shared_ptr<ui::ViewController> editor;
  };
  // Shared through a pointer so the lambda, stored by the screen's class, and the test see the
  // same list.
  auto opened = std::make_shared<std::vector<Opened>>();
  ReviewVC::setNoteEditorOpener([opened](ui::ViewController& opener, std::shared_ptr<Memo> memo,
                                         std::shared_ptr<MemoSet> set) {
    auto editor = std::make_shared<ui::ViewController>();
    opened->push_back({memo, set, editor});
    opener.present(editor, false);
  });
  addMathNotes(2);
  auto screen = open(kReviewSubjectToday);
  press(screen->settingBtn());
  ui().advance(0.3);
  ASSERT_TRUE(ui().tapText("编辑便签"));
  ui().advance(0.3);
  ASSERT_EQ(opened->size(), 1u);
  EXPECT_EQ(opened->front().memo, screen->run().currentMemo());
  ASSERT_TRUE(opened->front().set);
  EXPECT_EQ(opened->front().set->native_set_id.value_or(""), "set-math");
  EXPECT_TRUE(screen->topView()->isHidden());

  // The editor saves a new question and closes: the card shows it.
  auto& memo = *opened->front().memo;
  memo.title = "改过的问题";
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  // Dismissing is the only signal the screen gets; the card must show the new title after that.
  opened->front().editor->dismiss(false);
  runUntilIdle();
  EXPECT_TRUE(ui().isShowing("改过的问题"));
  EXPECT_FALSE(ui().isShowing("Q1"));
  EXPECT_EQ(frontNote(*screen), "m1");
  // Clears the opener so later tests use the default editor again.
  ReviewVC::setNoteEditorOpener({});
}

// The real note editor (its page in WebKitGTK, under the test run's X display) opened from the menu:
// what is saved there is on the card when the screen is back, and in the store waiting for upload.
TEST_F(ReviewScreenTest, ANoteChangedInTheNoteEditorIsOnTheCardAndInTheStore) {
  // Goes through the real editor page and window keyboard, so waits are bounded by time rather
  // than fixed advances.
  addMathNotes(2);
  auto screen = open(kReviewSubjectToday);
  press(screen->settingBtn());
  ui().advance(0.3);
  ASSERT_TRUE(ui().tapText("编辑便签"));
  auto editorNavigation = std::dynamic_pointer_cast<ui::NavigationController>(screen->presentedViewController());
  ASSERT_TRUE(editorNavigation);
  auto editor = std::dynamic_pointer_cast<AddMemoVC>(editorNavigation->topViewController());
  ASSERT_TRUE(editor);
  // Runs the main loop until the condition holds, for at most 30 seconds, and returns whether it
  // held.
  const auto waitFor = [](const std::function<bool()>& condition) {
    return foundation::RunLoop::main().runUntil(condition, std::chrono::seconds(30));
  };
  ASSERT_TRUE(waitFor([&] { return editor->didFinishLoadingEditor(); })) << "the editor page never got ready";
  EXPECT_EQ(editor->titleText(), "Q1") << "the front note fills the page";
  EXPECT_EQ(editor->bodyText(), "A1");

  // A new question, and words typed at the end of the answer through the window's keyboard.
  editor->setTitleText("改过的问题");
  editor->editorView()->contentField()->focus();
  // Typing goes to the first responder, so the test waits until that is the editor's web view.
  ASSERT_TRUE(waitFor([&] { return window().keyboard().firstResponderView() == editor->editorView()->webView(); }));
  ui().typeText("和补充");
  // The typed text reaches the page asynchronously; the body is polled until it shows up.
  ASSERT_TRUE(waitFor([&] { return editor->bodyText().find("和补充") != std::string::npos; })) << editor->bodyText();
  // The right bar button saves and closes the editor.
  ui().tap(*editor->rightBarButton());
  runUntilIdle();
  ASSERT_EQ(screen->presentedViewController(), nullptr) << "saving closes the editor";

  // The card shows the note as saved: the question at once, the answer once asked for.
  EXPECT_EQ(frontNote(*screen), "m1");
  EXPECT_TRUE(ui().isShowing("改过的问题"));
  EXPECT_FALSE(ui().isShowing("Q1"));
  press(screen->middleBtn());
  ui().advance(0.6);
  const std::string answerShown = screen->frontCardView()->answerTV()->displayedText();
  EXPECT_NE(answerShown.find("A1"), std::string::npos) << answerShown;
  EXPECT_NE(answerShown.find("和补充"), std::string::npos) << answerShown;

  // The store holds the change, marked as changed and not yet uploaded, with its review state kept.
  auto m1 = stored("m1");
  EXPECT_EQ(m1->title, "改过的问题");
  EXPECT_NE(m1->content.value_or("").find("和补充"), std::string::npos) << m1->content.value_or("");
  // An edit sets modify and leaves is_upload false, while the due day stays day(0), as filed.
  EXPECT_TRUE(m1->modify);
  EXPECT_FALSE(m1->is_upload);
  EXPECT_EQ(m1->native_set_id.value_or(""), "set-math");
  EXPECT_EQ(m1->due_time.value_or(""), day(0));

  // The changed note is answered like any other.
  dragFront(*screen, -200);
  EXPECT_EQ(stored("m1")->reviewed_times, 1);
  EXPECT_EQ(stored("m1")->title, "改过的问题");
  EXPECT_EQ(frontNote(*screen), "m2");
}

// A note in a set marked deleted still gets a card, with an empty title and no set attached.
TEST_F(ReviewScreenTest, ANoteOfADeletedSetShowsAnEmptySetNameAndTheRestOfItsCard) {
  // The flag is set after addSet, so it is saved explicitly before the note is filed.
  addSet("set-gone", "6", "旧知识集")->isdelete = true;
  ASSERT_TRUE(store::mainContext().saveIntoParent());
  addMemo(NoteFields{.native_set_id = "set-gone", .native_memo_id = "m1"});
  auto screen = open(kReviewSubjectToday);
  ASSERT_TRUE(screen->frontCardView());
  EXPECT_EQ(screen->frontCardView()->titleLabel()->text(), "");
  EXPECT_FALSE(screen->frontCardView()->memoSet());
  EXPECT_TRUE(ui().isShowing("Q1"));
  EXPECT_FALSE(ui().isShowing("旧知识集"));
}

// Random mode chosen in one run must not carry into a run started from a tile; the toggle is shown
// again and reset to off.
TEST_F(ReviewScreenTest, ARunStartedFromATileAfterARandomRunStartsInOrderMode) {
  addMathNotes(1);
  addMemo(NoteFields{.course_name = "物理"});
  auto screen = open(kReviewSubjectToday);
  press(screen->randomBtn());
  ASSERT_TRUE(screen->run().isRandom());
  dragFront(*screen, -200);
  ASSERT_TRUE(screen->resultView());
  ui().advance(1.0);
  // Only 物理 still has a due note, so the single tile found is that subject's.
  auto tile = ui().findOfType<CourseView>();
  ASSERT_TRUE(tile);
  ui().tap(*tile);
  EXPECT_EQ(screen->run().course_name(), "物理");
  EXPECT_FALSE(screen->run().isRandom());
  EXPECT_FALSE(screen->randomBtn()->isSelected());
  EXPECT_FALSE(screen->randomBtn()->isHidden());
}

}  // namespace
