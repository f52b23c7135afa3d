// UI state (views, controllers, animations, overlays, the window) belongs to the main run loop's thread.
// Every change of it calls requireMainThread(); work on another thread reaches the UI only through
// RunLoop::main().post().
//
// In checked builds (NDEBUG not defined, or the build option VARNELO_CHECKED_BUILD) a change on another
// thread aborts the process, naming the caller (the place that made the change, with a backtrace);
// otherwise the check compiles to nothing. The check is one comparison of thread ids.
#pragma once

#include <source_location>

namespace foundation {

#if !defined(NDEBUG) || defined(VARNELO_CHECKED_BUILD)
inline constexpr bool kCheckedBuild = true;
#else
inline constexpr bool kCheckedBuild = false;
#endif

// Whether the calling thread is the main run loop's (RunLoop::isMainThread()).
bool onMainThread();
// Prints "varnelo: <what> at <file:line> (<function>)" and a backtrace to standard error, then aborts.
[[noreturn]] void failCheck(const char* what, std::source_location caller);

inline void requireMainThread(std::source_location caller = std::source_location::current()) {
  if constexpr (kCheckedBuild) {
    if (!onMainThread()) failCheck("UI state changed off the main thread", caller);
  }
}

}  // namespace foundation
