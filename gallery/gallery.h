// The gallery: named pictures of the application's screens and parts, drawn headless with a fixed clock
// and seeded data, so that anyone can look at them without running the application.
//
// Each area adds its pictures from a file of its own in this folder with a static Registration; the
// program (main.cpp) draws every registered picture, or those whose names contain a filter, into
// <folder>/<name>.png. A picture draws a view tree (usually a screen of the main screen's size).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace gallery {

// What a picture gets: a private folder for whatever it seeds (image store, data), removed afterwards.
struct Context {
  std::filesystem::path scratch;
};

struct Picture {
  std::string name;  // the file name without ".png"; lower case, words joined by "-"
  std::function<ui::ViewPtr(const Context&)> make;
};

std::vector<Picture>& registry();

struct Registration {
  Registration(std::string name, std::function<ui::ViewPtr(const Context&)> make) {
    registry().push_back(Picture{std::move(name), std::move(make)});
  }
};

}  // namespace gallery
