// The desktop application: one GtkApplication with a fixed id, so that a second launch hands its
// arguments to the running instance instead of opening a second one.
//
// Arguments, at the first launch and at every later one: a URL (anything with a scheme, such as the
// login callback "tencent…://…") is an opened URL; "--notify JSON" delivers a remote notification
// (the push stand-in's payload). A bad argument is reported on the launching terminal, with exit
// status 2, and nothing of that launch is delivered.
//
// GTK's main loop runs the application; the main run loop's tasks and timers run inside it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

typedef struct _GtkApplication GtkApplication;  // GTK's own declaration; gtk.h stays out of this header

namespace window {

// One launch's hand-offs, in the order given.
struct LaunchArguments {
  std::vector<std::string> urls;
  std::vector<nlohmann::json> notifications;
};
// Parses the arguments after the program name. Returns an error text, empty when they are good.
std::string parseLaunchArguments(const std::vector<std::string>& arguments, LaunchArguments* parsed);

class Application {
 public:
  static constexpr const char* kApplicationId = "org.varnelo.Moulan";

  struct Handlers {
    // The first launch, before its hand-offs: build the window(s) here.
    std::function<void(Application&)> activate;
    std::function<void(const std::string& url)> openURL;
    std::function<void(const nlohmann::json& payload)> remoteNotification;
  };

  // `unique`: later launches hand over to the first (needs the session bus); tests pass false.
  explicit Application(Handlers handlers, std::string id = kApplicationId, bool unique = true);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs until the last window closes or quit(). In a second launch: hands the arguments to the
  // running instance and returns its exit status.
  int run(int argc, char** argv);
  void quit();
  GtkApplication* gtkApplication() const { return app_; }

 private:
  struct Callbacks;
  Handlers handlers_;
  GtkApplication* app_ = nullptr;
  bool activated_ = false;
};

}  // namespace window
