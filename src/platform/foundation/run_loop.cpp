/*
 * Drives the main thread's tasks and timers from one GSource attached to GLib's default main
 * context. post and the timer calls fill tasks_ and timers_ under mutex_ from any thread and wake
 * the context. The source's prepare and check ask readyToRun(), and its dispatch calls runOnce().
 * PendingWork counts background blocks, so runUntilIdle() keeps iterating until none remain.
 * Main-thread counters of open nested waits and the current tree walk hold the source back while a
 * wait is open.
 */
#include "platform/foundation/run_loop.h"

#include <glib.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include <execinfo.h>
#include <unistd.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_thread.h"
#include "platform/foundation/nested_wait.h"

namespace foundation {
namespace {

// Set inside main()'s first call, so the thread that first calls main() or isMainThread() becomes
// the main thread.
std::thread::id& mainThreadId() {
  static std::thread::id id;
  return id;
}

// Main-thread state of nested waits and tree walks.
int openWaits = 0;
// The outermost walk's description, or nullptr when no walk is open.
const char* currentWalk = nullptr;

}  // namespace

// --- Main-thread checks ----------------------------------------------------------------------------

bool onMainThread() { return RunLoop::isMainThread(); }

void failCheck(const char* what, std::source_location caller) {
  std::fprintf(stderr, "varnelo: %s at %s:%u (%s)\n", what, caller.file_name(), unsigned(caller.line()),
               caller.function_name());
  // Up to 64 frames are written straight to the descriptor, without allocating.
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  std::abort();
}

// --- Nested waits ----------------------------------------------------------------------------------

NestedWait::NestedWait(std::source_location caller) {
  assert(RunLoop::isMainThread());
  if (currentWalk) {
    char what[160];
    std::snprintf(what, sizeof what, "a nested wait of the main loop opened while %s", currentWalk);
    // Checked builds abort here. Other builds log the fault and still open the wait.
    if constexpr (kCheckedBuild) failCheck(what, caller);
    debugLogf("%s at %s:%u", what, caller.file_name(), unsigned(caller.line()));
  }
  ++openWaits;
}

// While a wait was open, readyToRun() returned a timeout of -1. Without this wakeup the held tasks
// could sleep until an unrelated event.
NestedWait::~NestedWait() {
  // The tasks and timers held meanwhile may run now: the context re-checks the loop's source.
  if (--openWaits == 0) g_main_context_wakeup(g_main_context_default());
}

bool NestedWait::isOpen() { return openWaits > 0; }

// Only the outermost walk sets and clears the text. For example, layout opened inside drawing
// leaves the drawing's text in place.
TreeWalk::TreeWalk(const char* what) : outer_(currentWalk) {
  if (!outer_) currentWalk = what;
}

TreeWalk::~TreeWalk() {
  if (!outer_) currentWalk = nullptr;
}

PendingWork::PendingWork(RunLoop* loop) : loop_(loop) {
  if (loop_) loop_->workStarted();
}

// The moved-from object gets a null loop, so exactly one destructor reports workFinished.
PendingWork::PendingWork(PendingWork&& other) noexcept : loop_(std::exchange(other.loop_, nullptr)) {}

PendingWork& PendingWork::operator=(PendingWork&& other) noexcept {
  if (this != &other) {
    // The work this object already held ends before it takes the other's.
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

// This turns false after cancel() and after a one-shot timer has fired, since both erase its
// entry.
bool Timer::isValid() const { return loop_ && loop_->timerValid(id_); }

// The loop's GSource: ready while a task is queued or a timer is due, and no nested wait is open (see
// nested_wait.h). It may recurse, so that a task that runs the loop (tests' runUntil) runs what it posts.
struct RunLoop::Source {
  // This must stay the first member: g_source_new allocates sizeof(Source), and GLib's GSource* is
  // cast back to Source*.
  GSource base;
  RunLoop* loop;
  GMainContext* context;

  static gboolean prepare(GSource* source, gint* timeout) {
    return reinterpret_cast<Source*>(source)->loop->readyToRun(timeout);
  }
  static gboolean check(GSource* source) { return reinterpret_cast<Source*>(source)->loop->readyToRun(nullptr); }
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<Source*>(source)->loop->runOnce();
    return G_SOURCE_CONTINUE;
  }
  static GSourceFuncs funcs;
};

GSourceFuncs RunLoop::Source::funcs = {Source::prepare, Source::check, Source::dispatch, nullptr, nullptr, nullptr};

RunLoop::RunLoop() {
  GSource* source = g_source_new(&Source::funcs, sizeof(Source));
  source_ = reinterpret_cast<Source*>(source);
  source_->loop = this;
  source_->context = g_main_context_default();
  g_source_set_name(source, "varnelo main run loop");
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // Without recursion, a task that calls runUntil() would never see this source dispatch what it
  // posts.
  g_source_set_can_recurse(source, TRUE);
  g_source_attach(source, source_->context);
}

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

void RunLoop::wake() { g_main_context_wakeup(source_->context); }

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake();
}

TimerHandle RunLoop::postAfter(Duration delay, Task task) {
  return addTimer(delay, Duration::zero(), std::move(task));
}

TimerHandle RunLoop::scheduleRepeating(Duration interval, Task task) {
  assert(interval > Duration::zero());
  return addTimer(interval, interval, std::move(task));
}

// A negative delay is clamped to zero, so the timer is due at once. fireAt is read from
// Clock::current(), so it follows a ManualClock.
TimerHandle RunLoop::addTimer(Duration delay, Duration interval, Task task) {
  auto handle = std::make_shared<Timer>();
  TimePoint fireAt = Clock::current().now() + std::max(delay, Duration::zero());
  {
    std::lock_guard lock(mutex_);
    handle->loop_ = this;
    handle->id_ = nextTimerId_++;
    timers_.emplace(handle->id_, TimerEntry{fireAt, interval, std::move(task)});
  }
  wake();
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

// The wake lets a runUntilIdle() blocked in iterate() see settled() at once.
void RunLoop::workFinished() {
  {
    std::lock_guard lock(mutex_);
    --pendingWork_;
  }
  wake();
}

int RunLoop::pendingWorkCount() const {
  std::lock_guard lock(mutex_);
  return pendingWork_;
}

// The caller must hold mutex_. Every call site takes it first.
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
    // A repeating timer keeps its task and steps fireAt from the scheduled time, not from now.
    // With a 1 s interval, fireAt 10 s and now 12.5 s, it fires and moves to 11 s. That is still
    // due, so it fires again on the next turn.
    if (best->second.interval > Duration::zero()) {
      task = best->second.task;
      best->second.fireAt += best->second.interval;
    } else {
      task = std::move(best->second.task);
      timers_.erase(best);
    }
  }
  // Runs outside the lock, so the task may post, cancel or add timers.
  task();
  return true;
}

