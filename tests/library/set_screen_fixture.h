// The fixture of the set screens: the development service in-process with an account registered on it
// and logged in on the phone, an upload manager pointed at the service that runs a pass on every
// "NeedUpload_Notification" (as the application delegate does), and a key window with a navigation
// controller driven by the UI driver.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "editor/pv_image_cache.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "server/dev_server.h"
#include "support/environment_fixture.h"
#include "support/ui_driver.h"
#include "sync/upload_manager.h"

namespace librarytest {

// A note as the first pull or the note editor leaves it.
struct NoteSeed {
  std::string native_memo_id;
  std::string title = "<div>Q</div>";
  std::string content = "<div>A</div>";
  int64_t step = 0;                   // reviewed_times_in_plan
  std::optional<int> dueInDays = 1;   // due_time = today + n days
  std::string allow_review = "1";
  int64_t last_edit_time = 0;         // 0: in the order filed
  std::string user_id;                // empty: the logged-in user
};

class SetScreenTest : public testsupport::AppTest {
 protected:
  SetScreenTest();
  ~SetScreenTest() override;

  // Files a set of the logged-in user, not yet uploaded.
  std::shared_ptr<MemoSet> addSet(const std::string& native_set_id, const std::string& course_id,
                                  const std::string& set_name);
  // Files a note of `set` (of its subject), not yet uploaded.
  std::shared_ptr<Memo> addNote(const MemoSet& set, const NoteSeed& seed);
  // Runs an upload pass until every reply has been applied.
  void pass();

  // The record as the file holds it now (deleted ones included).
  std::shared_ptr<Memo> storedNote(const std::string& native_memo_id);
  std::shared_ptr<MemoSet> storedSet(const std::string& native_set_id);
  std::optional<devserver::StoredNote> serviceNote(const std::string& native_memo_id) const;

  std::string day(int n) const;

  ui::Window& window() { return *window_; }
  testsupport::UiDriver& ui() { return driver_; }
  ui::NavigationController& navigation() { return *navigation_; }

  devserver::DevServer server_;
  std::string user_id_;
  std::unique_ptr<PVImageCache> images_;
  std::unique_ptr<UploadManager> manager_;
  int needUploads_ = 0;      // "NeedUpload_Notification" posts seen
  bool autoUpload_ = true;   // each post starts a pass (else the test runs pass() itself)

 private:
  std::shared_ptr<ui::Window> window_;
  testsupport::UiDriver driver_;
  std::shared_ptr<ui::NavigationController> navigation_;
  foundation::ObserverToken observer_;
  std::unique_ptr<store::Context> reader_;
  int64_t filed_ = 0;
};

}  // namespace librarytest
