/*
 * Drives the set editor through the UI fixture, either pushed onto the recording parent's
 * navigation controller or presented in a navigation controller of its own. Tests type a title,
 * tap subject buttons and Save (the right button) or close (the left button). They then check the
 * stored MemoSet and its notes, the delegate messages the parent records, and the pending-upload
 * count. Calling pass() runs a sync against the test server, whose received requests are
 * inspected. The parent and navigation are created once per test, so repeated push() or present()
 * calls share them.
 */
#include "sets/creat_set_vc.h"

#include <gtest/gtest.h>

#include "model/memo.h"
#include "plan/time_uitls.h"
#include "platform/foundation/text.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/toast.h"
#include "sets_ui_fixture.h"

namespace {

class CreatSetTest : public setstest::SetsUiTest {
 protected:
  // Pushes a set editor (a new set, or a change of `revise`) onto the parent's navigation controller.
  std::shared_ptr<CreatSetVC> push(std::shared_ptr<MemoSet> revise = nullptr) {
    // Only the first push in a test creates the parent; later calls reuse it and its recorded
    // messages.
    if (!navigation) parent = showRecordingParent();
    auto editor = CreatSetVC::create();
    // The revise flag must be read before `revise` is moved away on the next line.
    editor->setIsRevise(revise != nullptr);
    editor->setReviseMemoSet(std::move(revise));
    editor->setDelegate(parent);
    navigation->pushViewController(editor, false);
    // Lets the push finish and the editor load before the test looks at its views.
    runUntilIdle();
    return editor;
  }
  // Presents a set editor in a navigation controller of its own, as the set detail screen does.
  std::shared_ptr<CreatSetVC> present(std::shared_ptr<MemoSet> revise) {
    if (!navigation) parent = showRecordingParent();
    auto editor = CreatSetVC::create();
    editor->setIsRevise(true);
    editor->setReviseMemoSet(std::move(revise));
    editor->setIsPresentVC(true);
    // A presented editor is expected to dismiss itself on save or close, as the subject-change and
    // close tests check.
    parent->present(ui::NavigationController::create(editor), false);
    runUntilIdle();
    return editor;
  }

  void typeTitle(const std::string& text) {
    // A fatal assertion here returns only from this helper; the calling test still goes on.
    ASSERT_TRUE(ui().tapTextField("知识集标题"));
    ui().typeText(text);
  }

  void save(CreatSetVC& editor) { ui().tap(*editor.rightButton()); }

  int64_t setCount() { return store::mainContext().count<MemoSet>(); }
  std::string toast() {
    auto shown = ui::Toast::current();
    // Returns "" when no toast is showing, so comparing against "" checks that none is on screen.
    return shown ? shown->text() : "";
  }

  std::shared_ptr<setstest::ParentScreen> parent;
};

TEST_F(CreatSetTest, TheLineUnderTheTitleIsThePlatformsLightGrey) {
  push();
  const auto lines = ui().findAll([](const ui::View& v) { return v.frame().height() == 0.5; });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->backgroundColor(), graphics::Color::lightGray());
}

// --- Refusals ------------------------------------------------------------------------------------

struct Refusal {
  const char* name;
  std::string title;
  // Matches the editor's currentIndex of -1 when nothing is selected, so the final check compares
  // them directly.
  int subject;  // −1: none chosen
  const char* toast;
};

