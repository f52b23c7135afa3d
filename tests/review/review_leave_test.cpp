// Leaving the review screen: the upload pass it starts carries the run's answers to the development
// service, which then holds the reviewed notes' new plan state and their review log.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account_fixture.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "plan/guide_manager.h"
#include "plan/time_uitls.h"
#include "platform/foundation/dispatch.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "review/review_vc.h"
#include "support/ui_driver.h"

namespace {

using graphics::Point;

// Sets up a window that is shown and driven by its own UiDriver, an account on the development
// service holding set-1 with notes n1 and n2, and local User, MemoSet and Memo records that mirror
// them. A run over set-1 therefore has both notes to answer.
class ReviewLeaveTest : public accounttest::AccountTest {
 protected:
  ReviewLeaveTest() : window_(ui::Window::create()), driver_(window_) {
    window_->makeKeyAndVisible();
    GuideManager::sharedInstance().setFinishGuide1_inReview(true);
    auto account = registerOnService("reviewer@example.com");
    userId_ = account["user_id"];
    const std::string session = account["session_id"];
    serviceSet(session, "set-1", "力学");
    for (const char* id : {"n1", "n2"}) serviceNote(session, id, "set-1", std::string("Q-") + id);

    auto& context = store::mainContext();
    auto user = context.create<User>();
    user->user_id = userId_;
    user->session_id = session;
    user->isLogin = true;
    auto set = context.create<MemoSet>();
    set->user_id = userId_;
    set->native_set_id = "set-1";
    set->set_name = "力学";
    set->course_id = "16";
    set->courese_name = "数学";
    set->isupload = true;
    // The notes as a first pull files them: the service's ids, due today, nothing pending.
    for (const auto& stored : server_.notes(userId_)) {
      auto note = context.create<Memo>();
      note->memo_id = stored.memoId;
      note->native_memo_id = stored.nativeMemoId;
      note->native_set_id = stored.nativeSetId;
      note->user_id = userId_;
      note->title = stored.title;
      note->content = stored.content;
      note->course_name = "数学";
      note->course_id = "16";
      note->reviewed_times = stored.reviewedTimes;
      note->reviewed_times_in_plan = stored.planReviewedTimes;
      note->forgotten_times = stored.forgottenTimes;
      note->plan_update_time = stored.planUpdateTime;
      // Due today, so a kReviewSetToday run over set-1 takes both notes.
      note->due_time = TimeUitls::getCurrentTime_yyyy_MM_dd();
      note->allow_review = "1";
      note->last_edit_time = stored.lastEditTime;
      note->is_upload = true;
    }
    EXPECT_TRUE(context.saveIntoParent());
    navigation_ = ui::NavigationController::create(std::make_shared<ui::ViewController>());
    window_->setRootViewController(navigation_);
  }

  ~ReviewLeaveTest() override {
    // Detaching the root first, then running until idle and waiting for every dispatch queue, lets
    // work started by leaving the screen finish before the fixture is torn down.
    window_->setRootViewController(nullptr);
    driver_.runUntilIdle();
    foundation::dispatch::waitForAllQueues();
  }

  std::shared_ptr<ReviewVC> open() {
    auto screen = ReviewVC::create();
    screen->setReviewType(kReviewSetToday);
    screen->setNative_set_id("set-1");
    navigation_->pushViewController(screen, false);
    driver_.runUntilIdle();
    return screen;
  }

  // Drags the front card sideways from its centre; the tests below use -200 for remembered and
  // +200 for forgotten. Advancing 0.6 lets the card's animation end, so the next card is in front.
  void dragFront(ReviewVC& screen, double dx) {
    const Point c = driver_.centerOf(*screen.frontCardView());
    driver_.drag(c, Point{c.x + dx, c.y});
    driver_.advance(0.6);
  }

