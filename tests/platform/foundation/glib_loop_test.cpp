// The main run loop inside the GLib main context: GTK's sources run under our loop, and our tasks
// and timers run under GLib's loop (which gtk_main and g_application_run are).
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/main_thread.h"
#include "platform/foundation/nested_wait.h"
#include "platform/foundation/run_loop.h"
#include "support/environment_fixture.h"

namespace {

using namespace std::chrono_literals;
using foundation::RunLoop;

class GLibLoopTest : public testsupport::AppTest {};

// Calls `f` once from a GLib source of the default main context.
void addGLibCallback(guint (*add)(std::function<void()>*), std::function<void()> f) {
  add(new std::function<void()>(std::move(f)));
}

gboolean callOnce(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroyCallback(gpointer data) { delete static_cast<std::function<void()>*>(data); }

guint addIdle(std::function<void()>* f) {
  return g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, callOnce, f, destroyCallback);
}

guint addTimeout(std::function<void()>* f) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, 5, callOnce, f, destroyCallback);
}

TEST_F(GLibLoopTest, GLibSourcesRunWhileOurLoopRuns) {
  struct Case {
    const char* name;
    guint (*add)(std::function<void()>*);
    bool useRunUntil;
  };
  const Case cases[] = {
      {"idle under runUntilIdle", addIdle, false},
      {"idle under runUntil", addIdle, true},
      {"real-time timeout under runUntil", addTimeout, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ran = false;
    addGLibCallback(c.add, [&] { ran = true; });
    if (c.useRunUntil) {
      EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran; }, 5s));
    } else {
      runUntilIdle();
      EXPECT_TRUE(ran);
    }
  }
}

TEST_F(GLibLoopTest, TaskWaitingInANestedLoopSeesGLibWorkAndItsOwnPosts) {
  // A synchronous script evaluation waits like this: inside one of our tasks, for a GLib callback.
  bool glibRan = false;
  bool postedRan = false;
  bool waited = false;
  RunLoop::main().post([&] {
    addGLibCallback(addIdle, [&] {
      glibRan = true;
      RunLoop::main().post([&] { postedRan = true; });
    });
    waited = RunLoop::main().runUntil([&] { return postedRan; }, 5s);
  });
  runUntilIdle();
  EXPECT_TRUE(waited);
  EXPECT_TRUE(glibRan);
}

// Runs GLib's own loop on the default context until `quit` is called, at most `bound` of real time.
// Returns whether it was quit (false: it timed out).
bool runGLibLoop(const std::function<void(std::function<void()> quit)>& start, std::chrono::milliseconds bound) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool quitInTime = false;
  auto quit = [&] {
    quitInTime = true;
    g_main_loop_quit(loop);
  };
  start(quit);
  guint guard = g_timeout_add(static_cast<guint>(bound.count()), [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  if (quitInTime) g_source_remove(guard);  // else the guard fired and removed itself
  g_main_loop_unref(loop);
  return quitInTime;
}

TEST_F(GLibLoopTest, OurTasksAndTimersRunWhileGLibsLoopRuns) {
  std::thread worker;
  const std::vector<std::pair<const char*, std::function<void(std::function<void()>)>>> cases = {
      {"task", [](auto quit) { RunLoop::main().post(quit); }},
      {"due timer", [](auto quit) { RunLoop::main().postAfter(0s, quit); }},
      // Posted while GLib's loop sleeps in poll: the post must wake it.
      {"task from another thread",
       [&](auto quit) {
         RunLoop::main().post([&, quit] { worker = std::thread([quit] { RunLoop::main().post(quit); }); });
       }},
      // A GTK callback that drains our loop (as a signal handler that saves would).
      {"our loop run from a GLib callback", [](auto quit) {
         addGLibCallback(addIdle, [quit] {
           bool ran = false;
           RunLoop::main().post([&] { ran = true; });
           RunLoop::main().runUntilIdle();
           if (ran) quit();
         });
       }},
  };
  for (const auto& [name, start] : cases) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(runGLibLoop(start, 5000ms));
    if (worker.joinable()) worker.join();
  }
}

}  // namespace

// A nested wait iterates the GLib context for an answer of another process while its caller holds
// references into the tree: GLib's sources run (they bring the answer), ours wait for its end.
TEST_F(GLibLoopTest, TasksAndTimersWaitUntilTheNestedWaitEndsWhileGLibSourcesRun) {
  std::vector<std::string> ran;
  RunLoop::main().post([&] { ran.push_back("task"); });
  auto timer = RunLoop::main().postAfter(0s, [&] { ran.push_back("timer"); });
  bool answered = false;
  addGLibCallback(addIdle, [&] { answered = true; });
  {
    const foundation::NestedWait wait;
    EXPECT_TRUE(foundation::NestedWait::isOpen());
    while (!answered) g_main_context_iteration(nullptr, TRUE);
    for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(ran.empty()) << ran.front() << " ran inside the wait";
    RunLoop::main().post([&] { ran.push_back("posted inside"); });
  }
  EXPECT_FALSE(foundation::NestedWait::isOpen());
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"task", "posted inside", "timer"}));
}

using GLibLoopDeathTest = GLibLoopTest;

TEST_F(GLibLoopDeathTest, ANestedWaitOpenedWhileTheTreeIsDrawnAbortsNamingTheCaller) {
  if (!foundation::kCheckedBuild) GTEST_SKIP() << "the check is compiled out of this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        const foundation::TreeWalk walk("drawing the view tree");
        const foundation::NestedWait wait;
      },
      "a nested wait of the main loop opened while drawing the view tree at .*glib_loop_test.cpp");
}
