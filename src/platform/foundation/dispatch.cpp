/*
 * Runs blocks off the main thread on one process-wide pool of detached workers. Each block sent
 * through async() or a serial queue is first wrapped by withPendingWork, so the main run loop
 * counts it until the wrapper is destroyed. A serial queue feeds the pool one drain task at a
 * time, and a group posts its held notifications to the main loop when its count returns to zero.
 */
#include "platform/foundation/dispatch.h"

#include <array>
#include <cassert>
#include <deque>
#include <thread>
#include <vector>

namespace foundation::dispatch {
namespace {

// A fixed pool of workers taking blocks by priority (High first), each queue first in, first out.
class Pool {
 public:
  static Pool& shared() {
    static Pool* pool = new Pool();  // never destroyed: blocks may still be queued at exit
    return *pool;
  }

  void submit(Priority priority, Task task) {
    {
      std::lock_guard lock(mutex_);
      queues_[static_cast<size_t>(priority)].push_back(std::move(task));
      ++outstanding_;
    }
    workAvailable_.notify_one();
  }

  void waitForAll() {
    std::unique_lock lock(mutex_);
    allDone_.wait(lock, [&] { return outstanding_ == 0; });
  }

 private:
  Pool() {
    // hardware_concurrency() may report 0, which min keeps and max raises to 4. So the pool has 4
    // to 8 workers: 16 cores give 8, and 2 cores give 4.
    unsigned n = std::max(4u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < n; ++i) std::thread([this] { work(); }).detach();
  }

  void work() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        workAvailable_.wait(lock, [&] { return nextQueue() != nullptr; });
        auto* queue = nextQueue();
        task = std::move(queue->front());
        queue->pop_front();
      }
      task();
      task = nullptr;  // captures die before the block counts as done
      {
        std::lock_guard lock(mutex_);
        --outstanding_;
      }
      allDone_.notify_all();
    }
  }

  // Scans in index order, so a queued High (index 0) block goes before any lower-priority block,
  // whatever the order of arrival.
  std::deque<Task>* nextQueue() {
    for (auto& q : queues_) {
      if (!q.empty()) return &q;
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable allDone_;
  std::array<std::deque<Task>, 4> queues_;
  int outstanding_ = 0;
};

// The PendingWork is taken at submission, so runUntilIdle() also waits for a block that is still
// queued. Clearing task lets the block's captures die while the loop is still held.
Task withPendingWork(Task task) {
  auto work = std::make_shared<PendingWork>(&RunLoop::main());
  return [task = std::move(task), work]() mutable {
    task();
    task = nullptr;
  };
}

}  // namespace

void async(Priority priority, Task task) { Pool::shared().submit(priority, withPendingWork(std::move(task))); }

void asyncMain(Task task) { RunLoop::main().post(std::move(task)); }

void waitForAllQueues() { Pool::shared().waitForAll(); }

struct SerialQueue::State : std::enable_shared_from_this<SerialQueue::State> {
  std::string label;
  std::mutex mutex;
  std::deque<Task> blocks;
  bool draining = false;

  // Only the call that finds draining false submits a drain task. For example, three async() calls
  // in a row submit one drain, which runs all three in order.
  void enqueue(Task task) {
    bool start = false;
    {
      std::lock_guard lock(mutex);
      blocks.push_back(withPendingWork(std::move(task)));
      start = !draining;
      draining = true;
    }
    if (start) {
      Pool::shared().submit(Priority::Default, [self = shared_from_this()] { self->drain(); });
    }
  }

  // draining is cleared under the same lock that finds blocks empty. A racing enqueue() either
  // lands before that check or sees false and starts a new drain.
  void drain() {
    for (;;) {
      Task task;
      {
        std::lock_guard lock(mutex);
        if (blocks.empty()) {
          draining = false;
          return;
        }
        task = std::move(blocks.front());
        blocks.pop_front();
      }
      task();
    }
  }
};

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>()) { state_->label = std::move(label); }

SerialQueue::~SerialQueue() = default;

void SerialQueue::async(Task task) { state_->enqueue(std::move(task)); }

// Called from a block of this queue, the new block would queue behind the running drain and the
// wait would never end.
void SerialQueue::sync(const Task& task) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  state_->enqueue([&] {
    task();
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
}

const std::string& SerialQueue::label() const { return state_->label; }

struct Group::State {
  std::mutex mutex;
  int entered = 0;
  std::vector<Task> notifications;
  std::condition_variable empty;
};

Group::Group() : state_(std::make_shared<State>()) {}

// enter() comes before submission, so the group is never seen empty before the block starts. The
// copied Group shares state_, and task dies before leave() posts notifications.
void Group::async(Priority priority, Task task) {
  enter();
  dispatch::async(priority, [group = *this, task = std::move(task)]() mutable {
    task();
    task = nullptr;
    group.leave();
  });
}

void Group::enter() {
  std::lock_guard lock(state_->mutex);
  ++state_->entered;
}

void Group::leave() {
  std::vector<Task> ready;
  {
    std::lock_guard lock(state_->mutex);
    assert(state_->entered > 0);
    if (--state_->entered == 0) ready.swap(state_->notifications);
  }
  state_->empty.notify_all();
  for (auto& task : ready) RunLoop::main().post(std::move(task));
}

void Group::notifyMain(Task task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->entered > 0) {
      state_->notifications.push_back(std::move(task));
      return;
    }
  }
  RunLoop::main().post(std::move(task));
}

void Group::wait() {
  std::unique_lock lock(state_->mutex);
  state_->empty.wait(lock, [&] { return state_->entered == 0; });
}

}  // namespace foundation::dispatch
