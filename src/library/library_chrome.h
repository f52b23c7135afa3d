// What every screen of the knowledge library puts up the same way: the back button and the look of
// the progress overlay.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"

// A 22 by 22 button with the bundle image "back2" that pops `screen` from its navigation controller,
// animated. The button holds the screen weakly.
std::shared_ptr<ui::Button> makeLibraryBackButton(const std::shared_ptr<ui::ViewController>& screen);

// The progress overlay's look on these screens: white text and icon on black at 60 % opacity.
void useLibraryOverlayLook();