class CreatSetRefusalTest : public CreatSetTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CreatSetRefusalTest, IsShownAndLeavesEverythingAsItWas) {
  const Refusal& c = GetParam();
  auto editor = push();
  if (!c.title.empty()) typeTitle(c.title);
  if (c.subject >= 0) ui().tap(*editor->subjectButton(c.subject));
  save(*editor);
  EXPECT_EQ(toast(), c.toast);
  // After 1.31 seconds of simulated time the toast must be gone.
  ui().advance(1.31);
  EXPECT_EQ(toast(), "") << "shown for one second, then faded out";
  EXPECT_EQ(setCount(), 0);
  // A saved new set raises this to 1 (see the new-set test); a refusal must leave it at 0.
  EXPECT_EQ(needUploadPosts, 0);
  EXPECT_TRUE(parent->messages.empty());
  EXPECT_EQ(navigation->topViewController(), editor) << "the editor stays open";
  EXPECT_EQ(editor->textField()->text(), c.title);
  EXPECT_EQ(editor->currentIndex(), c.subject);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreatSetRefusalTest,
                         ::testing::Values(Refusal{"NoTitle", "", 3, "知识集标题不能为空！"},
                                           Refusal{"SpacesAndTabsOnly", " \t  \t", 3, "知识集标题不能为空！"},
                                           Refusal{"NoSubject", "古诗词", -1, "请选择学科！"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The title's length --------------------------------------------------------------------------

TEST_F(CreatSetTest, TheTitleKeepsItsFirstTwentyUnitsAndNeverHalfACharacter) {
  struct Case {
    std::string typed;
    std::string kept;
  };
  const std::string twenty(20, 'a');
  // The limit counts UTF-16 units, and each CJK character here is one unit. With 19 'a' plus an
  // emoji (2 units) the total would be 21, so the emoji is dropped whole. With 18 'a', the emoji
  // brings the total to exactly 20, so only the trailing "b" is dropped.
  const std::vector<Case> cases = {
      {twenty + "bcdef", twenty},
      {twenty, twenty},
      {"一二三四五六七八九十一二三四五六七八九十多出来的", "一二三四五六七八九十一二三四五六七八九十"},
      // The emoji's two UTF-16 units would end at unit 21: it goes whole, the text stays valid UTF-8.
      {std::string(19, 'a') + "😀", std::string(19, 'a')},
      {std::string(18, 'a') + "😀" + "b", std::string(18, 'a') + "😀"},
  };
  auto editor = push();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Cleared before each case because typing adds to the existing text.
    editor->textField()->setText("");
    typeTitle(c.typed);
    EXPECT_EQ(editor->textField()->text(), c.kept);
    EXPECT_LE(foundation::utf16Length(editor->textField()->text()), 20u);
  }

  editor->textField()->setText("");
  // 19 + 2 + 2 = 23 units are pasted; both emoji are dropped and 19 units remain.
  ui::Pasteboard::general().setString(std::string(19, 'p') + "😀😀");
  ui().keyboard().paste();
  EXPECT_EQ(editor->textField()->text(), std::string(19, 'p')) << "a paste is cut the same way";
}

// --- A new set -----------------------------------------------------------------------------------

TEST_F(CreatSetTest, ANewSetIsStoredPendingAndTheNextPassCreatesIt) {
  auto editor = push();
  EXPECT_EQ(editor->title(), "添加知识集");
  EXPECT_EQ(editor->currentIndex(), -1);
  typeTitle("  英语单词\t");
  ui().tap(*editor->subjectButton(2));
  EXPECT_TRUE(editor->subjectButton(2)->isSelected());
  save(*editor);

  auto sets = store::mainContext().findAll<MemoSet>();
  ASSERT_EQ(sets.size(), 1u);
  const MemoSet& set = *sets[0];
  // Read after saving; the id and time checks assume the save fell within the same second.
  const std::string now = TimeUitls::miao();
  EXPECT_EQ(set.set_name, "英语单词") << "spaces and tabs trimmed";
  EXPECT_EQ(set.course_id, "17");
  EXPECT_EQ(set.courese_name, "英语");
  EXPECT_EQ(set.native_set_id, now);
  EXPECT_EQ(set.create_time, now);
  // The edit time is stored as an integer, while the id and creation time are strings.
  EXPECT_EQ(set.last_edit_time, std::stoll(now));
  EXPECT_EQ(set.user_id, account_.user_id);
  EXPECT_FALSE(set.isupload);
  EXPECT_FALSE(set.modify);
  EXPECT_FALSE(set.isdelete);
  EXPECT_EQ(needUploadPosts, 1);
  // The first message carries the stored set object and the second its name and course id.
  ASSERT_EQ(parent->messages.size(), 2u);
  EXPECT_EQ(parent->messages[0].set, sets[0]);
  EXPECT_EQ(parent->messages[1].setName, "英语单词");
  EXPECT_EQ(parent->messages[1].course_id, "17");
  settle();
  EXPECT_EQ(navigation->topViewController(), parent);

  pass();
  ASSERT_EQ(server_.receivedCount("/memo_set/create"), 1);
  const auto sent = server_.received("/memo_set/create")[0];
  EXPECT_EQ(sent.at("set_name"), "英语单词");
  EXPECT_EQ(sent.at("course_id"), "17");
  EXPECT_EQ(sent.at("native_set_id"), now);
  // `set` refers to the same object as sets[0], so it shows the flag the sync set.
  EXPECT_TRUE(set.isupload);
}

TEST_F(CreatSetTest, TwoSetsMadeInOneSecondKeepDistinctIds) {
  const int64_t now = std::stoll(TimeUitls::miao());
  for (const char* title : {"第一", "第二"}) {
    auto editor = push();
    typeTitle(title);
    ui().tap(*editor->subjectButton(0));
    save(*editor);
    // Lets the pop transition finish before the next editor is pushed.
    ui().advance(ui::kTransitionDuration);
  }
  // Guards the premise: if the clock ticked, the id checks below would be meaningless.
  ASSERT_EQ(std::stoll(TimeUitls::miao()), now) << "both within one second";
  auto sets = store::mainContext().findAll<MemoSet>();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]->native_set_id, std::to_string(now));
  // A second id in the same second moves one past the first instead of colliding.
  EXPECT_EQ(sets[1]->native_set_id, std::to_string(now + 1));
  EXPECT_EQ(sets[1]->create_time, std::to_string(now)) << "the creation time stays the real one";
  pass();
  EXPECT_EQ(server_.setCount(account_.user_id), 2);
}

