/*
 * Each picture builder depends on the calls here in order: freshStore resets the clock, closes the
 * store, deletes its files and opens a new one with a logged-in user, and phoneWith then shows a
 * screen. advance drives time and the main run loop throughout.
 */
#include "seed.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "model/data_model.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"

namespace gallery {

void resetClock() {
  foundation::Clock::install(
      std::make_shared<foundation::ManualClock>(foundation::fromLocalTime({2026, 3, 10, 10, 0, 0})));
}

void advance(double seconds) {
  // The seconds are cut to whole milliseconds, so 1.5 moves the clock 1500 ms and anything under
  // 0.001 does not move it.
  foundation::RunLoop::main().advance(foundation::Duration(std::chrono::milliseconds(int64_t(seconds * 1000))));
  foundation::RunLoop::main().runUntilIdle();
}

std::shared_ptr<User> freshStore(const std::string& userId) {
  resetClock();
  store::cleanUp();
  // VARNELO_HOME picks the data folder, else the working directory; files are deleted only after
  // cleanUp has closed the store.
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

std::shared_ptr<ui::Window> phoneWith(const std::shared_ptr<ui::ViewController>& screen) {
  auto window = ui::Window::create(graphics::Size{375, 667});
  window->setRootViewController(ui::NavigationController::create(std::make_shared<ui::ViewController>()));
  window->makeKeyAndVisible();
  // The cast holds because the root was set to a navigation controller just above.
  std::static_pointer_cast<ui::NavigationController>(window->rootViewController())->pushViewController(screen, false);
  advance(1);
  return window;
}

}  // namespace gallery
