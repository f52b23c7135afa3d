// The personal settings: the user's photo, nickname and two note counts, and five actions: send the
// phone's pending changes to the server, the review-reminder check box, the about page, the intro pages
// again, and log-out.
//
// Sync reports the pass's real outcome: "同步完成!" only when every request of the pass succeeded,
// "同步失败,请稍后再试" when one failed (its records keep their flags for a later pass). Nothing waits on
// the main thread meanwhile, and a second tap while a pass runs is ignored.
//
// Log-out starts a pass for the pending changes and does not wait for its replies: once its requests
// have started, the user's plan rows are deleted and, after a pause of `kLogOutPause` under the overlay,
// the session ends and "Notification_Login_Out" is posted. Whatever the pass could not send stays in the
// store under the user, flagged, and goes out after that user's next login.
// Both actions need an internet connection (Wi-Fi or cellular).
//
// Main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

class SettingVC : public ui::ViewController {
 public:
  static constexpr const char* kReviewNotice = "kReviewNotice";
  static constexpr const char* kNoNetwork = "请保持网络连接！";
  static constexpr const char* kSyncing = "正在同步数据...";
  static constexpr const char* kSynced = "同步完成!";
  static constexpr const char* kSyncFailed = "同步失败,请稍后再试";
  static constexpr const char* kLoggingOut = "正在退出账户...";
  static constexpr const char* kLoginOutNotification = "Notification_Login_Out";
  static constexpr std::chrono::seconds kLogOutPause{1};

  static std::shared_ptr<SettingVC> create() { return std::make_shared<SettingVC>(); }

  // ---- Actions ----
  void leftBarAction();
  void tongbuAction();
  void reviewReminder(ui::Button& sender);
  void aboutUs();
  void guide();
  void logOut();

  // ---- What is on screen ----
  const std::shared_ptr<ui::ScrollView>& mainScrollView() const { return mainScrollView_; }
  const std::shared_ptr<ui::ImageView>& headImageView() const { return headImageView_; }
  const std::shared_ptr<ui::Label>& nickNameLabel() const { return nickNameLabel_; }
  const std::shared_ptr<ui::Label>& noteCountLabel() const { return noteCountLabel_; }
  const std::shared_ptr<ui::Label>& finishedCountLabel() const { return finishedCountLabel_; }
  const std::shared_ptr<ui::Button>& reminderButton() const { return reminderButton_; }
  const std::shared_ptr<ui::Button>& leftButton() const { return leftButton_; }
  const std::shared_ptr<ui::ViewController>& introductionView() const { return introductionView_; }
  bool isSyncing() const { return syncing_; }
  bool isLoggingOut() const { return loggingOut_; }

 protected:
  void viewDidLoad() override;

 private:
  std::shared_ptr<SettingVC> self();
  void buildHeader(ui::View& content);
  std::shared_ptr<ui::Button> addRow(ui::View& content, double y, const std::string& title);
  void buildReminderRow(ui::View& content);
  static bool internetReachable();
  static void styleOverlay();
  void onSettingSyncDone(bool allSucceeded);
  void onLogoutUploadDone();
  void finishLogOut();
  void onSettingsIntroEnter();

  std::shared_ptr<ui::ScrollView> mainScrollView_;
  std::shared_ptr<ui::ImageView> headImageView_;
  std::shared_ptr<ui::Label> nickNameLabel_;
  std::shared_ptr<ui::Label> noteCountLabel_;
  std::shared_ptr<ui::Label> finishedCountLabel_;
  std::shared_ptr<ui::Button> reminderButton_;
  std::shared_ptr<ui::Button> leftButton_;
  std::shared_ptr<ui::ViewController> introductionView_;
  bool syncing_ = false;
  bool loggingOut_ = false;
};
