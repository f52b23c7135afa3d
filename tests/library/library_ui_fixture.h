// The fixture of the knowledge-library screens: a logged-in user whose session the in-process
// development service knows, the request layer pointed at the service, the user's subjects in the
// store, and a key window with a navigation controller driven by the UI driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "server/dev_server.h"
#include "server/knowledge_library.h"
#include "support/note_fixture.h"
#include "support/ui_driver.h"

namespace librarytest {

class LibraryUiTest : public testsupport::NoteTest {
 protected:
  LibraryUiTest();
  ~LibraryUiTest() override;

  ui::Window& window() { return *window_; }
  testsupport::UiDriver& ui() { return driver_; }
  ui::NavigationController& navigation() { return *navigation_; }
  template <typename T>
  std::shared_ptr<T> top() {
    return std::dynamic_pointer_cast<T>(navigation_->topViewController());
  }
  // Lets pushes, pops and the foot bar's moves end.
  void settle() { ui().advance(0.5); }

  // The subject the tests browse (数学 of the senior-secondary phase) and its tags.
  const devserver::library::Subject& subject() const { return subject_; }
  const devserver::library::Tag& tag(int localNumber) const;
  // The tags of the subject with `parentId` as parent, in the service's order.
  std::vector<devserver::library::Tag> childrenOf(int parentId) const;
  // The entries the service holds for a tag.
  std::vector<devserver::library::Entry> entriesOf(int tagId) const;

  // Runs SQL on the store's file (to make the store refuse a write).
  void executeSql(const std::string& sql);

  devserver::DevServer server_;

 private:
  std::shared_ptr<ui::Window> window_;
  testsupport::UiDriver driver_;
  std::shared_ptr<ui::NavigationController> navigation_;
  devserver::library::Subject subject_;
  std::vector<devserver::library::Tag> tags_;
};

}  // namespace librarytest
