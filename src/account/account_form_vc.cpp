/*
 * Builds and drives the shared account screen, with variant_ supplying the texts, request action,
 * kind and layout offsets. viewDidLoad builds the back button, the two fields with their three
 * shakers, the "or" separator and the QQ button. submit() checks reachability and the fields, then
 * sends the variant's action with the password's SHA-1. onAccountReply stores the user and starts
 * FirstPull through initLoginData. The QQ path passes through qqLogin twice: once to authorise and
 * fill loginRequest_ from the client's events, then to send it. busy_, set through setBusy, gates
 * both entry points and disables submitControls() until a failure clears it.
 */
#include "account/account_form_vc.h"

#include <nlohmann/json.hpp>

#include "account/first_pull.h"
#include "api/http_manager.h"
#include "api/server_reply.h"
#include "common/screen_layout.h"
#include "plan/palette.h"
#include "plan/string_sha1.h"
#include "plan/ui_color_util.h"
#include "platform/foundation/log.h"
#include "platform/graphics/image.h"
#include "platform/services/reachability.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"

namespace {

using graphics::Rect;

constexpr double kShakeDuration = 0.6;
constexpr const char* kRequestFailed = "请求失败!";

graphics::Color hex(const char* text) { return UIColorUtil::colorWithHexString(text); }

// The screen's own view: a touch that reaches it (not a field or a button) closes the keyboard.
class FormView final : public ui::View {
 public:
  using ui::View::View;
  // Ending editing before passing the touch on means a touch on the background closes the
  // keyboard.
  void touchBegan(const ui::Touch& touch) override {
    ui::endEditing(*this);
    ui::View::touchBegan(touch);
  }
};

// The message of a request that failed: its reply's message, else the generic one.
std::string failureText(const net::Request& request) {
  // An empty response text has no reply to parse. An empty message falls back to the generic
  // kRequestFailed.
  const std::string message =
      request.responseString().empty() ? std::string() : ServerReply::of(request).response_error_message();
  return message.empty() ? kRequestFailed : message;
}

}  // namespace

const std::vector<std::string>& AccountFormVC::qqPermissions() {
  // Built on first call and shared by every later call.
  static const std::vector<std::string> kPermissions{
      "get_user_info", "get_simple_userinfo", "add_album",       "add_idol",         "add_one_blog",
      "add_pic_t",     "add_share",           "add_topic",       "check_page_fans",  "del_idol",
      "del_t",         "get_fanslist",        "get_idollist",    "get_info",         "get_other_info",
      "get_repost_list", "list_album",        "upload_pic",      "get_vip_info",     "get_vip_rich_info",
      "get_intimate_friends_weibo",           "match_nick_tips_weibo"};
  return kPermissions;
}

std::shared_ptr<AccountFormVC> AccountFormVC::self() {
  // shared_from_this throws when the screen is not owned by a shared_ptr. Every method that builds
  // callbacks, from viewDidLoad on, therefore needs that ownership.
  return std::static_pointer_cast<AccountFormVC>(shared_from_this());
}

void AccountFormVC::loadView() {
  auto root = std::make_shared<FormView>(Rect(0, 0, screenWidth(), screenHeight()));
  root->setBackgroundColor(graphics::Color::white());
  setView(root);
}

void AccountFormVC::viewDidLoad() {
  ui::ProgressOverlay::setForegroundColor(graphics::Color::white());
  ui::ProgressOverlay::setBackgroundColor(graphics::Color{0, 0, 0, 0.6});
  initLeftBar();
  initUI();
}

void AccountFormVC::viewWillAppear(bool) {
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

void AccountFormVC::viewWillDisappear(bool) { ui::endEditing(*view()); }

void AccountFormVC::initLeftBar() {
  auto back = ui::Button::create(Rect(0, 0, 22, 22));
  back->setBackgroundImage(graphics::bundleImage("back2"));
  // A weak capture avoids a cycle: the screen owns the button and the button owns the action. It
  // also means a closed screen is never called back.
  std::weak_ptr<AccountFormVC> weak = self();
  back->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->leftBarAction();
  });
  setLeftBarView(back);
}

void AccountFormVC::leftBarAction() {
  if (auto navigation = navigationController()) navigation->popViewController(true);
}

std::shared_ptr<CustomTextField> AccountFormVC::makeField(double y, const std::string& placeholder,
                                                          const char* icon, graphics::Size iconSize) {
  // Each field is full width and 60 points tall. The email field at y 75 and the password field at
  // y 137 leave a 2-point gap between them.
  auto field = CustomTextField::create(Rect(0, y, screenWidth(), 60));
  field->setBackgroundColor(graphics::Color::white());
  field->setPlaceholder(placeholder);
  field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
  auto iconView = ui::ImageView::create(Rect(0, 0, iconSize.width, iconSize.height));
  iconView->setImageNamed(icon);
  iconView->setContentMode(graphics::ContentMode::AspectFit);
  field->setLeftView(iconView);
  field->setLeftViewMode(ui::TextFieldViewMode::Always);
  std::weak_ptr<AccountFormVC> weak = self();
  // The length rule runs on every edit through textFieldDidChange.
  field->addAction(ui::ControlEvent::EditingChanged, [weak](ui::Control& sender) {
    if (auto screen = weak.lock()) screen->textFieldDidChange(static_cast<ui::TextField&>(sender));
  });
  view()->addSubview(field);
  return field;
}

