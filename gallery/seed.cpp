#include "seed.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "model/data_model.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store.h"

namespace gallery {

void resetClock() {
  foundation::Clock::install(
      std::make_shared<foundation::ManualClock>(foundation::fromLocalTime({2026, 3, 10, 10, 0, 0})));
}

void advance(double seconds) {
  foundation::RunLoop::main().advance(foundation::Duration(std::chrono::milliseconds(int64_t(seconds * 1000))));
  foundation::RunLoop::main().runUntilIdle();
}

std::shared_ptr<User> freshStore(const std::string& userId) {
  resetClock();
  store::cleanUp();
  const std::filesystem::path home = std::getenv("VARNELO_HOME") ? std::getenv("VARNELO_HOME") : ".";
  for (const auto& entry : std::filesystem::directory_iterator(home)) {
    if (entry.path().filename().string().starts_with(kStoreName)) std::filesystem::remove(entry.path());
  }
  setUpDataStore();
  auto user = store::mainContext().create<User>();
  user->user_id = userId;
  user->isLogin = true;
  return user;
}

}  // namespace gallery
