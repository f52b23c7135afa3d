/*
 * Keeps the process's HomeScreens in one function-local optional, which is filled with the
 * application's factories on first use or replaced by install. Also builds those factories: each
 * one creates its target controller and hands it the inputs it was given.
 */
#include "home/home_screens.h"

#include <optional>

#include "account/qp_introduction_view_controller.h"
#include "editor/add_memo_vc.h"
#include "library/detail_vc.h"
#include "library/search_vc.h"
#include "library/subject_vc.h"
#include "sets/filter_pop_view.h"

namespace {

// The function-local static is built on the first call, so current() and install() share one slot
// whatever the order of static initialization.
std::optional<HomeScreens>& installed() {
  static std::optional<HomeScreens> screens;
  return screens;
}

}  // namespace

const HomeScreens& HomeScreens::current() {
  auto& screens = installed();
  // The slot is filled here only when nothing was installed before; an install that comes before
  // the first current() means makeHomeScreens never runs here.
  if (!screens) screens = makeHomeScreens();
  return *screens;
}

void HomeScreens::install(HomeScreens screens) { installed() = std::move(screens); }

HomeScreens makeHomeScreens() {
  HomeScreens screens;
  screens.search = [] { return SearchVC::create(); };
  screens.newNote = [] { return AddMemoVC::create(); };
  screens.setDetail = [](std::shared_ptr<MemoSet> set) {
    auto detail = DetailVC::create();
    detail->setMemoSet(std::move(set));
    return detail;
  };
  screens.library = [](int64_t subject_id, std::string course_id) {
    auto library = SubjectVC::create();
    // SubjectVC takes a 32-bit id, so the 64-bit subject id is narrowed here.
    library->setSubject_id(static_cast<int32_t>(subject_id));
    library->setCourse_id(std::move(course_id));
    return library;
  };
  screens.filterPopup = [](const std::shared_ptr<ui::ViewController>& parent) {
    auto popup = FilterPopView::defaultPopupView();
    // The pop-up is tied to the screen that asked for it before it is handed back to be shown.
    popup->setParentVC(parent);
    return popup;
  };
  screens.intro = [](const std::vector<std::string>& covers, const std::vector<std::string>& backgrounds,
                     std::function<void()> enter) {
    auto intro = QPIntroductionViewController::initWithCoverImageNames_backgroundImageNames(covers, backgrounds);
    intro->setDidSelectedEnter(std::move(enter));
    return intro;
  };
  return screens;
}
