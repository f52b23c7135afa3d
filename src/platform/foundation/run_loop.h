// The main run loop: the queue of tasks and timers that belongs to the main thread.
//
// Screens, store reads and writes of the main context, and every request callback run here.
// Any thread may post; only the main thread runs tasks. Timers are measured on Clock::current():
// under a ManualClock they fire only when advance() moves time past them, in time order.
//
// Background work that will post back (dispatch blocks, requests in flight) holds a PendingWork
// token, so runUntilIdle() can wait until the whole process has settled.
//
// The loop lives inside the GLib main context of the main thread: its queue and timers are one GSource
// on the default main context. So GTK and WebKitGTK work (their timeouts, idles, I/O) runs while this
// loop runs, and this loop's tasks and timers run while GTK's loop (gtk_main, g_application_run) runs.
// The GLib header stays out of this file.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/clock.h"

namespace foundation {

using Task = std::function<void()>;

class RunLoop;

// Keeps the run loop from being idle while alive. Movable, not copyable.
class PendingWork {
 public:
  PendingWork() = default;
  explicit PendingWork(RunLoop* loop);
  PendingWork(PendingWork&& other) noexcept;
  PendingWork& operator=(PendingWork&& other) noexcept;
  PendingWork(const PendingWork&) = delete;
  PendingWork& operator=(const PendingWork&) = delete;
  ~PendingWork();

 private:
  RunLoop* loop_ = nullptr;
};

// A scheduled timer. Cancelling is idempotent; a timer whose handle is dropped keeps running.
class Timer {
 public:
  void cancel();
  bool isValid() const;

 private:
  friend class RunLoop;
  RunLoop* loop_ = nullptr;
  uint64_t id_ = 0;
};
using TimerHandle = std::shared_ptr<Timer>;

class RunLoop {
 public:
  // The main loop. The thread that first calls main() becomes the main thread.
  static RunLoop& main();
  static bool isMainThread();

  // Thread-safe. The task runs on the main thread in posting order.
  void post(Task task);
  // Thread-safe. The task runs once `delay` has passed on the clock.
  TimerHandle postAfter(Duration delay, Task task);
  // Thread-safe. Fires every `interval` until cancelled.
  TimerHandle scheduleRepeating(Duration interval, Task task);

  // REQUIRES: main thread. Runs queued tasks and due timers until nothing is queued, nothing is due,
  // and no PendingWork is alive. Timers in the future do not keep it busy. GLib sources that are ready
  // meanwhile (GTK's idles and due timeouts) run too; they do not keep it busy.
  void runUntilIdle();
  // REQUIRES: main thread. Runs like runUntilIdle but stops as soon as `condition` holds; gives up
  // after `wallTimeout` of real time. Returns whether the condition holds. With the system clock it
  // also waits for timers in real time.
  bool runUntil(const std::function<bool()>& condition,
                std::chrono::milliseconds wallTimeout = std::chrono::seconds(10));
  // REQUIRES: main thread and a ManualClock installed. Moves the clock forward by `d` in steps, firing
  // each due timer at its own time, in time order, and running the tasks it posts, then runs until idle.
  void advance(Duration d);
  // REQUIRES: main thread. The application's loop: runs until quit(), waiting in real time. An
  // application may run GTK's loop instead; this loop's tasks run there just the same.
  void run();
  void quit();

  // REQUIRES: main thread. Calls `observer` on the main thread after every turn that ran tasks or
  // timers, while the returned token lives. Everything that changes what is on screen runs in such a
  // turn (or in an input handler), so a window redraws after them and only after them.
  [[nodiscard]] std::shared_ptr<void> observeTurns(std::function<void()> observer);

  // Drops every queued task and timer (tests: a clean loop for the next case). The GLib source stays.
  void reset();
  int pendingWorkCount() const;

 private:
  friend class PendingWork;
  friend class Timer;
  struct Source;  // the GSource that carries this loop into the GLib main context
  struct TimerEntry {
    TimePoint fireAt;
    Duration interval;  // zero for one-shot
    Task task;
  };

  RunLoop();
  TimerHandle addTimer(Duration delay, Duration interval, Task task);
  void cancelTimer(uint64_t id);
  bool timerValid(uint64_t id) const;
  void workStarted();
  void workFinished();
  // Runs every queued task once; fires the earliest timer due at the clock's now. Returns whether
  // anything ran. The GSource's dispatch.
  bool runOnce();
  bool fireOneDueTimer(TimePoint now);
  std::optional<TimePoint> nextTimerTime() const;
  // Whether a task is queued or a timer is due; with `timeoutMs`, also how long GLib may wait for
  // this loop (-1: until woken). The GSource's prepare and check.
  bool readyToRun(int* timeoutMs) const;
  // One iteration of the GLib main context. `waitUntil` bounds a blocking wait. Returns whether
  // this loop's own work ran (GTK's sources that ran do not count).
  bool iterate(bool mayBlock, std::optional<std::chrono::steady_clock::time_point> waitUntil);
  bool settled() const;
  void turnRan();
  // Ends a wait of the GLib main context at once (any thread).
  void wake();

  Source* source_ = nullptr;
  // Main-thread state: how many dispatches ran work, and the bound of the current blocking wait.
  uint64_t runs_ = 0;
  std::optional<std::chrono::steady_clock::time_point> waitUntil_;
  std::vector<std::weak_ptr<std::function<void()>>> turnObservers_;

  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  std::map<uint64_t, TimerEntry> timers_;
  uint64_t nextTimerId_ = 1;
  int pendingWork_ = 0;
  bool quit_ = false;
};

}  // namespace foundation
