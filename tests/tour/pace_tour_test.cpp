// A person's pace in the real window: round after round a note written in a set made on the way, each
// step taken as soon as the screen shows what it needs, on the wall clock, so that the window draws the
// editor's page, animations run and timers fire while the person's pointer and keys arrive. The process
// must keep running and store every note.
//
// VARNELO_TOUR_ROUNDS sets the number of rounds (three by default; twenty is the goal a person would set).
#include "tour.h"

#include <cstdlib>

#include "model/memo.h"
#include "model/memo_set.h"

namespace {

using namespace std::chrono_literals;
using tourtest::Tour;

int rounds() {
  const char* set = std::getenv("VARNELO_TOUR_ROUNDS");
  const int asked = set ? std::atoi(set) : 0;
  return asked > 0 ? asked : 3;
}

class PaceTour : public Tour {
 protected:
  void TearDown() override {
    if (manualClock_) foundation::Clock::install(manualClock_);
    Tour::TearDown();
  }

  // From here on time passes as on a wall: animations and timers run while the window draws and input
  // arrives, as they do for a person.
  void useWallClock() {
    manualClock_ = foundation::Clock::currentShared();
    foundation::Clock::install(std::make_shared<foundation::SystemClock>());
  }

  // One round from the home screen, back to it: "+", the question and the answer typed, the set pop-up,
  // "创建知识集", the set's title typed, a subject chosen, the set saved and, with no pause, the note saved.
  void noteInANewSet(const std::string& question, const std::string& answer, const std::string& setTitle,
                     int subject) {
    auto home = top<MainPageVC>();
    ASSERT_TRUE(home) << "not on the home screen";
    // A result overlay (the registration's) takes every touch until it goes: a person waits for it.
    ASSERT_TRUE(waitFor([] { return !ui::ProgressOverlay::current(); })) << "an overlay stays over the home screen";
    click(*home->rippleBtn());
    std::shared_ptr<AddMemoVC> editor;
    ASSERT_TRUE(waitFor([&] {
      editor = top<AddMemoVC>();
      return editor && editor->didFinishLoadingEditor();
    })) << "the note editor's page never got ready";
    auto page = editor->editorView()->webView();
    ASSERT_NO_FATAL_FAILURE(clickPageField(*page, "rtq_field_title"));
    ASSERT_TRUE(waitFor([&] { return window().keyboard().firstResponderView() == page; }))
        << "a click on the question did not give the page the keyboard";
    type(question);
    ASSERT_NO_FATAL_FAILURE(clickPageField(*page, "rtq_field_content"));
    type(answer);

    click(*editor->editorView()->headLabel());
    ASSERT_TRUE(waitFor([&] { return ui_->isShowing("创建知识集"); })) << "the set pop-up did not open";
    clickText("创建知识集");
    std::shared_ptr<CreatSetVC> setEditor;
    ASSERT_TRUE(waitFor([&] { return (setEditor = top<CreatSetVC>()) != nullptr; }))
        << "the set editor did not open";
    click(*setEditor->textField());
    type(setTitle);
    click(*setEditor->subjectButton(subject));
    click(*setEditor->rightButton());
    ASSERT_TRUE(waitFor([&] { return top<AddMemoVC>() == editor; }))
        << "the set editor did not return to the note editor";
    click(*editor->rightBarButton());
    ASSERT_TRUE(waitFor([&] { return top<MainPageVC>() != nullptr; })) << "saving did not close the editor";
  }

  std::shared_ptr<foundation::Clock> manualClock_;
};

TEST_F(PaceTour, NotesWrittenInNewSetsAtAPersonsPaceAreAllStoredAndTheWindowLives) {
  ASSERT_NO_FATAL_FAILURE(passIntroPages());
  ASSERT_NO_FATAL_FAILURE(registerAccount("pace@example.com", "pace2026"));
  useWallClock();
  const int count = rounds();
  for (int round = 1; round <= count; ++round) {
    const std::string n = std::to_string(round);
    ASSERT_NO_FATAL_FAILURE(noteInANewSet("question " + n, "answer " + n, "set " + n, round % 10)) << "round " << n;
  }
  store::Context& store = store::mainContext();
  EXPECT_EQ(store.count<Memo>(), count);
  for (int round = 1; round <= count; ++round) {
    const std::string n = std::to_string(round);
    auto note = store.findFirst<Memo>("title == %@", {"question " + n});
    ASSERT_TRUE(note) << "note " << n << " was not stored";
    EXPECT_NE(note->content.value_or("").find("answer " + n), std::string::npos) << note->content.value_or("");
    auto set = store.findFirst<MemoSet>("set_name == %@", {"set " + n});
    ASSERT_TRUE(set) << "set " << n << " was not stored";
    EXPECT_EQ(note->native_set_id, set->native_set_id) << "note " << n;
  }
}

}  // namespace
