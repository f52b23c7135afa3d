// The tours' fixture: the whole application as `varnelo` runs it (the delegate, the application's screens,
// the real window, the development service in the same process), driven only by pointer and key events sent
// through the X server, with the helpers every tour step uses (click, drag, type, settle, picture).
//
// With VARNELO_TOUR_PICTURES naming a folder, every step leaves a picture of the window there
// (scripts/run --tour DIR).
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/register_vc.h"
#include "account/start_vc.h"
#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "app/embedded_service.h"
#include "model/review_plain.h"
#include "model/user.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/reachability.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/window/hosted_widget.h"
#include "platform/window/native_window.h"
#include "support/environment_fixture.h"
#include "support/ui_driver.h"
#include "x_input.h"

namespace tourtest {

using namespace std::chrono_literals;
using foundation::RunLoop;
using graphics::Point;

inline bool gtkAvailable() {
  static const bool available = gtk_init_check(nullptr, nullptr);
  return available;
}

// Counts the emissions of an event signal on any widget; an emission hook sees them even when a handler
// stops the emission.
struct EventCounter {
  explicit EventCounter(const char* signal) {
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));  // the signals exist once the class does
    signal_ = g_signal_lookup(signal, GTK_TYPE_WIDGET);
    hook_ = g_signal_add_emission_hook(signal_, 0, &EventCounter::seen, this, nullptr);
  }
  ~EventCounter() { g_signal_remove_emission_hook(signal_, hook_); }
  static gboolean seen(GSignalInvocationHint*, guint, const GValue*, gpointer self) {
    ++static_cast<EventCounter*>(self)->count;
    return TRUE;
  }
  guint signal_ = 0;
  gulong hook_ = 0;
  int count = 0;
};

class Tour : public testsupport::AppTest {
 protected:
  void SetUp() override {
    if (!gtkAvailable()) GTEST_SKIP() << "no X display (scripts/test runs the tests under Xvfb)";
    motions_ = std::make_unique<EventCounter>("motion-notify-event");
    presses_ = std::make_unique<EventCounter>("button-press-event");
    releases_ = std::make_unique<EventCounter>("button-release-event");
    keys_ = std::make_unique<EventCounter>("key-release-event");
    network_->setConnection(services::NetworkStatus::WiFi);
    network_->setResolvable("127.0.0.1", true);
    services::NetworkSource::install(network_);
    if (const char* folder = std::getenv("VARNELO_TOUR_PICTURES"); folder && *folder) {
      pictures_ = folder;
      std::filesystem::create_directories(pictures_);
    }
    service_ = EmbeddedService::start(dataFolder() / "service");
    launch();
  }

  void TearDown() override {
    ui::ProgressOverlay::dismiss();
    if (delegate_) delegate_->applicationWillTerminate();
    native_.reset();
    delegate_.reset();
    RunLoop::main().runUntilIdle();
    service_.reset();
    services::NetworkSource::install(nullptr);
  }

