/*
 * Checks launch-argument parsing and the order of events on first launch. parseLaunchArguments
 * returns an empty string on success and fills in the URL and notification lists. The application
 * test runs GTK's loop: activate opens a native window and posts a task on the main run loop, the
 * launch arguments then arrive as openURL and remoteNotification callbacks, and the posted task
 * closes the window and quits.
 */
#include "platform/window/application.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/run_loop.h"
#include "platform/ui/window.h"
#include "platform/window/native_window.h"
#include "support/environment_fixture.h"

namespace {

using foundation::RunLoop;

// Per the cases, a bare word without "://", an unknown flag, or --notify without a following JSON
// object is refused. Valid URLs and --notify pairs may be mixed and repeated.
TEST(LaunchArgumentsTest, UrlsAndNotificationsAreHandedOnAndBadArgumentsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    bool good;
    size_t urls;
    size_t notifications;
  };
  const Case cases[] = {
      {{}, true, 0, 0},
      {{"tencent101"}, false, 0, 0},
      {{"tencent101://auth?code=1"}, true, 1, 0},
      {{"--notify", R"({"aps":{"alert":"hi"}})"}, true, 0, 1},
      {{"--notify", R"({"a":1})", "varnelo://open", "--notify", "{}"}, true, 1, 2},
      {{"--notify"}, false, 0, 0},
      {{"--notify", "{not json"}, false, 0, 0},
      {{"--notify", "[1,2]"}, false, 0, 0},
      {{"--verbose"}, false, 0, 0},
      {{"just words"}, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    window::LaunchArguments parsed;
    const std::string error = window::parseLaunchArguments(c.arguments, &parsed);
    EXPECT_EQ(error.empty(), c.good) << error;
    // Counts are checked only for accepted lists.
    if (!c.good) continue;
    EXPECT_EQ(parsed.urls.size(), c.urls);
    EXPECT_EQ(parsed.notifications.size(), c.notifications);
  }
}

class ApplicationTest : public testsupport::AppTest {};

TEST_F(ApplicationTest, FirstLaunchOpensTheWindowThenDeliversItsArgumentsUnderGtksLoop) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X display";
  std::vector<std::string> events;
  std::unique_ptr<window::NativeWindow> native;
  // This is set after construction, since the callbacks are built before app exists.
  window::Application* running = nullptr;
  window::Application app(
      {.activate =
           [&](window::Application& a) {
             events.push_back("activate");
             native = std::make_unique<window::NativeWindow>(ui::Window::create(graphics::Size{100, 100}),
                                                             a.gtkApplication());
             // Our loop's tasks run under GTK's loop: this one ends it.
             RunLoop::main().post([&] {
               events.push_back("task");
               native.reset();
               running->quit();
             });
           },
       .openURL = [&](const std::string& url) { events.push_back("url " + url); },
       .remoteNotification = [&](const nlohmann::json& payload) { events.push_back("notify " + payload.dump()); }},
      "org.varnelo.MoulanTest", /*unique=*/false);
  running = &app;
  // argv[0] is the program name, hence the count of 4.
  const char* argv[] = {"varnelo", "varnelo://note/1", "--notify", R"({"type":2})"};
  EXPECT_EQ(app.run(4, const_cast<char**>(argv)), 0);
  // Both launch arguments arrive after activate but before the task posted inside it.
  EXPECT_EQ(events, (std::vector<std::string>{"activate", "url varnelo://note/1", R"(notify {"type":2})", "task"}));
}

}  // namespace
