// The fixtures of the home tests: a key window driven by the UI driver, a reachable Wi-Fi network, and
// the hand-off factories of HomeScreens replaced by plain screens that record what they were made for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/home_screens.h"
#include "home/main_page_vc.h"
#include "platform/services/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

namespace hometest {

// A screen that only says what it stands for.
class NamedScreen : public ui::ViewController {
 public:
  explicit NamedScreen(std::string name) : name(std::move(name)) {}
  std::string name;
};

// What the hand-offs were asked for.
struct HandOffs {
  int searches = 0;
  int newNotes = 0;
  std::vector<std::shared_ptr<MemoSet>> setDetails;
  std::vector<std::pair<int64_t, std::string>> libraries;
  int filters = 0;
  std::vector<std::vector<std::string>> intros;
  std::function<void()> enterIntro;
};

// The window, the network and the factories; the window's views are taken down afterwards.
class HomeScreenEnvironment {
 public:
  HomeScreenEnvironment();
  ~HomeScreenEnvironment();

  testsupport::UiDriver& ui() { return driver_; }
  ui::Window& window() { return *window_; }
  services::ManualNetworkSource& network() { return *network_; }
  HandOffs& handOffs() { return *handOffs_; }

  // A home screen as the application shows it: the root of a navigation controller on the window.
  std::shared_ptr<MainPageVC> showHome();
  std::shared_ptr<ui::NavigationController> navigation() const;
  // The top screen of the root navigation controller.
  std::shared_ptr<ui::ViewController> topScreen() const;

 private:
  std::shared_ptr<ui::Window> window_;
  testsupport::UiDriver driver_;
  std::shared_ptr<services::ManualNetworkSource> network_ = std::make_shared<services::ManualNetworkSource>();
  std::shared_ptr<HandOffs> handOffs_ = std::make_shared<HandOffs>();
};

}  // namespace hometest
