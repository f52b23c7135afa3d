// The screens of other areas that the home area opens, made through factories.
//
// The home screen, its set list, its knowledge page and the settings hand the user on to the note
// search, the note editor, a set's detail screen, the library, the subject filter and the intro pages.
// They reach those screens only through HomeScreens::current(), so that the home area does not depend
// on every screen's folder and tests can give plain controllers. The application's factories are
// filled in by makeHomeScreens(); an empty factory means that hand-off is not available, and the
// control that asks for it does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/memo_set.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

struct HomeScreens {
  using Make = std::function<std::shared_ptr<ui::ViewController>()>;

  // The note search, presented over the home screen.
  Make search;
  // The note editor for a new note (no set, no note given); the home screen presents it as the root
  // of a navigation controller of its own.
  Make newNote;
  // A set's detail screen for the set, pushed.
  std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<MemoSet> set)> setDetail;
  // The library of a subject (its server id and course id), pushed.
  std::function<std::shared_ptr<ui::ViewController>(int64_t subject_id, std::string course_id)> library;
  // The subject filter pop-up, shown over `parent` with the pop-up presenter; it posts
  // "Filter_Notification" with the chosen subject name or "全部" and dismisses itself.
  std::function<ui::ViewPtr(const std::shared_ptr<ui::ViewController>& parent)> filterPopup;
  // The intro pages with their cover and background image names; `enter` runs when the user enters.
  std::function<std::shared_ptr<ui::ViewController>(const std::vector<std::string>& covers,
                                                    const std::vector<std::string>& backgrounds,
                                                    std::function<void()> enter)>
      intro;

  // The factories of the process: the installed ones, else makeHomeScreens(). Main thread.
  static const HomeScreens& current();
  // Replaces them for the process (tests); install(makeHomeScreens()) goes back.
  static void install(HomeScreens screens);
};

// The application's own factories: every screen above that is built.
HomeScreens makeHomeScreens();
