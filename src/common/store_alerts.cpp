/*
 * Turns a store damage report or a save failure into a Chinese message and shows it in an alert
 * with one button, whose block does nothing. Save-failure alerts are limited to one on screen by
 * keeping a weak pointer to the last one shown.
 */
#include "common/store_alerts.h"

#include <memory>

#include "common/alert_blcok.h"

std::string storeDamageMessage(const store::DamageReport& report) {
  std::string what;
  switch (report.trouble) {
    case store::Trouble::NewerSchema:
      what = "墨岚的数据文件来自更新版本的墨岚,这个版本无法使用它。";
      break;
    case store::Trouble::Unreadable:
      what = "墨岚的数据文件无法读取。";
      break;
    case store::Trouble::Damaged:
    // None gets the damaged-file wording, so a report with no trouble set still produces a
    // message.
    case store::Trouble::None:
      what = "墨岚的数据文件已损坏。";
      break;
  }
  // An empty keptAs means the file could not be moved aside, so the message says that nothing can
  // be saved instead of naming a kept copy.
  if (report.keptAs.empty()) {
    return what + "它也无法移开,墨岚现在不能保存任何数据。请检查数据文件夹后重新打开墨岚。";
  }
  return what + "它已原样保存为“" + report.keptAs.filename().string() +
         "”,不会再被改动。请重新登录:账号的数据将从服务器重新下载;尚未上传的更改只在这个文件中。";
}

void showStoreDamageAlert(const store::DamageReport& report) {
  AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block("数据文件无法使用",
                                                                              storeDamageMessage(report), "确定",
                                                                              std::nullopt, [](int) {})
      ->show();
}

std::string saveFailureMessage(store::SaveFailure failure) {
  switch (failure) {
    case store::SaveFailure::DiskFull:
      return "存储空间已满,刚才的更改没有保存。";
    case store::SaveFailure::ReadOnly:
      return "数据文件是只读的,刚才的更改没有保存。";
    case store::SaveFailure::Other:
      break;
  }
  return "数据文件无法写入,刚才的更改没有保存。";
}

void showSaveFailureAlert(store::SaveFailure failure) {
  // The pointer is weak, so the window owns the shown alert. Once that alert is gone, lock()
  // yields null and the next failure shows a new alert.
  static std::weak_ptr<AlertBlcok> shown;
  // An alert that still exists but is no longer visible does not block a new one.
  if (auto current = shown.lock(); current && current->isVisible()) return;
  auto alert = AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
      "保存失败", saveFailureMessage(failure), "确定", std::nullopt, [](int) {});
  shown = alert;
  alert->show();
}
