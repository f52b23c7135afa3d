// The QQ login client, as the login and registration screens and the application delegate use it.
//
// A client is made for each authorisation with the QQ application identifier and the events to report to.
// authorize() sends the user to the QQ authorisation page (the web-browser path allowed); the page returns
// to the application through an opened URL, which the application delegate hands to handleOpenUrl(): the
// client currently authorising takes a URL of its callback scheme and answers true, any other URL false.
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
};

// Makes the client of one authorisation; installed by the application (the real client) or by a test.
using QQLoginClientFactory =
    std::function<std::shared_ptr<QQLoginClient>(const std::string& appId, QQLoginEvents events)>;

// The opened-URL hand-off: the URL goes to the client that is authorising; true when it took it.
using QQOpenUrlHandler = std::function<bool(const std::string& url)>;

}  // namespace services
