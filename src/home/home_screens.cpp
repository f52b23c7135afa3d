#include "home/home_screens.h"

#include <optional>

#include "library/detail_vc.h"
#include "library/search_vc.h"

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
  screens.search = [] { return SearchVC::create(); };
  screens.setDetail = [](std::shared_ptr<MemoSet> set) {
    auto detail = DetailVC::create();
    detail->setMemoSet(std::move(set));
    return detail;
  };
  return screens;
}
