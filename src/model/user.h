// A local account; the one with isLogin YES is the current user.
#pragma once

#include "platform/store/entity.h"

struct User {
  store::Text education_phase;  // "2" junior secondary, "3" senior secondary, "4" university
  store::Text email;
  store::Flag isLogin;
  store::Text nickname;
  store::Text phone_mask;
  store::Text photo;  // picture URL of a QQ account
  store::Text reminder_value;
  store::Text session_id;    // the server session; never logged
  store::Text upload_token;  // the cloud object store's upload token; never logged
  store::Text user_id;

  static const store::Entity<User>& entity();
};