  // The application's launch as main() does it, in its window at a fixed place of the screen.
  void launch() {
    delegate_ = std::make_shared<AppDelegate>(applicationScreens());
    delegate_->application_didFinishLaunchingWithOptions(nlohmann::json::object());
    native_ = std::make_unique<window::NativeWindow>(delegate_->window());
    gtk_window_move(GTK_WINDOW(native_->gtkWindow()), 40, 40);
    native_->present();
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
      int x = 0, y = 0;
      if (GdkWindow* shown = gtk_widget_get_window(native_->drawingArea())) gdk_window_get_origin(shown, &x, &y);
      return native_->framesDrawn() > 0 && gtk_widget_get_mapped(native_->drawingArea()) && x == 40 && y == 40;
    }, 20s));
    input_ = std::make_unique<testsupport::XInput>(native_->drawingArea());
    input_->focus();
    ui_ = std::make_unique<testsupport::UiDriver>(delegate_->window());
  }

  ui::Window& window() { return *delegate_->window(); }

  // Waits (at most 20 s of wall time) until `condition` holds.
  bool waitFor(const std::function<bool()>& condition) { return RunLoop::main().runUntil(condition, 20s); }

  // The pointer's steps, each waited for until GTK has handed it to the window.
  int pointerEvents() const { return motions_->count + presses_->count + releases_->count; }
  void pointerEvent(const std::function<void()>& send) {
    const int before = pointerEvents();
    send();
    ASSERT_TRUE(waitFor([&] { return pointerEvents() > before; }));
    RunLoop::main().runUntilIdle();
  }
  // Moves the pointer. The window hears motion only while the button is down (a finger on the glass);
  // other moves reach the X server before the next press, which is all they need.
  void moveTo(Point at) {
    if (pointer_ && pointer_->x == at.x && pointer_->y == at.y) return;
    pointer_ = at;
    if (buttonDown_) {
      pointerEvent([&] { input_->moveTo(at); });
    } else {
      input_->moveTo(at);
    }
  }
  void button(bool down) {
    buttonDown_ = down;
    pointerEvent([&] { input_->button(1, down); });
  }
  void click(Point at) {
    moveTo(at);
    button(true);
    button(false);
  }
  void click(const ui::View& view) { click(ui_->centerOf(view)); }
  // Clicks the front-most view showing `text`.
  void clickText(const std::string& text) {
    auto view = ui_->findByText(text);
    ASSERT_TRUE(view) << "nothing shows " << text;
    click(*view);
  }
  // A finger's drag: down at `from`, `steps` moves `seconds` of clock time apart, up at `to`.
  void drag(Point from, Point to, int steps = 8, double seconds = 0.15) {
    moveTo(from);
    button(true);
    for (int i = 1; i <= steps; ++i) {
      advance(std::chrono::duration_cast<foundation::Duration>(std::chrono::duration<double>(seconds / steps)));
      const double t = double(i) / steps;
      moveTo(Point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    button(false);
  }
  // Types ASCII text key by key on the server's US layout.
  void type(const std::string& text) {
    for (const char c : text) {
      const int before = keys_->count;
      switch (c) {
        case '@':
          input_->modifier(GDK_KEY_Shift_L, true);
          input_->key(GDK_KEY_2);
          input_->modifier(GDK_KEY_Shift_L, false);
          break;
        case '.': input_->key(GDK_KEY_period); break;
        default: input_->key(static_cast<unsigned char>(c)); break;
      }
      ASSERT_TRUE(waitFor([&] { return keys_->count > before; })) << "key " << c;
    }
    RunLoop::main().runUntilIdle();
  }
  // Lets the screen's animations end (clock time).
  void settle() {
    advance(1s);
    RunLoop::main().runUntilIdle();
  }
  // The step's picture, when pictures are asked for.
  void picture(const std::string& step) {
    if (pictures_.empty()) return;
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++pictureCount_);
    EXPECT_TRUE(window::renderPng(window(), pictures_ / (name + step + ".png"))) << step;
  }

  template <typename Screen>
  std::shared_ptr<Screen> top() {
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(window().rootViewController());
    return navigation ? std::dynamic_pointer_cast<Screen>(navigation->topViewController()) : nullptr;
  }

  std::shared_ptr<services::ManualNetworkSource> network_ = std::make_shared<services::ManualNetworkSource>();
  std::unique_ptr<EmbeddedService> service_;
  std::shared_ptr<AppDelegate> delegate_;
  std::unique_ptr<window::NativeWindow> native_;
  std::unique_ptr<testsupport::XInput> input_;
  std::unique_ptr<testsupport::UiDriver> ui_;
  std::filesystem::path pictures_;
  int pictureCount_ = 0;
  std::optional<Point> pointer_;
  bool buttonDown_ = false;
  std::unique_ptr<EventCounter> motions_, presses_, releases_, keys_;
};

}  // namespace tourtest