void AccountFormVC::initUI() {
  const double w = screenWidth();
  const ui::ViewPtr& root = view();
  root->setBackgroundColor(palette::kFormGrey);
  setTitle(variant_.title);

  emailTextField_ = makeField(75, variant_.emailPlaceholder, "email", {40, 32});
  passworldTextField_ = makeField(137, variant_.passwordPlaceholder, "password", {33, 36});
  passworldTextField_->setSecureTextEntry(true);
  // checkParams chooses one of these three shakers: each field alone, or both fields together.
  emailShakerView_ = std::make_unique<ui::ViewShaker>(std::vector<ui::ViewPtr>{emailTextField_});
  passwoldShareView_ = std::make_unique<ui::ViewShaker>(std::vector<ui::ViewPtr>{passworldTextField_});
  allSharkerView_ =
      std::make_unique<ui::ViewShaker>(std::vector<ui::ViewPtr>{emailTextField_, passworldTextField_});

  // The subclass hook runs once both fields exist, before the separator and QQ button are added.
  initExtraUI();

  auto separator = ui::View::create(Rect(0, variant_.separatorY, w, 2));
  separator->setBackgroundColor(hex("#f9f9f9"));
  root->addSubview(separator);
  // The 25-point image is centred on the separator: x = w/2 − 12, y = separatorY − 12.
  auto orImage = ui::ImageView::create(Rect(w / 2 - 12, variant_.separatorY - 12, 25, 25));
  orImage->setImageNamed("or");
  root->addSubview(orImage);

  qqButton_ = ui::Button::create(Rect(w / 2 - 40, 373, 80, 80));
  qqButton_->setImage(graphics::bundleImage("qqlogin"));
  std::weak_ptr<AccountFormVC> weak = self();
  qqButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->qqLogin();
  });
  root->addSubview(qqButton_);
}

// The base screen disables only the QQ button; an override adds its own controls.
std::vector<std::shared_ptr<ui::Control>> AccountFormVC::submitControls() const { return {qqButton_}; }

void AccountFormVC::setBusy(bool busy) {
  busy_ = busy;
  for (const auto& control : submitControls()) {
    // Null controls are skipped, for example one not created yet.
    if (control) control->setEnabled(!busy);
  }
}

void AccountFormVC::textFieldDidChange(ui::TextField& field) {
  // Chosen by address: the email field is cut at 64 units, any other field at 16.
  field.truncateText(&field == emailTextField_.get() ? kEmailMaxLength : kPasswordMaxLength);
}

void AccountFormVC::shakeThenAlert(ui::ViewShaker& shaker, const std::string& message) {
  // The alert is raised from the shake's completion, so it appears after the 0.6 s shake. The
  // message is copied because the referenced string need not outlive the shake.
  shaker.shake(kShakeDuration, [message] { ui::Alert::create("提示", message, std::string("OK"))->show(); });
}

bool AccountFormVC::checkParams() {
  const bool noEmail = emailTextField_->text().empty();
  const bool noPassword = passworldTextField_->text().empty();
  // Only one branch runs, so when both fields are empty a single alert appears and both fields
  // shake together.
  if (noEmail && noPassword) {
    shakeThenAlert(*allSharkerView_, "邮箱和密码不能为空");
  } else if (noEmail) {
    shakeThenAlert(*emailShakerView_, "邮箱不能为空");
  } else if (noPassword) {
    shakeThenAlert(*passwoldShareView_, "密码不能为空");
  }
  return !noEmail && !noPassword;
}

void AccountFormVC::submit() {
  // The order matters: the busy guard, then the network test, then the field test. The overlay and
  // busy state are set before sending so a second tap is ignored.
  if (busy_) return;
  if (!services::Reachability::forInternetConnection()->isReachable()) {
    ui::ProgressOverlay::showError(variant_.noNetworkMessage);
    return;
  }
  if (!checkParams()) return;
  ui::ProgressOverlay::show(variant_.progressMessage);
  setBusy(true);
  const auto& request = HttpManager::sharedInstance();
  // The username goes as typed; the password only as the SHA-1 of the field's text.
  request->doAction_withParams(variant_.action, {{"username", emailTextField_->text()},
                                                 {"password", sha1(passworldTextField_->text())}});
  std::weak_ptr<AccountFormVC> weak = self();
  const AccountKind kind = variant_.kind;
  request->start(
      [weak, kind](net::Request& done) {
        if (auto screen = weak.lock()) screen->onAccountReply(done, kind, std::nullopt);
      },
      [weak](net::Request& done) {
        if (auto screen = weak.lock()) screen->onRequestFailure(done);
      });
}

