/*
 * Thin wrappers over the button's own keepActionBlock and runActionBlock.
 */
#include "common/ui_button_block.h"

void handleControlEvent_withBlock(ui::Button& button, ui::ControlEvents events, std::function<void()> block) {
  button.keepActionBlock(events, std::move(block));
}

void callActionBlock(ui::Button& sender) { sender.runActionBlock(); }
