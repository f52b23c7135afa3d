// Pictures of the knowledge library: a subject's chapters, the expandable two-level list, the entries in
// both modes with the foot bar, the set-choice pop-up of the import, and the first-use guide. The data
// comes from the development service run in-process, as the application would get it.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gallery.h"
#include "library/second_subject_vc.h"
#include "library/subject_detail_vc.h"
#include "library/subject_vc.h"
#include "model/subject.h"
#include "model/user.h"
#include "plan/guide_manager.h"
#include "plan/string_sha1.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "seed.h"
#include "server/dev_server.h"
#include "server/knowledge_library.h"

namespace gallery {
namespace {

constexpr int kSubjectIndex = 1;  // 数学 of the senior-secondary phase

// The service of every picture of this file, started on first use, with one registered account.
struct Service {
  devserver::DevServer server;
  std::string session;

  Service() : server(options()) {
    server.start();
    httplib::Client client(server.baseUrl());
    httplib::Params form{{"username", "gallery@example.com"}, {"password", sha1("secret")}};
    if (auto result = client.Post("/api/user/register", form)) {
      auto reply = nlohmann::json::parse(result->body, nullptr, false);
      if (reply.is_object() && reply["response_data"].is_object()) {
        session = reply["response_data"].value("session_id", "");
      }
    }
  }

