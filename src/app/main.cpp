// varnelo [URL | --notify JSON]...
// The application in its window: the phone screen on the desktop. A second launch hands its URLs (the
// QQ login callback) and notifications to the running one.
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <memory>

#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "platform/services/push_client.h"
#include "platform/window/application.h"
#include "platform/window/native_window.h"

namespace {

struct Running {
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
  if (minimised) {
    running.delegate->applicationWillResignActive();
    running.delegate->applicationDidEnterBackground();
  } else {
    running.delegate->applicationWillEnterForeground();
    running.delegate->applicationDidBecomeActive();
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  Running running;
  window::Application application({
      .activate =
          [&running](window::Application& app) {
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