  devserver::StoredNote onService(const std::string& nativeMemoId) {
    // The notes are fetched again on every call, so the result reflects the service's latest
    // state. A missing note records a failure and returns the first note so the test can go on;
    // at() throws if the service holds no notes.
    notes_ = server_.notes(userId_);
    for (const auto& note : notes_) {
      if (note.nativeMemoId == nativeMemoId) return note;
    }
    ADD_FAILURE() << "no note " << nativeMemoId << " on the service";
    return notes_.at(0);
  }

  std::shared_ptr<ui::Window> window_;
  testsupport::UiDriver driver_;
  std::shared_ptr<ui::NavigationController> navigation_;
  std::string userId_;
  std::vector<devserver::StoredNote> notes_;
};

TEST_F(ReviewLeaveTest, LeavingSendsTheRunsAnswersToTheService) {
  // Counted first, so the check below covers only the two log entries this run adds.
  const int logsBefore = server_.reviewLogCount(userId_);
  auto screen = open();
  ASSERT_EQ(screen->headLabel()->text(), "记住0/总计2");
  dragFront(*screen, -200);  // n1 remembered
  dragFront(*screen, 200);   // n2 forgotten
  EXPECT_EQ(server_.receivedCount("/memo/update_review"), 0) << "answers wait for the pass";

  // Advancing 0.5 covers the pop. runUntilIdle then lets the upload pass and its responses be
  // handled.
  driver_.tap(*screen->backBtn());
  driver_.advance(0.5);
  driver_.runUntilIdle();
  EXPECT_EQ(navigation_->topViewController(), navigation_->viewControllers().front()) << "the screen is gone";

  // One request of each kind carries the answers for both notes.
  EXPECT_EQ(server_.receivedCount("/memo/update_review"), 1);
  EXPECT_EQ(server_.receivedCount("/review/log_detail"), 1);
  EXPECT_EQ(server_.reviewLogCount(userId_), logsBefore + 2);
  // The service holds each note's plan state as the run left it, and the pass's confirmation cleared
  // the local flags: nothing is left to send.
  auto reader = store::newContext();
  // A fresh store context reads the flags as the pass saved them, not as the screen's context
  // holds them.
  for (const char* id : {"n1", "n2"}) {
    SCOPED_TRACE(id);
    auto local = reader->findFirst<Memo>("native_memo_id == %@", {std::string(id)});
    ASSERT_TRUE(local);
    const auto remote = onService(id);
    EXPECT_EQ(remote.reviewedTimes, local->reviewed_times);
    EXPECT_EQ(remote.planReviewedTimes, local->reviewed_times_in_plan);
    EXPECT_EQ(remote.forgottenTimes, local->forgotten_times);
    EXPECT_EQ(remote.dueTime, local->due_time.value_or(""));
    // Both notes start with no reviews on the service, so one answer each gives 1.
    EXPECT_EQ(remote.reviewedTimes, 1);
    EXPECT_TRUE(local->is_upload);
    EXPECT_FALSE(local->reviewmodify);
  }
  EXPECT_EQ(onService("n1").planReviewedTimes, 2) << "remembered: one step on";
  EXPECT_EQ(onService("n2").forgottenTimes, 3) << "forgotten once more";
}

TEST_F(ReviewLeaveTest, LeavingFromTheResultPanelRemovesItAndStillSendsTheAnswers) {
  auto screen = open();
  dragFront(*screen, -200);
  dragFront(*screen, -200);
  // Remembering both notes ends the run and shows the result panel. Advancing 1.0 lets the panel
  // settle before backAction is called directly.
  ASSERT_TRUE(screen->resultView());
  driver_.advance(1.0);
  screen->backAction();
  // backAction removes the panel at once, before the pop's animation runs.
  EXPECT_FALSE(screen->resultView());
  driver_.advance(0.5);
  driver_.runUntilIdle();
  EXPECT_EQ(server_.receivedCount("/memo/update_review"), 1);
  // Both notes were remembered, so both reach step 2.
  EXPECT_EQ(onService("n1").planReviewedTimes, 2);
  EXPECT_EQ(onService("n2").planReviewedTimes, 2);
}

}  // namespace
