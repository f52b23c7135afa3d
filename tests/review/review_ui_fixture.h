// A store with a logged-in user (NoteTest) and a key window driven by the UI driver.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/window.h"
#include "support/note_fixture.h"
#include "support/ui_driver.h"

namespace reviewtest {

class ReviewUiTest : public testsupport::NoteTest {
 protected:
  ReviewUiTest() : window_(ui::Window::create()), driver_(window_) { window_->makeKeyAndVisible(); }
  ~ReviewUiTest() override {
    window_->setRootViewController(nullptr);
    for (const auto& layer : window_->subviews()) {
      for (const auto& v : std::vector<ui::ViewPtr>(layer->subviews())) v->removeFromSuperview();
    }
    runUntilIdle();
  }

  ui::Window& window() { return *window_; }
  testsupport::UiDriver& ui() { return driver_; }

 private:
  std::shared_ptr<ui::Window> window_;
  testsupport::UiDriver driver_;
};

}  // namespace reviewtest
