// The set screens' fixture: the upload-pass fixture (the development service, a logged-in account)
// with a key window whose root is a navigation controller holding a parent screen that records the
// set-choice messages it answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "sets/set_choice.h"
#include "support/ui_driver.h"
#include "sync/sync_fixture.h"

namespace setstest {

// One message as the parent received it.
struct Message {
  std::string name;  // "changetitleAction" or "makeSure"
  std::string setName;
  std::string course_id;
  std::shared_ptr<MemoSet> set;  // changetitleAction only
};

// A screen that answers the messages chosen by the flags and records them in order.
class ParentScreen : public ui::ViewController, public SetChoiceDelegate {
 public:
  ParentScreen(bool answersChangetitle, bool answersMakeSure)
      : answersChangetitle_(answersChangetitle), answersMakeSure_(answersMakeSure) {}
  void changetitleAction(const std::shared_ptr<MemoSet>& set) override {
    if (answersChangetitle_) messages.push_back({"changetitleAction", set->set_name.value_or(""), "", set});
  }
  void makeSure(const SetChoice& choice) override {
    if (answersMakeSure_) messages.push_back({"makeSure", choice.setName, choice.course_id, nullptr});
  }
  std::vector<Message> messages;

 private:
  bool answersChangetitle_;
  bool answersMakeSure_;
};

class SetsUiTest : public synctest::SyncTest {
 protected:
  SetsUiTest() : window_(ui::Window::create()), driver_(window_) {
    window_->makeKeyAndVisible();
    uploadToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        "NeedUpload_Notification", [this](const foundation::Notification&) { ++needUploadPosts; });
  }
  ~SetsUiTest() override {
    window_->setRootViewController(nullptr);
    for (const auto& layer : window_->subviews()) {
      for (const auto& v : std::vector<ui::ViewPtr>(layer->subviews())) v->removeFromSuperview();
    }
    runUntilIdle();
  }

  // Puts `parent` at the root of a navigation controller in the window.
  void showParent(std::shared_ptr<ui::ViewController> parent) {
    navigation = ui::NavigationController::create(std::move(parent));
    window_->setRootViewController(navigation);
    runUntilIdle();
  }
  std::shared_ptr<ParentScreen> showRecordingParent(bool answersChangetitle = true, bool answersMakeSure = true) {
    auto parent = std::make_shared<ParentScreen>(answersChangetitle, answersMakeSure);
    showParent(parent);
    return parent;
  }

  // Lets transitions and fades end.
  void settle() { ui().advance(1.0); }

  // A set of the logged-in user, filed as the first pull leaves it.
  std::shared_ptr<MemoSet> storedSet(const std::string& nativeSetId, const std::string& name,
                                     const std::string& course_id, const std::string& courseName,
                                     bool deleted = false, const std::string& user = {}) {
    auto set = store::mainContext().create<MemoSet>();
    set->native_set_id = nativeSetId;
    set->set_name = name;
    set->course_id = course_id;
    set->courese_name = courseName;
    set->create_time = "1700000000";
    set->user_id = user.empty() ? account_.user_id : user;
    set->isupload = true;
    set->isdelete = deleted;
    save();
    return set;
  }

  ui::Window& window() { return *window_; }
  testsupport::UiDriver& ui() { return driver_; }

  std::shared_ptr<ui::NavigationController> navigation;
  int needUploadPosts = 0;

 private:
  std::shared_ptr<ui::Window> window_;
  testsupport::UiDriver driver_;
  foundation::ObserverToken uploadToken_;
};

}  // namespace setstest
