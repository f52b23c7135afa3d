// Background execution time. Work that the application starts as it moves to the background asks the
// platform for time to finish; the platform grants kBackgroundTimeAllowance on the clock. The work ends
// its task when it is done; when the allowance runs out first, the task's expiration handler runs on the
// main thread and the platform ends the task right after it.
#pragma once

#include <cstdint>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"

namespace foundation {

using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;
inline constexpr Duration kBackgroundTimeAllowance = std::chrono::minutes(3);

// Thread-safe. Begins a task and returns its identifier (never kInvalidBackgroundTask).
BackgroundTaskIdentifier beginBackgroundTask(Task expirationHandler);
// Thread-safe. Ends the task: its expiration handler will not run. Ending a task that has ended, or
// kInvalidBackgroundTask, does nothing.
void endBackgroundTask(BackgroundTaskIdentifier task);
// The tasks begun and not ended yet.
int openBackgroundTaskCount();

}  // namespace foundation
