/*
 * Reads the main screen size on each call, and gives a scroll view a top inset of the bar's
 * height.
 */
#include "common/screen_layout.h"

#include "platform/foundation/environment.h"

double screenWidth() { return foundation::mainScreenSize().width; }
double screenHeight() { return foundation::mainScreenSize().height; }

void adjustInsetsUnderTopBar(ui::ScrollView& scrollView) {
  graphics::EdgeInsets insets = scrollView.contentInset();
  insets.top = kTopBarHeight;
  scrollView.setContentInset(insets);
  // Keeps x and sets y to -64, so the top of the content starts just under the bar.
  scrollView.setContentOffset(graphics::Point{scrollView.contentOffset().x, -kTopBarHeight});
}
