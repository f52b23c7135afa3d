// Requests of the account screens that are not login or registration.
#pragma once

#include <string>
#include <utility>

#include "api/server_request.h"

// "/user/oauth_login": a QQ account's login. Never sends "session_id"; "platform" is always "1".
class QQLoginRequest : public ServerRequest {
 public:
  QQLoginRequest() : ServerRequest(SessionRule::Never) {}
  void setOpen_id(std::string value) { open_id_ = std::move(value); }
  void setAccess_token(std::string value) { access_token_ = std::move(value); }
  void setName(std::string value) { name_ = std::move(value); }
  // Held for the caller; not sent.
  void setPhoto(std::string value) { photo_ = std::move(value); }
  const std::string& photo() const { return photo_; }

  std::string path() const override { return "/user/oauth_login"; }

 protected:
  net::FormFields fields() const override {
    return {{"open_id", open_id_}, {"access_token", access_token_}, {"platform", "1"}, {"name", name_}};
  }

 private:
  std::string open_id_, access_token_, name_, photo_;
};

// "/user/forget_passwd": asks for a password reset mail. Never sends "session_id".
class ForgetRequest : public ServerRequest {
 public:
  explicit ForgetRequest(std::string email) : ServerRequest(SessionRule::Never), email_(std::move(email)) {}
  std::string path() const override { return "/user/forget_passwd"; }

 protected:
  net::FormFields fields() const override { return {{"email", email_}}; }

 private:
  std::string email_;
};

// "/user/feedback": "contact" is the first argument, "feedback_content" the second.
class ContactusRequest : public ServerRequest {
 public:
  ContactusRequest(std::string email, std::string content) : email_(std::move(email)), content_(std::move(content)) {}
  std::string path() const override { return "/user/feedback"; }

 protected:
  net::FormFields fields() const override { return {{"contact", email_}, {"feedback_content", content_}}; }

 private:
  std::string email_, content_;
};
