// A button whose action is a block: one block per button, run for the control events it was kept for.
#pragma once

#include <functional>

#include "platform/ui/button.h"

// Keeps `block` on the button, replacing an earlier one, and makes callActionBlock the button's action
// for `events`.
void handleControlEvent_withBlock(ui::Button& button, ui::ControlEvents events, std::function<void()> block);
// Runs the block kept on `sender`, when there is one.
void callActionBlock(ui::Button& sender);
