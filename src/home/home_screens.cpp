#include "home/home_screens.h"

#include <optional>

namespace {

std::optional<HomeScreens>& installed() {
  static std::optional<HomeScreens> screens;
  return screens;
}

}  // namespace

const HomeScreens& HomeScreens::current() {
  auto& screens = installed();
  if (!screens) screens = makeHomeScreens();
  return *screens;
}

void HomeScreens::install(HomeScreens screens) { installed() = std::move(screens); }

HomeScreens makeHomeScreens() {
  HomeScreens screens;
  return screens;
}
