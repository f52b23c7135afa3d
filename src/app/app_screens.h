// The application's own screens for AppDelegate: the start screen, the intro pages and the home screen.
#pragma once

#include "app/app_delegate.h"

// Start: StartVC. Intro: QPIntroductionViewController with the given names and enter action.
// Home: MainPageVC. Prepared at launch: the note editor's page.
AppScreens applicationScreens();
