/*
 * Builds the personal settings screen and runs its actions. viewDidLoad lays out a grey scroll
 * view holding a green header (photo, nickname, two note counts read from the store) and white
 * rows at fixed offsets, and wires each row's tap to one action method. Sync and log-out both go
 * through UploadManager and the shared progress overlay, and the syncing_ and loggingOut_ flags
 * keep a second tap from starting another pass. Sync holds the screen weakly and reports through
 * onSettingSyncDone. Log-out holds it strongly through onLogoutUploadDone and the timed
 * finishLogOut.
 */
#include "home/setting_vc.h"

#include "common/screen_layout.h"
#include "home/about_us.h"
#include "home/home_screens.h"
#include "model/memo.h"
#include "model/review_plain.h"
#include "model/user_manager.h"
#include "plan/palette.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/image.h"
#include "platform/services/reachability.h"
#include "platform/services/remote_image.h"
#include "platform/store/store.h"
#include "platform/ui/animation.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/toast.h"
#include "sync/upload_manager.h"

namespace {

using graphics::Rect;

// Scroll height in points. The last row, log-out, ends at 487 + 53 = 540, so 55 points of grey
// remain below it.
constexpr double kContentHeight = 595;
constexpr double kNoNetworkToast = 1.0;

// A centred white label on a clear background, used for every text on the green header.
std::shared_ptr<ui::Label> whiteLabel(const Rect& frame, const std::string& text, double fontSize) {
  auto label = ui::Label::create(frame);
  label->setText(text);
  label->setTextColor(graphics::Color::white());
  label->setFont(graphics::Font::systemFont(fontSize));
  label->setTextAlignment(graphics::TextAlignment::Center);
  label->setBackgroundColor(graphics::Color::clear());
  return label;
}

// Picks the check-box picture from the flag's value.
graphics::ImagePtr checkImage(bool checked) { return graphics::bundleImage(checked ? "checked" : "unchecked"); }

}  // namespace

// shared_from_this needs the screen to be held by a shared_ptr, as create() does. It feeds the
// weak and strong captures of the action callbacks.
std::shared_ptr<SettingVC> SettingVC::self() { return std::static_pointer_cast<SettingVC>(shared_from_this()); }

// ---- Building the screen ---------------------------------------------------------------------------

void SettingVC::viewDidLoad() {
  // The rows sit at fixed offsets: the header from 0 to 250, sync at 251, the reminder row from
  // 305 to 378, about at 379, the guide at 433 and log-out at 487. Each 53-point row ends one
  // point short of the next (251 + 53 = 304), so a grey line shows between them.
  const double w = screenWidth();
  view()->setBackgroundColor(palette::kPageGrey);
  setTitle("个人设置");
  leftButton_ = ui::Button::create(Rect(0, 0, 22, 22));
  leftButton_->setBackgroundImage(graphics::bundleImage("back2"));
  leftButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { leftBarAction(); });
  setLeftBarView(leftButton_);

  mainScrollView_ = ui::ScrollView::create(view()->bounds());
  mainScrollView_->setBackgroundColor(palette::kPageGrey);
  mainScrollView_->setContentSize(graphics::Size{w, kContentHeight});
  adjustInsetsUnderTopBar(*mainScrollView_);
  view()->addSubview(mainScrollView_);
  auto& content = *mainScrollView_;

  buildHeader(content);
  addRow(content, 251, "从云端拉取数据")->addAction(ui::ControlEvent::TouchUpInside,
                                                   [this](ui::Control&) { tongbuAction(); });
  buildReminderRow(content);
  addRow(content, 379, "关于我们")->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { aboutUs(); });
  addRow(content, 433, "使用引导")->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { guide(); });

  auto logOutButton = ui::Button::create(Rect(0, 487, w, 53));
  logOutButton->setBackgroundColor(palette::kGreen);
  logOutButton->setTitle("退出登录");
  logOutButton->setTitleColor(graphics::Color::white());
  logOutButton->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { logOut(); });
  content.addSubview(logOutButton);
}

