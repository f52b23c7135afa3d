// Where a screen's views go.
//
// A screen's view fills the window and runs under the 64-point top bar (the status strip and a
// translucent navigation bar), so the frames a screen gives its views are in the whole screen's
// coordinates. A scroll view that fills such a screen starts its content below the bar: it gets a top
// content inset of the bar's height and starts scrolled to it, as the phone adjusts it by itself.
#pragma once

#include "platform/ui/scroll_view.h"

// The main screen's size in points.
double screenWidth();
double screenHeight();

// The top bar's height: the status strip and the navigation bar.
inline constexpr double kTopBarHeight = 64;

// Gives a full-screen scroll view under the top bar its top inset and its offset at the inset.
void adjustInsetsUnderTopBar(ui::ScrollView& scrollView);
