// The one shared request object of registration and login.
#pragma once

#include <memory>
#include <string>

#include "api/server_request.h"

class HttpManager : public ServerRequest {
 public:
  // Created on first use; creating it sets the request layer's base URL to the API endpoint.
  // Main thread only, like the screens that use it.
  static const std::shared_ptr<HttpManager>& sharedInstance();

  // Keeps `params` ("username" and "password", the password as its SHA-1 digest) and `action`
  // (0 registers, any other value logs in), and sets "session_id" in the kept fields when a user is
  // logged in. The caller then starts the shared request.
  void doAction_withParams(int action, net::FormFields params);

  // "/user/register" for action 0, "/user/login" otherwise.
  std::string path() const override;

 protected:
  net::FormFields fields() const override { return params_; }

 private:
  HttpManager();
  int action_ = 1;
  net::FormFields params_;
};