void SettingVC::buildHeader(ui::View& content) {
  const double w = screenWidth();
  auto& user = UserManager::sharedInstance();
  auto header = ui::View::create(Rect(0, 0, w, 250));
  header->setBackgroundColor(palette::kGreen);

  headImageView_ = ui::ImageView::create(Rect((w - 70) / 2, 20, 70, 70));
  // The photo loads from the stored URL, with the bundled default head picture as its placeholder.
  services::setImageWithUrl(headImageView_, user.getUser_photo().value_or(""), graphics::bundleImage("default_head"));
  header->addSubview(headImageView_);

  const auto nickname = user.getUser_nickName();
  nickNameLabel_ = whiteLabel(Rect(0, 100, w, 35), nickname.value_or(""), 19);
  // Hidden both when no nickname is stored and when the stored one is empty.
  nickNameLabel_->setHidden(!nickname || nickname->empty());
  header->addSubview(nickNameLabel_);

  // The counts are taken once, when the screen is built.
  const std::string userId = user.getUser_id().value_or("");
  auto& context = store::mainContext();
  // Both counts skip notes marked deleted. The second counts only notes whose
  // reviewed_times_in_plan is exactly 3, the highest level that has its own icon in the list
  // cells.
  const int64_t notes = context.count<Memo>("user_id == %@ AND isdelete == %@", {userId, false});
  const int64_t finished = context.count<Memo>("user_id == %@ AND isdelete == %@ AND reviewed_times_in_plan == %@",
                                               {userId, false, int64_t{3}});
  noteCountLabel_ = whiteLabel(Rect(50, 135, 100, 50), std::to_string(notes), 18);
  finishedCountLabel_ = whiteLabel(Rect(w - 150, 135, 100, 50), std::to_string(finished), 18);
  header->addSubview(noteCountLabel_);
  header->addSubview(whiteLabel(Rect(50, 180, 100, 50), "便签数", 18));
  header->addSubview(finishedCountLabel_);
  header->addSubview(whiteLabel(Rect(w - 150, 180, 100, 50), "已记牢", 18));
  content.addSubview(header);
}

std::shared_ptr<ui::Button> SettingVC::addRow(ui::View& content, double y, const std::string& title) {
  const double w = screenWidth();
  auto row = ui::View::create(Rect(0, y, w, 53));
  row->setBackgroundColor(graphics::Color::white());
  auto button = ui::Button::create(Rect(0, 10, w, 30));
  button->setBackgroundColor(graphics::Color::clear());
  button->setTitle(title);
  button->setTitleColor(graphics::Color::black());
  button->setContentHorizontalAlignment(ui::HorizontalAlignment::Left);
  button->setContentEdgeInsets(graphics::EdgeInsets{0, 20, 0, 0});
  row->addSubview(button);
  content.addSubview(row);
  return button;
}

void SettingVC::buildReminderRow(ui::View& content) {
  const double w = screenWidth();
  auto row = ui::View::create(Rect(0, 305, w, 73));
  row->setBackgroundColor(graphics::Color::white());
  auto title = ui::Label::create(Rect(20, 15, 100, 20));
  title->setText("复习提示");
  row->addSubview(title);
  auto detail = ui::Label::create(Rect(20, 45, w - 100, 10));
  detail->setText("依据记忆曲线每日推送学习内容");
  detail->setFont(graphics::Font::systemFont(10));
  detail->setTextColor(palette::kLightGrey);
  row->addSubview(detail);
  reminderButton_ = ui::Button::create(Rect(w - 40, 15, 25, 25));
  // The box starts from the flag stored in the user defaults, not from a field of the screen.
  reminderButton_->setImage(checkImage(foundation::UserDefaults::standard().boolForKey(kReviewNotice)));
  reminderButton_->addAction(ui::ControlEvent::TouchUpInside,
                             [this](ui::Control& sender) { reviewReminder(static_cast<ui::Button&>(sender)); });
  row->addSubview(reminderButton_);
  content.addSubview(row);
}

// ---- Actions ---------------------------------------------------------------------------------------

void SettingVC::leftBarAction() {
  // A screen outside a navigation controller ignores the tap.
  if (auto nav = navigationController()) nav->popViewController(true);
}

// Reachability is checked on each tap; nothing observes it between taps.
bool SettingVC::internetReachable() { return services::Reachability::forInternetConnection()->isReachable(); }

void SettingVC::styleOverlay() {
  // The overlay's colours are global, so they are set again before every show.
  ui::ProgressOverlay::setForegroundColor(graphics::Color::white());
  ui::ProgressOverlay::setBackgroundColor(graphics::Color::black().withAlpha(0.6));
}

void SettingVC::tongbuAction() {
  // Sync is refused while a sync or a log-out runs. A tap while offline shows a one-second toast
  // and leaves both flags unchanged.
  if (syncing_ || loggingOut_) return;
  if (!internetReachable()) {
    ui::showToast(kNoNetwork, kNoNetworkToast);
    return;
  }
  syncing_ = true;
  styleOverlay();
  ui::ProgressOverlay::show(kSyncing);
  // Weak capture: leaving the screen mid-pass lets it go. The result block then still replaces the
  // overlay with the outcome, because the overlay does not belong to the screen.
  std::weak_ptr<SettingVC> weak = self();
  UploadManager::sharedInstance().startupload_fromSettingwithResultBlock([weak](bool allSucceeded) {
    if (auto screen = weak.lock()) {
      screen->onSettingSyncDone(allSucceeded);
    } else if (allSucceeded) {
      ui::ProgressOverlay::showSuccess(kSynced);
    } else {
      ui::ProgressOverlay::showError(kSyncFailed);
    }
  });
}

