// The application icon's badge number: application state, shown by the window in its title.
// Main thread only.
#pragma once

namespace services {

// Posted (without an object) on the main thread whenever the badge number changes.
inline constexpr const char* kApplicationBadgeNumberChangedNotification = "ApplicationBadgeNumberChangedNotification";

int applicationIconBadgeNumber();
// Negative numbers are taken as 0 (no badge).
void setApplicationIconBadgeNumber(int number);

}  // namespace services
