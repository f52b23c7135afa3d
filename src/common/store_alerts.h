// What the user is told when the store's file cannot be used or a save could not be written.
#pragma once

#include <string>

#include "platform/store/store.h"

// The message of the damage alert: what happened to the file and what the next login does.
std::string storeDamageMessage(const store::DamageReport& report);
// Shows the alert "数据文件无法使用" with storeDamageMessage(report) and the single button "确定".
// REQUIRES: main thread.
void showStoreDamageAlert(const store::DamageReport& report);

// The message of a failed save's alert: the reason, and that the change was not saved.
std::string saveFailureMessage(store::SaveFailure failure);
// Shows the alert "保存失败" with saveFailureMessage(failure) and the single button "确定", unless an
// alert of a failed save is still on screen (saves that fail one after another show one alert).
// REQUIRES: main thread.
void showSaveFailureAlert(store::SaveFailure failure);
