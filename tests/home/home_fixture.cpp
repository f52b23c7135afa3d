/*
 * Builds a key window with a UI driver, a Wi-Fi network source and home hand-off factories that
 * return plain named screens and log each request into one shared HandOffs record. The destructor
 * undoes this in order: it clears the root, strips each window layer's views, drains the main run
 * loop, then reinstalls the real factories and removes the network source. showHome puts a fresh
 * MainPageVC at the root of a navigation controller, and navigation and topScreen read that root
 * back.
 */
#include "home_fixture.h"

#include "platform/foundation/run_loop.h"

namespace hometest {

HomeScreenEnvironment::HomeScreenEnvironment() : window_(ui::Window::create()), driver_(window_) {
  window_->makeKeyAndVisible();
  network_->setConnection(services::NetworkStatus::WiFi);
  services::NetworkSource::install(network_);

  HomeScreens screens = makeHomeScreens();
  // Each factory captures its own copy of the shared pointer, so the record stays alive as long as
  // any installed factory does, not only as long as this fixture.
  auto record = handOffs_;
  screens.search = [record] {
    ++record->searches;
    return std::make_shared<NamedScreen>("search");
  };
  screens.newNote = [record] {
    ++record->newNotes;
    return std::make_shared<NamedScreen>("editor");
  };
  screens.setDetail = [record](std::shared_ptr<MemoSet> set) {
    record->setDetails.push_back(set);
    return std::make_shared<NamedScreen>("detail");
  };
  screens.library = [record](int64_t subjectId, std::string courseId) {
    record->libraries.emplace_back(subjectId, courseId);
    return std::make_shared<NamedScreen>("library");
  };
  screens.filterPopup = [record](const std::shared_ptr<ui::ViewController>&) {
    ++record->filters;
    return ui::View::create(graphics::Rect(40, 150, 240, 300));
  };
  // The second list is ignored; the enter callback is kept so a test can end the intro itself.
  screens.intro = [record](const std::vector<std::string>& covers, const std::vector<std::string>&,
                           std::function<void()> enter) {
    record->intros.push_back(covers);
    record->enterIntro = std::move(enter);
    return std::make_shared<NamedScreen>("intro");
  };
  HomeScreens::install(std::move(screens));
}

HomeScreenEnvironment::~HomeScreenEnvironment() {
  window_->setRootViewController(nullptr);
  for (const auto& layer : window_->subviews()) {
    // The subview list is copied first because removeFromSuperview changes the list being
    // iterated.
    for (const auto& v : std::vector<ui::ViewPtr>(layer->subviews())) v->removeFromSuperview();
  }
  // Work queued by the torn-down screens runs here, while the test's factories and network source
  // are still installed.
  foundation::RunLoop::main().runUntilIdle();
  HomeScreens::install(makeHomeScreens());
  services::NetworkSource::install(nullptr);
}

std::shared_ptr<MainPageVC> HomeScreenEnvironment::showHome() {
  auto home = MainPageVC::create();
  window_->setRootViewController(ui::NavigationController::create(home));
  // Runs until idle so the home screen is loaded and laid out before the caller reads it.
  driver_.runUntilIdle();
  return home;
}

std::shared_ptr<ui::NavigationController> HomeScreenEnvironment::navigation() const {
  return std::dynamic_pointer_cast<ui::NavigationController>(window_->rootViewController());
}

std::shared_ptr<ui::ViewController> HomeScreenEnvironment::topScreen() const {
  auto nav = navigation();
  return nav ? nav->topViewController() : nullptr;
}

}  // namespace hometest
