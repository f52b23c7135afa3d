/*
 * Builds the environment for the knowledge-library screen tests. The constructor starts the
 * in-process development service, points the request layer at it, and registers an account whose
 * session id it writes onto the stored user. It then files that user's phase-"3" subjects in the
 * store and puts a navigation controller in a key window. The tag and entry helpers read the
 * service's own library data rather than the phone's store. The destructor tears the window down
 * and drains every queue before stopping the service.
 */
#include "library_ui_fixture.h"

#include <httplib.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "model/subject.h"
#include "model/user.h"
#include "plan/string_sha1.h"
#include "platform/foundation/dispatch.h"
#include "platform/net/request.h"
#include "platform/store/store.h"
#include "platform/ui/progress_overlay.h"

namespace librarytest {
namespace {

// Cuts the service's password iteration count to 1000 so that registering an account during setup
// stays quick.
devserver::Options fastService() {
  devserver::Options options;
  options.passwordIterations = 1000;
  return options;
}

// Registers an account on the service and answers its session id.
std::string registerAccount(const devserver::DevServer& server) {
  httplib::Client client(server.baseUrl());
  // The password goes out as the SHA-1 of the text, not as plain text.
  httplib::Params form{{"username", "library@example.com"}, {"password", sha1("secret")}};
  auto result = client.Post("/api/user/register", form);
  EXPECT_TRUE(result);
  // With no reply, the failure is already recorded and an empty session id is returned, so setup
  // goes on with a user the service does not know.
  if (!result) return {};
  auto reply = nlohmann::json::parse(result->body, nullptr, false);
  // The body is parsed without exceptions, and a missing code reads as 0, so anything other than
  // 10000 fails the check and prints the body.
  EXPECT_EQ(reply.value("response_code", 0), 10000) << result->body;
  return reply["response_data"].value("session_id", "");
}

}  // namespace

LibraryUiTest::LibraryUiTest()
    : server_(fastService()), window_(ui::Window::create()), driver_(window_) {
  server_.start();
  net::setBaseUrl(server_.apiBaseUrl());
  auto& context = store::mainContext();
  // The user with id kUser must already exist in the store, because it is dereferenced at once.
  auto user = context.findFirst<User>("user_id == %@", {std::string(kUser)});
  user->session_id = registerAccount(server_);
  user->education_phase = "3";
  const auto subjects = devserver::library::subjectsOfPhase("3");
  for (const auto& s : subjects) {
    auto record = context.create<Subject>();
    record->subjectid = std::to_string(s.id);
    record->name = std::string(s.name);
    record->course_id = std::to_string(s.courseId);
  }
  EXPECT_TRUE(context.saveIntoParent());
  // The tests browse the second subject of the phase; at() throws if the phase has fewer than two.
  subject_ = subjects.at(1);
  // A subject without tags leaves the list empty instead of failing.
  tags_ = devserver::library::tagsOfSubject(subject_.id).value_or(std::vector<devserver::library::Tag>{});

  window_->makeKeyAndVisible();
  navigation_ = ui::NavigationController::create(std::make_shared<ui::ViewController>());
  window_->setRootViewController(navigation_);
  runUntilIdle();
}

// The overlay is dismissed first, then the root is detached and every view under the window's
// layers is removed, so no screen outlives the test.
LibraryUiTest::~LibraryUiTest() {
  ui::ProgressOverlay::dismiss();
  window_->setRootViewController(nullptr);
  for (const auto& layer : window_->subviews()) {
    // The subview list is copied because removeFromSuperview changes it during the loop.
    for (const auto& v : std::vector<ui::ViewPtr>(layer->subviews())) v->removeFromSuperview();
  }
  runUntilIdle();
  // Queued work finishes while the service is still running, before stop().
  foundation::dispatch::waitForAllQueues();
  server_.stop();
}

const devserver::library::Tag& LibraryUiTest::tag(int localNumber) const {
  for (const auto& t : tags_) {
    // Tag ids are local to the subject: subject 2 with local number 5 gives id 205.
    if (t.id == subject_.id * 100 + localNumber) return t;
  }
  ADD_FAILURE() << "no tag " << localNumber;
  return tags_.front();
}

std::vector<devserver::library::Tag> LibraryUiTest::childrenOf(int parentId) const {
  std::vector<devserver::library::Tag> children;
  for (const auto& t : tags_) {
    if (t.parentId == parentId) children.push_back(t);
  }
  return children;
}

std::vector<devserver::library::Entry> LibraryUiTest::entriesOf(int tagId) const {
  return devserver::library::entriesOfTag(tagId, server_.imageBaseUrl()).value_or(std::vector<devserver::library::Entry>{});
}

void LibraryUiTest::executeSql(const std::string& sql) {
  sqlite3* db = nullptr;
  // ASSERT_EQ leaves the method early if the store's file cannot be opened.
  ASSERT_EQ(sqlite3_open((dataFolder() / "varnelo.sqlite").c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

}  // namespace librarytest
