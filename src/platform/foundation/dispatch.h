// Work off the main thread: global queues by priority on a small shared thread pool, serial queues,
// and groups. Every block holds PendingWork on the main run loop until it has run, so
// RunLoop::runUntilIdle() waits for it and for what it posts back.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/run_loop.h"

namespace foundation::dispatch {

enum class Priority { High = 0, Default = 1, Low = 2, Background = 3 };

// Runs `task` on the global queue of `priority`. Blocks of one priority may run side by side.
void async(Priority priority, Task task);
// Posts `task` to the main run loop.
void asyncMain(Task task);

// Blocks run one at a time, in the order submitted, on the shared pool.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(Task task);
  // Runs `task` on the queue and waits for it. REQUIRES: not called from a block of this queue.
  void sync(const Task& task);
  const std::string& label() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A set of blocks whose end is announced once: notify() runs after every entered block has left.
class Group {
 public:
  Group();
  void async(Priority priority, Task task);
  void enter();
  void leave();
  // Posts `task` to the main run loop once the group is empty (at once if it is empty now).
  void notifyMain(Task task);
  // Blocks the caller until the group is empty. Not for the main thread while blocks post to it.
  void wait();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Waits, in tests and at shutdown, until every global and serial queue is empty and no block runs.
void waitForAllQueues();

}  // namespace foundation::dispatch