// --- Changing a set ------------------------------------------------------------------------------

TEST_F(CreatSetTest, AChangedSetPreselectsItsSubjectFromAnyGroup) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"5", 0}, {"15", 0}, {"395", 0}, {"16", 1}, {"398", 3}, {"404", 9}, {"999", -1}, {"", -1}};
  for (const auto& [course_id, index] : cases) {
    SCOPED_TRACE(course_id);
    auto set = storedSet("s" + course_id, "集", course_id, "");
    auto editor = push(set);
    EXPECT_EQ(editor->title(), "修改知识集");
    EXPECT_EQ(editor->currentIndex(), index);
    for (int i = 0; i < CreatSetVC::kSubjectCount; ++i) EXPECT_EQ(editor->subjectButton(i)->isSelected(), i == index);
    // Pops each editor so the next case pushes onto the parent again.
    navigation->popViewController(false);
    runUntilIdle();
  }
}

TEST_F(CreatSetTest, ATitleChangeAloneSavesWithThePreselectedSubjectInTheSavedGroup) {
  for (const char* course_id : {"5", "395"}) {
    SCOPED_TRACE(course_id);
    auto set = storedSet(std::string("set-") + course_id, "古诗", course_id, "语文");
    auto editor = push(set);
    EXPECT_EQ(editor->textField()->text(), "古诗");
    // Typing appends to the preset "古诗", giving "古诗词".
    typeTitle("词");
    save(*editor);
    settle();
    EXPECT_EQ(set->set_name, "古诗词");
    // Both "5" and "395" are saved as "15", the id of the preselected button.
    EXPECT_EQ(set->course_id, "15");
    EXPECT_EQ(set->courese_name, "语文");
    EXPECT_EQ(set->create_time, "1700000000") << "kept";
    EXPECT_EQ(set->native_set_id, std::string("set-") + course_id) << "kept";
    EXPECT_TRUE(set->modify);
    EXPECT_FALSE(set->isupload);
    EXPECT_EQ(navigation->topViewController(), parent);
  }
  // Both edits changed existing sets, and no set was added.
  EXPECT_EQ(setCount(), 2);
}

