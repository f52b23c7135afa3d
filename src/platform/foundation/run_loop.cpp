#include "platform/foundation/run_loop.h"

#include <cassert>
#include <utility>

namespace foundation {
namespace {

std::thread::id& mainThreadId() {
  static std::thread::id id;
  return id;
}

}  // namespace

PendingWork::PendingWork(RunLoop* loop) : loop_(loop) {
  if (loop_) loop_->workStarted();
}

PendingWork::PendingWork(PendingWork&& other) noexcept : loop_(std::exchange(other.loop_, nullptr)) {}

PendingWork& PendingWork::operator=(PendingWork&& other) noexcept {
  if (this != &other) {
    if (loop_) loop_->workFinished();
    loop_ = std::exchange(other.loop_, nullptr);
  }
  return *this;
}

PendingWork::~PendingWork() {
  if (loop_) loop_->workFinished();
}

void Timer::cancel() {
  if (loop_) loop_->cancelTimer(id_);
}

bool Timer::isValid() const { return loop_ && loop_->timerValid(id_); }

RunLoop& RunLoop::main() {
  static RunLoop* loop = [] {
    mainThreadId() = std::this_thread::get_id();
    return new RunLoop();  // lives for the process: worker threads may post to it during exit
  }();
  return *loop;
}

bool RunLoop::isMainThread() {
  main();
  return std::this_thread::get_id() == mainThreadId();
}

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

TimerHandle RunLoop::postAfter(Duration delay, Task task) {
  return addTimer(delay, Duration::zero(), std::move(task));
}

TimerHandle RunLoop::scheduleRepeating(Duration interval, Task task) {
  assert(interval > Duration::zero());
  return addTimer(interval, interval, std::move(task));
}

TimerHandle RunLoop::addTimer(Duration delay, Duration interval, Task task) {
  auto handle = std::make_shared<Timer>();
  TimePoint fireAt = Clock::current().now() + std::max(delay, Duration::zero());
  {
    std::lock_guard lock(mutex_);
    handle->loop_ = this;
    handle->id_ = nextTimerId_++;
    timers_.emplace(handle->id_, TimerEntry{fireAt, interval, std::move(task)});
    ++timersAdded_;
  }
  wake_.notify_all();
  return handle;
}

void RunLoop::cancelTimer(uint64_t id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

bool RunLoop::timerValid(uint64_t id) const {
  std::lock_guard lock(mutex_);
  return timers_.count(id) != 0;
}

void RunLoop::workStarted() {
  std::lock_guard lock(mutex_);
  ++pendingWork_;
}

void RunLoop::workFinished() {
  {
    std::lock_guard lock(mutex_);
    --pendingWork_;
  }
  wake_.notify_all();
}

int RunLoop::pendingWorkCount() const {
  std::lock_guard lock(mutex_);
  return pendingWork_;
}

std::optional<TimePoint> RunLoop::nextTimerTime() const {
  std::optional<TimePoint> next;
  for (const auto& [id, entry] : timers_) {
    if (!next || entry.fireAt < *next) next = entry.fireAt;
  }
  return next;
}

bool RunLoop::fireOneDueTimer(TimePoint now) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    // The earliest due timer; ties go to the one scheduled first (lower id).
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.fireAt <= now && (best == timers_.end() || it->second.fireAt < best->second.fireAt)) {
        best = it;
      }
    }
    if (best == timers_.end()) return false;
    if (best->second.interval > Duration::zero()) {
      task = best->second.task;
      best->second.fireAt += best->second.interval;
    } else {
      task = std::move(best->second.task);
      timers_.erase(best);
    }
  }
  task();
  return true;
}

bool RunLoop::runOnce() {
  assert(isMainThread());
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  bool ran = !batch.empty();
  for (auto& task : batch) task();
  if (fireOneDueTimer(Clock::current().now())) ran = true;
  return ran;
}

void RunLoop::waitForActivity(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  auto wakeAt = deadline;
  auto clock = Clock::currentShared();
  if (!clock->isManual()) {
    if (auto next = nextTimerTime()) {
      auto untilTimer = *next - clock->now();
      auto candidate = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(untilTimer);
      if (candidate < wakeAt) wakeAt = candidate;
    }
  }
  // Judged under the lock that computed `wakeAt`: a task queued since the caller last looked, or a timer
  // added after that (it may be due sooner), wakes the loop at once instead of at `wakeAt`.
  uint64_t timersSeen = timersAdded_;
  int work = pendingWork_;
  wake_.wait_until(lock, wakeAt, [&] {
    return !tasks_.empty() || timersAdded_ != timersSeen || pendingWork_ != work || quit_;
  });
}

void RunLoop::runUntilIdle() {
  assert(isMainThread());
  for (;;) {
    if (runOnce()) continue;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty() && pendingWork_ == 0) return;
    }
    waitForActivity(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  }
}

bool RunLoop::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds wallTimeout) {
  assert(isMainThread());
  auto deadline = std::chrono::steady_clock::now() + wallTimeout;
  for (;;) {
    if (condition()) return true;
    if (runOnce()) continue;
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    waitForActivity(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  }
}

void RunLoop::advance(Duration d) {
  assert(isMainThread());
  auto clock = std::dynamic_pointer_cast<ManualClock>(Clock::currentShared());
  assert(clock && "advance() needs a ManualClock");
  TimePoint target = clock->now() + d;
  runUntilIdle();
  for (;;) {
    std::optional<TimePoint> next;
    {
      std::lock_guard lock(mutex_);
      next = nextTimerTime();
    }
    if (!next || *next > target) break;
    if (*next > clock->now()) clock->set(*next);
    fireOneDueTimer(clock->now());
    runUntilIdle();
  }
  clock->set(target);
  runUntilIdle();
}

void RunLoop::run() {
  assert(isMainThread());
  {
    std::lock_guard lock(mutex_);
    quit_ = false;
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
    }
    if (runOnce()) continue;
    waitForActivity(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  }
}

void RunLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

void RunLoop::reset() {
  std::deque<Task> tasks;
  std::map<uint64_t, TimerEntry> timers;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
    timers.swap(timers_);
  }
  // Destroyed outside the lock: a task's captures may post or cancel while being destroyed.
}

}  // namespace foundation
