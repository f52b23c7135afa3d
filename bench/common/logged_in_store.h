// A benchmark process's own store, as a login leaves it: the data folder `home`, a fresh store in it and
// the user `userId` logged in, saved. For benchmarks that link the model.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "model/data_model.h"
#include "model/user.h"
#include "platform/store/store.h"

namespace bench {

inline std::shared_ptr<User> openLoggedInStore(const std::filesystem::path& home, const std::string& userId) {
  ::setenv("VARNELO_HOME", home.c_str(), 1);
  setUpDataStore();
  auto& context = store::mainContext();
  auto user = context.create<User>();
  user->user_id = userId;
  user->session_id = "session";
  user->isLogin = true;
  context.saveThrough();
  return user;
}

}  // namespace bench
