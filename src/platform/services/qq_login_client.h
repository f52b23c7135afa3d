// The QQ login client, as the login and registration screens and the application delegate use it.
//
// A client is made for each authorisation (QQLoginClient::make) with the QQ application identifier and the
// events to report to. authorize() sends the user to the QQ authorisation page (the web-browser path
// allowed); the page returns to the application through an opened URL of the callback scheme
// "tencent<appId>", which the application delegate hands to QQLoginClient::handleOpenURL(): the client
// made last takes a URL of its scheme that answers its own authorisation and answers true, any other URL
// false.
// After didLogin the access token and the open id are known; getUserInfo() asks for the user's profile,
// which arrives as a JSON object through didGetUserInfo. Every event runs on the main run loop.
// The access token is a secret: never logged.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace services {

// What the calling screen answers; an empty member is not answered.
struct QQLoginEvents {
  std::function<void()> didLogin;
  std::function<void(bool cancelled)> didNotLogin;
  // The profile object ("nickname", "figureurl_2", ...), or null when the reply was not a JSON object.
  std::function<void(const nlohmann::json& profile)> didGetUserInfo;
};

class QQLoginClient {
 public:
  virtual ~QQLoginClient() = default;

  virtual void authorize(const std::vector<std::string>& permissions, bool allowWebBrowser) = 0;
  virtual std::string accessToken() const = 0;  // empty before a login
  virtual std::string openId() const = 0;
  virtual void getUserInfo() = 0;
  // The opened-URL hand-off for this client; true when the URL was its callback.
  virtual bool handleOpenUrl(const std::string& url) = 0;

  // Makes the client of one authorisation with the installed factory (the real client when none is
  // installed) and makes it the one that takes opened URLs. Main thread only.
  static std::shared_ptr<QQLoginClient> make(const std::string& appId, QQLoginEvents events);
  // Gives the URL to the client made last while it lives; false when there is none or it refused it.
  static bool handleOpenURL(const std::string& url);
};

// Makes the client of one authorisation; a test may install its own (none: the real client).
using QQLoginClientFactory =
    std::function<std::shared_ptr<QQLoginClient>(const std::string& appId, QQLoginEvents events)>;
void installQQLoginClientFactory(QQLoginClientFactory factory);

// The real client talks to the QQ open platform at the setting QQ_OPEN_URL (VARNELO_QQ_OPEN_URL,
// default http://127.0.0.1:8700/qq, the development service's stand-in):
//   - authorize() opens <QQ_OPEN_URL>/authorize in the browser with the client id, the redirect URI
//     "tencent<appId>://qzapp/oauth", the permissions, a fresh random state and a PKCE challenge (S256);
//   - the callback URL carries "code" and the same "state" (or "error"); any other URL, a wrong state
//     or a second callback is refused;
//   - the code and the verifier are exchanged at <QQ_OPEN_URL>/token for "access_token" and "openid";
//   - getUserInfo() POSTs the token to <QQ_OPEN_URL>/user/get_user_info; a reply whose "ret" is not 0
//     or that is not a JSON object reaches didGetUserInfo as null.
// Tokens travel only in POST bodies, never in URLs or logs.
std::string qqOpenPlatformUrl();
std::string qqCallbackScheme(const std::string& appId);  // "tencent" + appId

// How the real client opens the authorisation page: the desktop's browser by default (GIO's default
// handler for the URI); tests install their own and follow the page themselves.
using BrowserOpener = std::function<void(const std::string& url)>;
void installBrowserOpener(BrowserOpener opener);

}  // namespace services