bool RunLoop::runOnce() {
  assert(isMainThread());
  if (openWaits > 0) return false;
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    // The whole queue is taken at once, so tasks posted by this batch run on the next turn. After
    // the batch, at most one due timer fires.
    batch.swap(tasks_);
  }
  bool ran = !batch.empty();
  for (auto& task : batch) task();
  if (fireOneDueTimer(Clock::current().now())) ran = true;
  if (ran) turnRan();
  return ran;
}

void RunLoop::turnRan() {
  ++runs_;
  if (turnObservers_.empty()) return;
  std::erase_if(turnObservers_, [](const auto& o) { return o.expired(); });
  // observeTurns() only hands out tokens, and these list entries are weak_ptrs, so dropping a
  // token stops delivery.
  const auto observers = turnObservers_;  // an observer may add or drop observers
  for (const auto& weak : observers) {
    if (auto observer = weak.lock()) (*observer)();
  }
}

std::shared_ptr<void> RunLoop::observeTurns(std::function<void()> observer) {
  assert(isMainThread());
  auto token = std::make_shared<std::function<void()>>(std::move(observer));
  turnObservers_.push_back(token);
  return token;
}

bool RunLoop::readyToRun(int* timeoutMs) const {
  if (openWaits > 0) {  // held until the wait ended, which wakes the context
    if (timeoutMs) *timeoutMs = -1;
    return false;
  }
  // The shared pointer keeps an installed clock alive through this call, even if another thread
  // installs a new one.
  auto clock = Clock::currentShared();
  TimePoint now = clock->now();
  std::optional<TimePoint> next;
  {
    std::lock_guard lock(mutex_);
    if (!tasks_.empty()) {
      if (timeoutMs) *timeoutMs = 0;
      return true;
    }
    next = nextTimerTime();
  }
  if (next && *next <= now) {
    if (timeoutMs) *timeoutMs = 0;
    return true;
  }
  if (!timeoutMs) return false;
  // A manual clock moves only by advance(): its timers are never waited for in real time.
  std::optional<std::chrono::steady_clock::duration> wait;
  if (next && !clock->isManual()) {
    wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(*next - now);
  }
  if (waitUntil_) {
    auto untilBound = *waitUntil_ - std::chrono::steady_clock::now();
    if (!wait || untilBound < *wait) wait = untilBound;
  }
  if (!wait) {
    *timeoutMs = -1;
  } else {
    // Rounded up, so that a wait never ends just before the timer is due and spins.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(*wait, std::chrono::steady_clock::duration::zero()));
    *timeoutMs = static_cast<int>(std::min<int64_t>(ms.count(), std::numeric_limits<int>::max()));
  }
  return false;
}

