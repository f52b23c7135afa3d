// The application's look of navigation bars: the bar grey with titles in the bar title grey. Set once at
// start-up, before any bar is made; whatever draws the application's screens (the gallery) sets it too.
#pragma once

void applyNavigationBarLook();
