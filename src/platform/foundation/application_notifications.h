// Names of the notifications the application delegate posts on the main thread as the application's
// state changes. Posted without an object.
#pragma once

namespace foundation {

inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "ApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
// Posted before the application closes its object store.
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

}  // namespace foundation
