/*
 * Reads the shared navigation bar appearance, changes its bar and title colours, and stores it
 * back, so every other field keeps its value.
 */
#include "common/bar_look.h"

#include "plan/palette.h"
#include "platform/ui/navigation_controller.h"

void applyNavigationBarLook() {
  ui::BarAppearance look = ui::NavigationBar::appearance();
  look.barTintColor = palette::kBarGrey;
  look.titleColor = palette::kBarTitleGrey;
  ui::NavigationBar::setAppearance(look);
}
