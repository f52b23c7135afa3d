// The twin account screens, LoginVC (e-mail login) and RegisterVC (e-mail registration): one design
// with a table of differences (AccountFormVC::Variant).
//
// Both take an e-mail address and a password in CustomTextFields, refuse to send without a network
// connection or with an empty field (the empty fields shake, then an alert says which), send the
// password only as its SHA-1 digest, store the account of a successful reply as the one logged-in
// User, and run the first pull, at whose end the application shows the home screen. Both carry the
// QQ login: an authorisation through the QQ login client, the profile, then "/user/oauth_login".
//
// Nothing is sent twice: the screen's submit and QQ buttons are disabled from the moment a request
// is started until it failed, was refused, or its first pull ended. A pull that fails closes the
// overlay, shows its message and leaves nobody logged in (FirstPull).
//
// The fields keep at most 64 UTF-16 units of e-mail address and 16 of password, cut at a character
// boundary on every edit.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/custom_text_field.h"
#include "account/logged_in_user.h"
#include "api/account_requests.h"
#include "platform/services/qq_login_client.h"
#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/view_shaker.h"

namespace net {
class Request;
}

class AccountFormVC : public ui::ViewController {
 public:
  static constexpr size_t kEmailMaxLength = 64;     // UTF-16 units
  static constexpr size_t kPasswordMaxLength = 16;  // UTF-16 units
  // The QQ application identifier of the product; the QQ side returns through "tencent" + this.
  static constexpr const char* kQQAppId = "101474621";
  // The permissions a QQ login asks for, in order.
  static const std::vector<std::string>& qqPermissions();

  const std::shared_ptr<CustomTextField>& emailTextField() const { return emailTextField_; }
  const std::shared_ptr<CustomTextField>& passworldTextField() const { return passworldTextField_; }
  const std::shared_ptr<ui::Button>& qqButton() const { return qqButton_; }
  bool qqLoginFinish() const { return qqLoginFinish_; }
  const std::shared_ptr<QQLoginRequest>& loginRequest() const { return loginRequest_; }
  // Whether a request or the first pull of this screen runs (its buttons are disabled meanwhile).
  bool isBusy() const { return busy_; }

  // The field test: false (after the shake and the alert) when a field is empty.
  bool checkParams();
  // The length rule of both fields, run on every edit.
  void textFieldDidChange(ui::TextField& field);
  void leftBarAction();
  // The QQ button's action, and the continuation once the profile has arrived.
  void qqLogin();
  // Starts the first pull.
  void initLoginData();

 protected:
  // What tells the two screens apart.
  struct Variant {
    std::string title;
    std::string emailPlaceholder;
    std::string passwordPlaceholder;
    std::string noNetworkMessage;
    std::string progressMessage;
    int action;                             // HttpManager's action number
    AccountKind kind;
    std::optional<std::string> successMessage;  // shown when the account reply arrives
    bool showsQQProgress;                   // the QQ request runs under the progress overlay
    double separatorY;                      // the "or" separator line
  };

  explicit AccountFormVC(Variant variant) : variant_(std::move(variant)) {}

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Leaving the screen closes its keyboard.
  void viewWillDisappear(bool animated) override;

  // Adds what only one of the screens has.
  virtual void initExtraUI() {}
  // The controls disabled while a request or the first pull runs (the QQ button included).
  virtual std::vector<std::shared_ptr<ui::Control>> submitControls() const;
  // The submit: the network test, the field test, then the account request.
  void submit();

 private:
  void initLeftBar();
  void initUI();
  std::shared_ptr<CustomTextField> makeField(double y, const std::string& placeholder, const char* icon,
                                             graphics::Size iconSize);
  void setBusy(bool busy);
  void shakeThenAlert(ui::ViewShaker& shaker, const std::string& message);
  void onAccountReply(net::Request& request, AccountKind kind, const std::optional<std::string>& photo);
  void onRequestFailure(net::Request& request);
  void showFailure(const std::string& message);
  std::shared_ptr<AccountFormVC> self();

  // QQ login client events.
  void qqDidLogin();
  void qqDidGetUserInfo(const nlohmann::json& profile);

  Variant variant_;
  std::shared_ptr<CustomTextField> emailTextField_;
  std::shared_ptr<CustomTextField> passworldTextField_;
  std::unique_ptr<ui::ViewShaker> emailShakerView_;
  std::unique_ptr<ui::ViewShaker> passwoldShareView_;
  std::unique_ptr<ui::ViewShaker> allSharkerView_;
  std::shared_ptr<ui::Button> qqButton_;
  std::shared_ptr<services::QQLoginClient> ouath_;
  std::shared_ptr<QQLoginRequest> loginRequest_;
  bool qqLoginFinish_ = false;
  bool busy_ = false;
};
