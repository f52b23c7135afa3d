/*
 * Keeps the badge number in one file-level variable, clamped at zero, and posts the change
 * notification only when a set actually changes it.
 */
#include "platform/services/application_badge.h"

#include <algorithm>

#include "platform/foundation/notification_center.h"

namespace services {
namespace {
int badgeNumber = 0;
}  // namespace

int applicationIconBadgeNumber() { return badgeNumber; }

void setApplicationIconBadgeNumber(int number) {
  number = std::max(number, 0);
  if (number == badgeNumber) return;
  badgeNumber = number;
  foundation::NotificationCenter::defaultCenter().post(kApplicationBadgeNumberChangedNotification);
}

}  // namespace services