void AccountFormVC::onAccountReply(net::Request& request, AccountKind kind, const std::optional<std::string>& photo) {
  const ServerReply reply = ServerReply::of(request);
  // A refused reply clears busy through showFailure.
  if (!reply.succeeded()) return showFailure(reply.response_error_message());
  // The success message is shown only for non-QQ kinds, and only when the variant has one.
  if (kind != AccountKind::QQLogin && variant_.successMessage) ui::ProgressOverlay::showSuccess(*variant_.successMessage);
  // A reply without an account to store cannot be completed: it is a failure, not an endless wait.
  if (!saveLoggedInUser(reply.response_data(), kind, photo)) return showFailure(FirstPull::kFailureMessage);
  initLoginData();
}

void AccountFormVC::onRequestFailure(net::Request& request) { showFailure(failureText(request)); }

void AccountFormVC::showFailure(const std::string& message) {
  // An empty message falls back to the generic one, and re-enabling the controls lets the user try
  // again.
  ui::ProgressOverlay::showError(message.empty() ? kRequestFailed : message);
  setBusy(false);
}

void AccountFormVC::initLoginData() {
  setBusy(true);
  std::weak_ptr<AccountFormVC> weak = self();
  // On success busy_ stays set, so the controls remain disabled. Only the failure handler
  // re-enables them, and only if the screen still exists.
  FirstPull::start({[] { ui::ProgressOverlay::showSuccess("登录成功"); },
                    [weak](const std::string& message) {
                      ui::ProgressOverlay::showError(message);
                      if (auto screen = weak.lock()) screen->setBusy(false);
                    }});
}

// --- QQ login ---------------------------------------------------------------------------------------

void AccountFormVC::qqLogin() {
  // On the first pass a fresh loginRequest_ and client are made and authorisation is requested.
  // Nothing is marked busy yet. qqDidGetUserInfo later sets qqLoginFinish_ and calls back in to
  // send.
  if (busy_) return;
  if (!qqLoginFinish_) {
    loginRequest_ = std::make_shared<QQLoginRequest>();
    std::weak_ptr<AccountFormVC> weak = self();
    services::QQLoginEvents events;
    events.didLogin = [weak] {
      if (auto screen = weak.lock()) screen->qqDidLogin();
    };
    // Cancellation or failure is only logged; busy_ was never set, so nothing needs undoing.
    events.didNotLogin = [](bool cancelled) {
      foundation::debugLog(cancelled ? "QQ login cancelled" : "QQ login failed");
    };
    events.didGetUserInfo = [weak](const nlohmann::json& profile) {
      if (auto screen = weak.lock()) screen->qqDidGetUserInfo(profile);
    };
    ouath_ = services::QQLoginClient::make(kQQAppId, std::move(events));
    // make may return null, in which case the tap does nothing.
    if (ouath_) ouath_->authorize(qqPermissions(), true);
    return;
  }
  if (variant_.showsQQProgress) ui::ProgressOverlay::show("登录ing...");
  setBusy(true);
  std::weak_ptr<AccountFormVC> weak = self();
  loginRequest_->start(
      [weak](net::Request& done) {
        auto screen = weak.lock();
        // The profile photo set on loginRequest_ is read at reply time and passed on for the
        // stored user.
        if (screen) screen->onAccountReply(done, AccountKind::QQLogin, screen->loginRequest_->photo());
      },
      [weak](net::Request& done) {
        if (auto screen = weak.lock()) screen->onRequestFailure(done);
      });
}

void AccountFormVC::qqDidLogin() {
  // Ignored without an access token. Otherwise it asks for the profile, which arrives through
  // didGetUserInfo, and copies the token and open id onto the request.
  if (!ouath_ || ouath_->accessToken().empty()) return;
  ouath_->getUserInfo();
  loginRequest_->setAccess_token(ouath_->accessToken());
  loginRequest_->setOpen_id(ouath_->openId());
}

void AccountFormVC::qqDidGetUserInfo(const nlohmann::json& profile) {
  // A missing or non-string key gives an empty string rather than throwing.
  if (!profile.is_object() || !ouath_ || ouath_->accessToken().empty()) return;
  auto text = [&profile](const char* key) {
    auto it = profile.find(key);
    return it != profile.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  loginRequest_->setName(text("nickname"));
  loginRequest_->setPhoto(text("figureurl_2"));
  // The flag is set before calling qqLogin so that it takes the sending branch instead of
  // authorising again.
  qqLoginFinish_ = true;
  qqLogin();
}
