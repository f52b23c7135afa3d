/*
 * Turns each launch's arguments into URLs and notification payloads and hands them to the
 * application's handlers through a GtkApplication. Because the application handles the command
 * line itself, every launch's arguments reach onCommandLine in the running instance, the first
 * launch's included. onCommandLine parses them, activates, and then delivers each URL followed by
 * each payload. onActivate runs the activate handler only once; later activations bring the active
 * window forward. The signals carry `this`, so the Application must outlive run().
 */
#include "platform/window/application.h"

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/nested_wait.h"
#include "platform/foundation/run_loop.h"

namespace window {

// Stops at the first bad argument. For example, ["--notify", "{\"a\":1}", "x:y"] gives one payload
// and one URL. A lone "-" is not taken as an option: it goes to the URL check.
std::string parseLaunchArguments(const std::vector<std::string>& arguments, LaunchArguments* parsed) {
  LaunchArguments result;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--notify") {
      if (i + 1 == arguments.size()) return "--notify needs a JSON payload";
      // Parsing without exceptions turns malformed text into a discarded value. The next line
      // rejects that, and also any valid JSON that is not an object, such as an array or a number.
      nlohmann::json payload = nlohmann::json::parse(arguments[++i], nullptr, /*allow_exceptions=*/false);
      if (payload.is_discarded() || !payload.is_object()) return "--notify needs a JSON object: " + arguments[i];
      result.notifications.push_back(std::move(payload));
    } else if (argument.size() > 1 && argument[0] == '-') {
      return "unknown option " + argument;
    } else if (g_uri_is_valid(argument.c_str(), G_URI_FLAGS_NONE, nullptr)) {
      result.urls.push_back(argument);
    } else {
      return "not a URL: " + argument;
    }
  }
  // `parsed` is written only on success, so an error leaves the caller's struct as it was.
  if (parsed) *parsed = std::move(result);
  return {};
}

struct Application::Callbacks {
  static void onActivate(GApplication*, gpointer data) {
    auto* self = static_cast<Application*>(data);
    if (self->activated_) {
      // A later launch: bring the window forward.
      if (GtkWindow* window = gtk_application_get_active_window(self->app_)) gtk_window_present(window);
      return;
    }
    self->activated_ = true;
    // GApplication counts a hold while the first window is built; windows hold it afterwards.
    if (self->handlers_.activate) self->handlers_.activate(*self);
  }

  static int onCommandLine(GApplication* app, GApplicationCommandLine* commandLine, gpointer data) {
    auto* self = static_cast<Application*>(data);
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(commandLine, &argc);
    // Skips the program name; min(argc, 1) keeps an empty argv from being read past its end.
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    g_strfreev(argv);
    LaunchArguments launch;
    const std::string error = parseLaunchArguments(arguments, &launch);
    if (!error.empty()) {
      g_application_command_line_printerr(commandLine, "%s\n", error.c_str());
      // The launch still fails with status 2 and delivers nothing.
      if (!self->activated_) g_application_activate(app);  // a first launch still opens
      return 2;
    }
    // Activating first lets the activate handler build the window before the first URL reaches
    // openURL.
    g_application_activate(app);
    // A later launch's arguments may arrive while a nested wait of the main loop is open; the application
    // gets them after it (nested_wait.h), in order.
    const auto handOver = [](std::function<void()> work) {
      if (foundation::NestedWait::isOpen()) {
        foundation::RunLoop::main().post(std::move(work));
      } else {
        work();
      }
    };
    for (const std::string& url : launch.urls) {
      // All URLs are handed over before any payload, whatever their order on the command line. The
      // posted tasks hold `self`, so the Application must still exist when they run.
      if (self->handlers_.openURL) handOver([self, url] { self->handlers_.openURL(url); });
    }
    for (const nlohmann::json& payload : launch.notifications) {
      if (self->handlers_.remoteNotification) {
        handOver([self, payload] { self->handlers_.remoteNotification(payload); });
      }
    }
    return 0;
  }
};

Application::Application(Handlers handlers, std::string id, bool unique) : handlers_(std::move(handlers)) {
  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  // Without uniqueness, every launch is its own primary instance and never forwards to another.
  if (!unique) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  app_ = gtk_application_new(id.c_str(), flags);
  g_signal_connect(app_, "activate", G_CALLBACK(Callbacks::onActivate), this);
  g_signal_connect(app_, "command-line", G_CALLBACK(Callbacks::onCommandLine), this);
}

Application::~Application() { g_object_unref(app_); }

// In a launch that forwards its arguments, the status returned is the one the running instance's
// command-line handler gave: 0, or 2 on a bad argument.
int Application::run(int argc, char** argv) { return g_application_run(G_APPLICATION(app_), argc, argv); }

void Application::quit() { g_application_quit(G_APPLICATION(app_)); }

}  // namespace window
