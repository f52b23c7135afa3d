/*
 * Keeps a locked map of open background tasks, each with its expiration handler and a
 * main-run-loop timer. Whichever of endBackgroundTask or the timer removes the entry first decides
 * whether the handler runs.
 */
#include "platform/foundation/background_task.h"

#include <map>
#include <optional>
#include <mutex>

namespace foundation {
namespace {

struct OpenTask {
  Task expirationHandler;
  TimerHandle expiry;
};

struct Registry {
  std::mutex mutex;
  BackgroundTaskIdentifier last = kInvalidBackgroundTask;
  std::map<BackgroundTaskIdentifier, OpenTask> open;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// Removes the task; returns it when it was open.
std::optional<OpenTask> take(BackgroundTaskIdentifier task) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.open.find(task);
  if (found == r.open.end()) return std::nullopt;
  OpenTask taken = std::move(found->second);
  r.open.erase(found);
  return taken;
}

}  // namespace

BackgroundTaskIdentifier beginBackgroundTask(Task expirationHandler) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // last starts at kInvalidBackgroundTask and is incremented before use, so the first task is 1.
  const BackgroundTaskIdentifier task = ++r.last;
  // The timer cannot fire before the task is registered: its callback takes the same lock first.
  auto expiry = RunLoop::main().postAfter(kBackgroundTimeAllowance, [task] {
    auto expired = take(task);
    // The handler runs after take has released the lock and removed the entry, so it may begin or
    // end tasks itself; ending its own task then does nothing.
    if (expired && expired->expirationHandler) expired->expirationHandler();
  });
  r.open.emplace(task, OpenTask{std::move(expirationHandler), std::move(expiry)});
  return task;
}

void endBackgroundTask(BackgroundTaskIdentifier task) {
  if (auto ended = take(task)) ended->expiry->cancel();
}

int openBackgroundTaskCount() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return int(r.open.size());
}

}  // namespace foundation
