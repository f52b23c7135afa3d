// Driving the user interface in tests: a key window, finding what is on screen, touches, time and
// screenshots.
//
// "On screen" means in the window's tree with the view and all its ancestors shown (not hidden, and
// at least 0.01 opaque as drawn now, mid-animation included). Touches go through the window like a finger's: to whatever lies on top at that point.
// Every action runs the main run loop until idle afterwards; time passes only through advance().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "support/environment_fixture.h"

namespace testsupport {

class UiDriver {
 public:
  explicit UiDriver(std::shared_ptr<ui::Window> window) : window_(std::move(window)) {}

  ui::Window& window() const { return *window_; }

  // --- Finding (front-most first) ----------------------------------------------------------------
  std::vector<ui::ViewPtr> findAll(const std::function<bool(const ui::View&)>& matches) const;
  // Views whose displayed text (a label's text, a button's title) is exactly `text`.
  std::vector<ui::ViewPtr> findAllByText(std::string_view text) const;
  // The front-most view showing `text`, or none.
  ui::ViewPtr findByText(std::string_view text) const;
  bool isShowing(std::string_view text) const { return findByText(text) != nullptr; }
  ui::ViewPtr findByTag(int tag) const;
  template <typename T>
  std::vector<std::shared_ptr<T>> findAllOfType() const {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& v : findAll([](const ui::View& v) { return dynamic_cast<const T*>(&v) != nullptr; })) {
      found.push_back(std::dynamic_pointer_cast<T>(v));
    }
    return found;
  }
  template <typename T>
  std::shared_ptr<T> findOfType() const {
    auto all = findAllOfType<T>();
    return all.empty() ? nullptr : all.front();
  }
  // The centre of a view's bounds in window coordinates.
  graphics::Point centerOf(const ui::View& view) const;

  // --- Touches -----------------------------------------------------------------------------------
  void tap(graphics::Point point);
  void tap(const ui::View& view) { tap(centerOf(view)); }
  // Taps the front-most view showing `text`; false (and no touch) when there is none.
  bool tapText(std::string_view text);
  // Puts a finger down at `from`, moves it to `to` in `steps` equal moves spread over `seconds` of clock
  // time, and lifts it there.
  void drag(graphics::Point from, graphics::Point to, int steps = 10, double seconds = 0.2);
  // Holds a finger still at the point for `seconds` of clock time, then lifts it.
  void longPress(graphics::Point point, double seconds);
  void longPress(const ui::View& view, double seconds) { longPress(centerOf(view), seconds); }
  // A wheel (or touchpad) step at the point, as the window delivers it; false when nothing moved.
  bool scrollWheel(graphics::Point at, graphics::Point delta);
  // Scrolls the row into view (no animation) and taps its cell; false when the row does not exist.
  bool tapRow(ui::TableView& table, ui::IndexPath path);
  // --- Text input --------------------------------------------------------------------------------
  // The text field or text view whose placeholder is `placeholder` (front-most first), or none.
  ui::ViewPtr findTextInput(std::string_view placeholder) const;
  // Taps that input (it becomes first responder); false when there is none.
  bool tapTextField(std::string_view placeholder);
  // Types into the first responder as the keyboard does (dropped without one).
  void typeText(std::string_view text);
  // The window's keyboard: delete, return, caret moves, pre-edit text, copy and paste.
  ui::Keyboard& keyboard() const { return window_->keyboard(); }

  // Single steps, for sequences the helpers above do not cover.
  void touchDown(graphics::Point point);
  void touchMove(graphics::Point point);
  void touchUp(graphics::Point point);

  // --- Time and pictures -------------------------------------------------------------------------
  // Moves the manual clock, firing timers and animation completions in order.
  void advance(double seconds);
  void runUntilIdle();
  graphics::ImagePtr snapshot() const;
  // The window with its overlays as a PNG file.
  bool screenshot(const std::filesystem::path& path) const;

 private:
  std::shared_ptr<ui::Window> window_;
};

// AppTest with a key window of the main screen's size and a driver for it.
class UiTest : public AppTest {
 protected:
  UiTest();
  ~UiTest() override;

  ui::Window& window() { return *window_; }
  UiDriver& ui() { return driver_; }

 private:
  std::shared_ptr<ui::Window> window_;
  UiDriver driver_;
};

}  // namespace testsupport