void SettingVC::onSettingSyncDone(bool allSucceeded) {
  // Clearing the flag allows the next sync tap. showSuccess and showError take over the overlay
  // that tongbuAction showed.
  syncing_ = false;
  if (allSucceeded) {
    ui::ProgressOverlay::showSuccess(kSynced);
  } else {
    ui::ProgressOverlay::showError(kSyncFailed);
  }
}

void SettingVC::reviewReminder(ui::Button& sender) {
  auto& defaults = foundation::UserDefaults::standard();
  // Reads the flag, flips it, writes it and synchronizes so the new value is stored at once. The
  // picture follows the new value.
  const bool was = defaults.boolForKey(kReviewNotice);
  defaults.setBool(kReviewNotice, !was);
  defaults.synchronize();
  sender.setImage(checkImage(!was));
}

void SettingVC::aboutUs() {
  // Each tap pushes a new about screen.
  if (auto nav = navigationController()) nav->pushViewController(AboutUs::create(), true);
}

void SettingVC::guide() {
  // The intro factory comes from HomeScreens, and when none is set the tap does nothing. The
  // factory receives two four-name lists and the callback for the intro's enter action.
  const auto& make = HomeScreens::current().intro;
  if (!make) return;
  std::weak_ptr<SettingVC> weak = self();
  // The controller is kept in introductionView_ so onSettingsIntroEnter can fade and dismiss it
  // later. If the factory returns null, nothing is presented.
  introductionView_ = make({"1", "2", "3", "4"}, {"1", "2", "3", "4"}, [weak] {
    if (auto screen = weak.lock()) screen->onSettingsIntroEnter();
  });
  if (introductionView_) present(introductionView_, true);
}

void SettingVC::onSettingsIntroEnter() {
  if (!introductionView_) return;
  std::weak_ptr<SettingVC> weak = self();
  // Fades the intro's view to 0.3 alpha over 0.2 seconds, then dismisses it without animation. The
  // completion checks introductionView_ again because the screen may be gone or the intro already
  // cleared. It clears the field so a second enter does nothing.
  ui::animate(0.2, [view = introductionView_->view()] { view->setAlpha(0.3); }, [weak](bool) {
    auto screen = weak.lock();
    if (!screen || !screen->introductionView_) return;
    screen->dismiss(false);
    screen->introductionView_ = nullptr;
  });
}

void SettingVC::logOut() {
  // Only a running log-out blocks this. A sync in progress does not.
  if (loggingOut_) return;
  if (!internetReachable()) {
    ui::showToast(kNoNetwork, kNoNetworkToast);
    return;
  }
  loggingOut_ = true;
  styleOverlay();
  ui::ProgressOverlay::show(kLoggingOut);
  // The pass announces itself once its requests have started; their replies are not waited for. The
  // screen stays alive until the log-out is done, even when the user leaves it meanwhile.
  UploadManager::sharedInstance().startupload_fromSettingwithSuccBlock([screen = self()](bool) {
    // asyncMain moves the rest onto the main thread, where the store's main context and the
    // overlay are used.
    foundation::dispatch::asyncMain([screen] { screen->onLogoutUploadDone(); });
  });
}

void SettingVC::onLogoutUploadDone() {
  auto& user = UserManager::sharedInstance();
  // With no stored user id nothing is deleted, but the pause and the log-out still follow.
  if (const auto userId = user.getUser_id()) {
    auto& context = store::mainContext();
    // Deletes every ReviewPlain row of the user and pushes the change to the parent context before
    // the session ends.
    context.deleteAll<ReviewPlain>("user_id == %@", {*userId});
    context.saveIntoParent();
  }
  // The overlay stays for the pause and takes every touch meanwhile.
  foundation::RunLoop::main().postAfter(std::chrono::duration_cast<foundation::Duration>(kLogOutPause),
                                        [screen = self()] { screen->finishLogOut(); });
}

void SettingVC::finishLogOut() {
  // The steps run in this order: the overlay goes, the session ends, the flag is cleared, and only
  // then is the log-out notification posted. Its observers therefore see the user already logged
  // out.
  ui::ProgressOverlay::dismiss();
  UserManager::sharedInstance().logOut();
  loggingOut_ = false;
  foundation::NotificationCenter::defaultCenter().post(kLoginOutNotification);
}
