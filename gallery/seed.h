// What the pictures start from, so that each one looks the same whichever pictures were drawn before
// it: the gallery's manual clock at its start time, and a new store with one logged-in user.
#pragma once

#include <memory>
#include <string>

#include "model/user.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace gallery {

// Installs a new manual clock at 10:00 on 10 March 2026, local time (scripts/gallery fixes the zone).
void resetClock();

// Moves the manual clock on by `seconds`, firing the timers that fall due, then runs the main loop
// until it is idle. REQUIRES: a manual clock installed.
void advance(double seconds);

// On a clock reset to the start time, a new store in the data folder (the one before closed and its
// files removed) holding only the logged-in user `userId`. The user is not saved yet: the caller adds
// its fields and records, then saves the main context.
std::shared_ptr<User> freshStore(const std::string& userId);

// A phone-sized window whose root is a navigation controller over a blank screen, with `screen` pushed
// (so it shows its back button), after a second of clock time.
std::shared_ptr<ui::Window> phoneWith(const std::shared_ptr<ui::ViewController>& screen);

}  // namespace gallery
