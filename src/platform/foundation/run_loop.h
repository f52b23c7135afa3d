// The main run loop: the queue of tasks and timers that belongs to the main thread.
//
// Screens, store reads and writes of the main context, and every request callback run here.
// Any thread may post; only the main thread runs tasks. Timers are measured on Clock::current():
// under a ManualClock they fire only when advance() moves time past them, in time order.
//
// Background work that will post back (dispatch blocks, requests in flight) holds a PendingWork
// token, so runUntilIdle() can wait until the whole process has settled.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
  // and no PendingWork is alive. Timers in the future do not keep it busy.
  void runUntilIdle();
  // REQUIRES: main thread. Runs like runUntilIdle but stops as soon as `condition` holds; gives up
  // after `wallTimeout` of real time. Returns whether the condition holds. With the system clock it
  // also waits for timers in real time.
  bool runUntil(const std::function<bool()>& condition,
                std::chrono::milliseconds wallTimeout = std::chrono::seconds(10));
  // REQUIRES: main thread and a ManualClock installed. Moves the clock forward by `d` in steps, firing
  // each due timer at its own time, in time order, and running the tasks it posts, then runs until idle.
  void advance(Duration d);
  // REQUIRES: main thread. The application's loop: runs until quit(), waiting in real time.
  void run();
  void quit();

  // Drops every queued task and timer (tests: a clean loop for the next case).
  void reset();
  int pendingWorkCount() const;

 private:
  friend class PendingWork;
  friend class Timer;
  struct TimerEntry {
    TimePoint fireAt;
    Duration interval;  // zero for one-shot
    Task task;
  };

  RunLoop() = default;
  TimerHandle addTimer(Duration delay, Duration interval, Task task);
  void cancelTimer(uint64_t id);
  bool timerValid(uint64_t id) const;
  void workStarted();
  void workFinished();
  // Runs every queued task once; fires timers due at `now`. Returns whether anything ran.
  bool runOnce();
  bool fireOneDueTimer(TimePoint now);
  std::optional<TimePoint> nextTimerTime() const;
  void waitForActivity(std::chrono::steady_clock::time_point deadline);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::map<uint64_t, TimerEntry> timers_;
  uint64_t nextTimerId_ = 1;
  uint64_t timersAdded_ = 0;  // wakes a waiting loop for a timer added from another thread
  int pendingWork_ = 0;
  bool quit_ = false;
};

}  // namespace foundation
