#include "app/app_screens.h"

#include "account/qp_introduction_view_controller.h"
#include "account/start_vc.h"
#include "editor/kn_editor_view.h"
#include "home/main_page_vc.h"

AppScreens applicationScreens() {
  AppScreens screens;
  screens.home = [] { return MainPageVC::create(); };
  screens.start = [] { return StartVC::create(); };
  screens.intro = [](const std::vector<std::string>& covers, const std::vector<std::string>& backgrounds,
                     std::function<void()> enter) {
    auto intro = QPIntroductionViewController::initWithCoverImageNames_backgroundImageNames(covers, backgrounds);
    intro->setDidSelectedEnter(std::move(enter));
    return intro;
  };
  // The note editor's page, so that the first tap on an add button opens an editor that takes keys.
  screens.prepare = [] { KNEditorView::preparePage(); };
  return screens;
}