bool RunLoop::iterate(bool mayBlock, std::optional<std::chrono::steady_clock::time_point> waitUntil) {
  // The outer bound is restored afterwards, so a nested iterate() inside a recursing task does not
  // leave its own bound behind.
  auto outerBound = std::exchange(waitUntil_, waitUntil);
  uint64_t before = runs_;
  g_main_context_iteration(source_->context, mayBlock);
  waitUntil_ = outerBound;
  // runs_ also counts turns run by nested iterations, so any work during this call reports true.
  return runs_ != before;
}

bool RunLoop::settled() const {
  TimePoint now = Clock::current().now();
  std::lock_guard lock(mutex_);
  auto next = nextTimerTime();
  // Timers due later do not count, so this can return true while future timers wait.
  return tasks_.empty() && pendingWork_ == 0 && !(next && *next <= now);
}

void RunLoop::runUntilIdle() {
  assert(isMainThread());
  assert(openWaits == 0 && "the run loop cannot run inside a nested wait");
  for (;;) {
    if (iterate(false, std::nullopt)) continue;
    if (settled()) return;
    // Background work is still out: wait for what it posts back (a post or its end wakes the wait).
    iterate(true, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  }
}

bool RunLoop::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds wallTimeout) {
  assert(isMainThread());
  assert(openWaits == 0 && "the run loop cannot run inside a nested wait");
  auto deadline = std::chrono::steady_clock::now() + wallTimeout;
  for (;;) {
    if (condition()) return true;
    // The condition is checked before and after each non-blocking pass, so a turn that makes it
    // true ends the call without blocking.
    if (iterate(false, std::nullopt)) continue;
    if (condition()) return true;
    // The deadline is real steady time, not Clock::current(), so a ManualClock cannot stretch it.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Bounded to poll conditions that change without a post (state of another thread).
    iterate(true, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  }
}

void RunLoop::advance(Duration d) {
  assert(isMainThread());
  auto clock = std::dynamic_pointer_cast<ManualClock>(Clock::currentShared());
  assert(clock && "advance() needs a ManualClock");
  assert(openWaits == 0 && "the run loop cannot run inside a nested wait");
  // Example: a one-shot at 1 s and a repeating timer every 2 s, with the clock at 0. advance(5 s)
  // sets the clock to 1 s, 2 s and 4 s, firing one timer each time. It stops at the 6 s repeat and
  // ends at 5 s.
  TimePoint target = clock->now() + d;
  runUntilIdle();
  for (;;) {
    std::optional<TimePoint> next;
    {
      std::lock_guard lock(mutex_);
      next = nextTimerTime();
    }
    if (!next || *next > target) break;
    // The clock never goes backwards: a timer already overdue fires at the current time.
    if (*next > clock->now()) clock->set(*next);
    if (fireOneDueTimer(clock->now())) turnRan();
    runUntilIdle();
  }
  clock->set(target);
  runUntilIdle();
}

void RunLoop::run() {
  assert(isMainThread());
  {
    std::lock_guard lock(mutex_);
    // A quit() made before run() is discarded here.
    quit_ = false;
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
    }
    // Each blocking iteration is ended by quit()'s wake, and then quit_ is checked.
    iterate(true, std::nullopt);
  }
}

void RunLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake();
}

// Pending work counts and turn observers are kept. Timers dropped here report isValid() false from
// now on.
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