TEST_F(CreatSetTest, ASubjectChangeMovesTheSetsLiveNotesAndThePassSendsThem) {
  auto set = newSet("200", "力学");  // 数学, "16"
  newSet("300", "别的集");
  newNote("n1", "200", "q1");
  newNote("n2", "200", "q2");
  newNote("n3", "200", "q3");
  newNote("n4", "300", "q4");
  pass();
  // Deleted after the first sync, so n3 is a local deletion that the subject change must skip.
  deleteNote(*note("n3"));
  ASSERT_TRUE(set->isupload);
  // A baseline, so the later check counts only the modifications this change causes.
  const int modifiesBefore = server_.receivedCount("/memo/modify_memo");

  auto editor = present(set);
  EXPECT_EQ(editor->currentIndex(), 1);
  ui().tap(*editor->subjectButton(3));
  save(*editor);
  settle();
  EXPECT_EQ(parent->presentedViewController(), nullptr) << "a presented editor dismisses itself";

  EXPECT_EQ(set->course_id, "18");
  EXPECT_EQ(set->courese_name, "物理");
  for (const char* id : {"n1", "n2"}) {
    SCOPED_TRACE(id);
    auto memo = note(id);
    EXPECT_EQ(memo->course_id, "18");
    EXPECT_EQ(memo->course_name, "物理");
    EXPECT_TRUE(memo->modify);
    EXPECT_FALSE(memo->is_upload);
    EXPECT_EQ(memo->reviewed_times_in_plan, 0) << "the review record is not touched";
  }
  EXPECT_EQ(note("n3")->course_name, "数学") << "a deleted note stays as it was";
  EXPECT_EQ(note("n4")->course_name, "数学") << "another set's note stays";
  EXPECT_TRUE(note("n4")->is_upload);
  // Exactly n1 and n2 carry the new subject among live notes.
  EXPECT_EQ(store::mainContext().count<Memo>("course_name == %@ AND isdelete == %@", {"物理", false}), 2);

  pass();
  ASSERT_EQ(server_.receivedCount("/memo_set/modify"), 1);
  EXPECT_EQ(server_.received("/memo_set/modify")[0].at("course_id"), "18");
  // Two more: one for each moved live note, and none for n3 or n4.
  EXPECT_EQ(server_.receivedCount("/memo/modify_memo"), modifiesBefore + 2);
  for (const char* id : {"n1", "n2"}) {
    EXPECT_TRUE(note(id)->is_upload) << id;
    EXPECT_FALSE(note(id)->modify) << id;
  }
  EXPECT_TRUE(set->isupload);
}

TEST_F(CreatSetTest, ATitleChangeSendsNoNote) {
  auto set = newSet("200", "力学");
  newNote("n1", "200", "q1");
  pass();
  auto editor = push(set);
  typeTitle("二");
  save(*editor);
  settle();
  EXPECT_TRUE(note("n1")->is_upload);
  pass();
  EXPECT_EQ(server_.receivedCount("/memo_set/modify"), 1);
  // Renaming a set leaves its notes uploaded, so the sync sends only the set.
  EXPECT_EQ(server_.receivedCount("/memo/modify_memo"), 0);
}

TEST_F(CreatSetTest, ClosingWithoutSavingWritesNothing) {
  auto set = storedSet("100", "古诗", "5", "语文");
  auto pushed = push(set);
  typeTitle("改过");
  ui().tap(*pushed->subjectButton(4));
  ui().tap(*pushed->leftButton());
  settle();
  EXPECT_EQ(navigation->topViewController(), parent);

  auto presented = present(set);
  ui().tap(*presented->leftButton());
  settle();
  EXPECT_EQ(parent->presentedViewController(), nullptr);

  EXPECT_EQ(set->set_name, "古诗");
  EXPECT_EQ(set->course_id, "5");
  EXPECT_FALSE(set->modify);
  // Closing must leave no unsaved edits in the store context, not just unchanged fields.
  EXPECT_FALSE(store::mainContext().hasChanges());
  EXPECT_EQ(needUploadPosts, 0);
  EXPECT_TRUE(parent->messages.empty());
}

TEST_F(CreatSetTest, AnEditorWithoutAReceiverStillSavesAndCloses) {
  parent = showRecordingParent();
  // No delegate and no revise flag: a new set whose save still closes the editor.
  auto editor = CreatSetVC::create();
  navigation->pushViewController(editor, false);
  runUntilIdle();
  typeTitle("无人接收");
  ui().tap(*editor->subjectButton(9));
  save(*editor);
  settle();
  EXPECT_EQ(navigation->topViewController(), parent);
  EXPECT_EQ(setCount(), 1);
  EXPECT_TRUE(parent->messages.empty());
}

}  // namespace