  static devserver::Options options() {
    devserver::Options o;
    o.passwordIterations = 1000;
    return o;
  }
};

Service& service() {
  static Service instance;
  return instance;
}

devserver::library::Subject subject() { return devserver::library::subjectsOfPhase("3").at(kSubjectIndex); }
int tagId(int local) { return subject().id * 100 + local; }

// A store with the service's account logged in and the subjects of its phase; the request layer
// pointed at the service; a fixed clock; the guide shown or not.
void seed(bool guide) {
  net::setBaseUrl(service().server.apiBaseUrl());
  auto user = freshStore("gallery-user");
  store::Context& context = store::mainContext();
  user->session_id = service().session;
  user->education_phase = "3";
  for (const auto& s : devserver::library::subjectsOfPhase("3")) {
    auto record = context.create<Subject>();
    record->subjectid = std::to_string(s.id);
    record->name = std::string(s.name);
    record->course_id = std::to_string(s.courseId);
  }
  context.saveIntoParent();
  GuideManager::sharedInstance().setFinishGuide2_inReview(!guide);
}

struct Scene {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::NavigationController> navigation;
};

Scene scene(bool guide = false) {
  seed(guide);
  Scene s{ui::Window::create(), ui::NavigationController::create(std::make_shared<ui::ViewController>())};
  s.window->makeKeyAndVisible();
  s.window->setRootViewController(s.navigation);
  foundation::RunLoop::main().runUntilIdle();
  return s;
}

ui::ViewPtr tagList(const Context&) {
  Scene s = scene();
  auto screen = SubjectVC::create();
  screen->setSubject_id(subject().id);
  screen->setCourse_id(std::to_string(subject().courseId));
  s.navigation->pushViewController(screen, false);
  advance(0.5);
  return s.window;
}

ui::ViewPtr expandableTree(const Context&) {
  Scene s = scene();
  auto subjectScreen = SubjectVC::create();
  subjectScreen->setSubject_id(subject().id);
  subjectScreen->setCourse_id(std::to_string(subject().courseId));
  s.navigation->pushViewController(subjectScreen, false);
  advance(0.5);
  auto tree = SecondSubjectVC::create();
  tree->setCourse_id(subjectScreen->course_id());
  tree->setCurrentTag(subjectScreen->dataArray().at(2));  // 综合练习: two sections of two points
  s.navigation->pushViewController(tree, false);
  advance(0.5);
  auto opener = ui::Button::create();
  opener->setTag(0);
  tree->tapAction(*opener);
  advance(0.5);
  return s.window;
}

// The tree halfway through opening a section: its rows fading in.
ui::ViewPtr treeOpening(const Context&) {
  Scene s = scene();
  auto subjectScreen = SubjectVC::create();
  subjectScreen->setSubject_id(subject().id);
  subjectScreen->setCourse_id(std::to_string(subject().courseId));
  s.navigation->pushViewController(subjectScreen, false);
  advance(0.5);
  auto tree = SecondSubjectVC::create();
  tree->setCourse_id(subjectScreen->course_id());
  tree->setCurrentTag(subjectScreen->dataArray().at(2));
  s.navigation->pushViewController(tree, false);
  advance(0.5);
  auto opener = ui::Button::create();
  opener->setTag(0);
  tree->tapAction(*opener);
  advance(ui::kRowAnimationDuration / 2);
  return s.window;
}

std::shared_ptr<SubjectDetailVC> entries(Scene& s, int local) {
  auto screen = SubjectDetailVC::create();
  auto tag = std::make_shared<TagModel>();
  tag->tagid = tagId(local);
  tag->level = 5;
  const auto tags = devserver::library::tagsOfSubject(subject().id).value_or(std::vector<devserver::library::Tag>{});
  for (const auto& t : tags) {
    if (t.id == tag->tagid) tag->name = std::string(t.name);
  }
  screen->setAllTagArray({tag});
  screen->setSectionName(tag->name);
  screen->setCourse_id(std::to_string(subject().courseId));
  s.navigation->pushViewController(screen, false);
  advance(0.5);
  return screen;
}

// The normal mode: one answer opened by a tap, two entries checked, the foot bar up.
ui::ViewPtr entriesNormal(const Context&) {
  Scene s = scene();
  auto screen = entries(s, 10);
  for (int row : {1, 2}) {
    screen->tableView_didSelectRowAtIndexPath(*screen->mainTableView(), {0, row});  // opens the answer
    screen->tableView_didSelectRowAtIndexPath(*screen->mainTableView(), {0, row});  // checks it
  }
  advance(0.5);
  return s.window;
}

// Question-and-answer mode with every entry checked.
ui::ViewPtr entriesQuestionAndAnswer(const Context&) {
  Scene s = scene();
  auto screen = entries(s, 3);
  screen->switchType(*screen->typeButton());
  screen->swithchcChoose(*screen->selectAllBtn());
  advance(0.5);
  return s.window;
}

// Question-and-answer mode scrolled to the entry whose answer holds an image of the service.
ui::ViewPtr entriesWithImage(const Context&) {
  Scene s = scene();
  auto screen = entries(s, 3);
  screen->switchType(*screen->typeButton());
  screen->mainTableView()->scrollToRowAtIndexPath({0, 4}, ui::ScrollPosition::Top, false);
  advance(0.5);
  return s.window;
}

ui::ViewPtr entriesImportPopup(const Context&) {
  Scene s = scene();
  auto screen = entries(s, 3);
  screen->swithchcChoose(*screen->selectAllBtn());
  advance(0.5);
  screen->addToReviewPlain();
  advance(0.5);
  return s.window;
}

// Two entries imported into the proposed set: the success overlay over the list.
ui::ViewPtr entriesImported(const Context&) {
  Scene s = scene();
  auto screen = entries(s, 3);
  for (int row : {0, 1}) {
    screen->tableView_didSelectRowAtIndexPath(*screen->mainTableView(), {0, row});
    screen->tableView_didSelectRowAtIndexPath(*screen->mainTableView(), {0, row});
  }
  advance(0.5);
  screen->makeSure(SetChoice{screen->sectionName(), std::to_string(subject().courseId)});
  foundation::RunLoop::main().runUntil(
      [] {
        auto overlay = ui::ProgressOverlay::current();
        return overlay && overlay->kind() == ui::ProgressOverlay::Kind::Success;
      },
      std::chrono::seconds(10));
  advance(0.5);
  return s.window;
}

ui::ViewPtr entriesGuide(const Context&) {
  Scene s = scene(true);
  entries(s, 3);
  advance(0.5);
  return s.window;
}

const Registration kTagList("library-tag-list", tagList);
const Registration kTree("library-tree-expanded", expandableTree);
const Registration kTreeOpening("library-tree-opening", treeOpening);
const Registration kNormal("library-entries-normal", entriesNormal);
const Registration kQuestionAndAnswer("library-entries-question-and-answer", entriesQuestionAndAnswer);
const Registration kImage("library-entries-image-answer", entriesWithImage);
const Registration kImportPopup("library-entries-import-pop-up", entriesImportPopup);
const Registration kGuide("library-entries-guide", entriesGuide);
const Registration kImported("library-entries-imported", entriesImported);

}  // namespace
}  // namespace gallery
