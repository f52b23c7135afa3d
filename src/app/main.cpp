// varnelo [URL | --notify JSON]...
// The application in its window: the phone screen on the desktop. A second launch hands its URLs (the
// QQ login callback) and notifications to the running one.
//
// Unless VARNELO_API_BASE_URL names a service, the first launch runs the development service in this
// process (127.0.0.1:8700, or a free port when that one is taken), its state in the data folder's
// "service" folder, and points the application at it.
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "app/embedded_service.h"
#include "app/install_layout.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/push_client.h"
#include "platform/window/application.h"
#include "platform/window/native_window.h"

namespace {

struct Running {
  std::unique_ptr<EmbeddedService> service;  // first member: it outlives the delegate and its last requests
  std::shared_ptr<AppDelegate> delegate;
  std::unique_ptr<window::NativeWindow> window;
  bool minimised = false;
};

// A minimised window is the application in the background; restoring it brings it to the foreground.
gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  const bool minimised = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (minimised == running.minimised || !running.delegate) return FALSE;
  running.minimised = minimised;
  // In a turn of the run loop: the event may come while a nested wait of the main loop is open, whose
  // caller must not see the application change under it (nested_wait.h).
  foundation::RunLoop::main().post([delegate = running.delegate, minimised] {
    if (minimised) {
      delegate->applicationWillResignActive();
      delegate->applicationDidEnterBackground();
    } else {
      delegate->applicationWillEnterForeground();
      delegate->applicationDidBecomeActive();
    }
  });
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code noExecutable;
  if (!foundation::settingInEnvironment("RESOURCES")) {
    if (auto installed = installedResourcesFolder(std::filesystem::read_symlink("/proc/self/exe", noExecutable))) {
      foundation::overrideSetting("RESOURCES", installed->string());
    }
  }
  Running running;
  window::Application application({
      .activate =
          [&running](window::Application& app) {
            if (!EmbeddedService::userNamedService()) {
              try {
                running.service = EmbeddedService::start(foundation::dataFolder() / "service");
              } catch (const std::exception& error) {
                std::cerr << "varnelo: the development service cannot start: " << error.what() << std::endl;
                app.quit();
                return;
              }
              std::cout << "墨岚: development service at " << running.service->server().baseUrl() << ", data in "
                        << foundation::dataFolder().string() << std::endl;
            }
            running.delegate = std::make_shared<AppDelegate>(applicationScreens());
            running.delegate->application_didFinishLaunchingWithOptions(nlohmann::json::object());
            running.window = std::make_unique<window::NativeWindow>(running.delegate->window(), app.gtkApplication());
            g_signal_connect(running.window->gtkWindow(), "window-state-event", G_CALLBACK(onWindowState), &running);
            running.window->present();
          },
      .openURL =
          [&running](const std::string& url) {
            if (running.delegate) running.delegate->application_openURL(url);
          },
      .remoteNotification =
          [](const nlohmann::json& payload) { services::PushClient::shared().handOverNotifyArgument(payload.dump()); },
  });
  const int status = application.run(argc, argv);
  if (running.delegate) running.delegate->applicationWillTerminate();
  running.window.reset();
  return status;
}
