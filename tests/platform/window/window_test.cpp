// The window on a real X server (Xvfb under scripts/test): real pointer and key events go in through
// the X server (XTest) and GTK, and what the server shows is compared with our own rendering.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/foundation/nested_wait.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/gesture.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/window/hosted_widget.h"
#include "platform/window/native_window.h"
#include "support/environment_fixture.h"
#include "x_input.h"

namespace {

using namespace std::chrono_literals;
using foundation::RunLoop;
using graphics::Color;
using graphics::Point;
using graphics::Rect;
using testsupport::XInput;

bool gtkAvailable() {
  static const bool available = gtk_init_check(nullptr, nullptr);
  return available;
}

// What the X server shows in the drawing area, as an image.
graphics::ImagePtr screenshot(GtkWidget* area) {
  gdk_display_sync(gtk_widget_get_display(area));
  const int width = gtk_widget_get_allocated_width(area), height = gtk_widget_get_allocated_height(area);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gtk_widget_get_window(area), 0, 0, width, height);
  if (!pixbuf) return nullptr;
  std::vector<uint32_t> pixels(size_t(width) * height);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = data + y * stride + x * channels;
      pixels[size_t(y) * width + x] = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  }
  g_object_unref(pixbuf);
  return graphics::Image::fromPixels(width, height, std::move(pixels));
}

// The share of pixels whose colour differs by more than `tolerance` in some channel.
double differingShare(const graphics::Image& a, const graphics::Image& b, int tolerance) {
  if (a.width() != b.width() || a.height() != b.height()) return 1;
  size_t differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const graphics::Rgba8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
      if (std::abs(p.red - q.red) > tolerance || std::abs(p.green - q.green) > tolerance ||
          std::abs(p.blue - q.blue) > tolerance) {
        ++differing;
      }
    }
  }
  return double(differing) / (double(a.width()) * a.height());
}

class WindowTest : public testsupport::AppTest {
 protected:
  void SetUp() override {
    if (!gtkAvailable()) GTEST_SKIP() << "no X display (scripts/test runs the tests under Xvfb)";
    window_ = ui::Window::create(graphics::Size{200, 300});
    window_->setBackgroundColor(Color{0.95, 0.95, 0.9, 1});
    window_->makeKeyAndVisible();
  }

  // Opens the native window and waits until the server shows its first frame.
  void open() {
    native_ = std::make_unique<window::NativeWindow>(window_);
    // Away from the corner where other toplevels appear (there is no window manager to stack them).
    gtk_window_move(GTK_WINDOW(native_->gtkWindow()), 1000, 40);
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
      int x = 0, y = 0;
      if (GdkWindow* shown = gtk_widget_get_window(native_->drawingArea())) gdk_window_get_origin(shown, &x, &y);
      return native_->framesDrawn() > 0 && gtk_widget_get_mapped(native_->drawingArea()) && x == 1000 && y == 40;
    }, 10s));
    input_ = std::make_unique<XInput>(native_->drawingArea());
  }

  // Runs the loops until a frame drawn after now has reached the screen.
  void waitForFrame() {
    const int drawn = native_->framesDrawn();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return native_->framesDrawn() > drawn; }, 10s));
  }

  void TearDown() override {
    native_.reset();
    RunLoop::main().runUntilIdle();
  }

  std::shared_ptr<ui::Window> window_;
  std::unique_ptr<window::NativeWindow> native_;
  std::unique_ptr<XInput> input_;
};

std::shared_ptr<ui::Button> addButton(ui::View& parent, const Rect& frame, int* taps) {
  auto button = ui::Button::create(frame);
  button->setTitle("Tap");
  button->setBackgroundColor(Color{0.2, 0.4, 0.8, 1});
  button->addAction(ui::ControlEvent::TouchUpInside, [taps](ui::Control&) { ++*taps; });
  parent.addSubview(button);
  return button;
}

TEST_F(WindowTest, ClickRunsTheButtonsActionOnlyInsideIt) {
  int taps = 0;
  auto button = addButton(*window_->screenLayer(), Rect(20, 40, 120, 44), &taps);
  open();
  input_->click(Point{80, 62});
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return taps == 1; }, 10s));
  // A press and release outside the button, then inside it again: only the second counts.
  input_->click(Point{80, 200});
  input_->click(Point{30, 50});
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return taps == 2; }, 10s));
  EXPECT_EQ(taps, 2);
}

TEST_F(WindowTest, ReleaseAfterTheTouchedViewWasRemovedIsHarmless) {
  int taps = 0;
  auto button = addButton(*window_->screenLayer(), Rect(20, 40, 120, 44), &taps);
  open();
  input_->moveTo(Point{80, 62});
  input_->button(1, true);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return button->isHighlighted(); }, 10s));
  button->removeFromSuperview();
  button.reset();
  input_->button(1, false);
  // Then a new touch on the emptied window, to see the window still routes touches.
  auto second = addButton(*window_->screenLayer(), Rect(20, 140, 120, 44), &taps);
  input_->click(Point{80, 162});
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return taps == 1; }, 10s));
}

// A nested wait (a synchronous evaluation waiting for the page) iterates GLib's context while its caller
// holds references into the tree: a click that arrives meanwhile reaches the window, which handles it
// after the wait, not under the caller.
TEST_F(WindowTest, AClickDuringANestedWaitIsHandledAfterTheWaitEnds) {
  int taps = 0;
  auto button = addButton(*window_->screenLayer(), Rect(20, 40, 120, 44), &taps);
  open();
  int releases = 0;  // an emission hook sees the release even though the window's handler stops it
  const guint signal = g_signal_lookup("button-release-event", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(
      signal, 0, [](GSignalInvocationHint*, guint, const GValue*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return TRUE;
      },
      &releases, nullptr);
  int tapsInside = -1;
  {
    const foundation::NestedWait wait;
    input_->click(Point{80, 62});
    bool timedOut = false;
    const guint bound = g_timeout_add_seconds(10, [](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &timedOut);
    while (releases == 0 && !timedOut) g_main_context_iteration(nullptr, TRUE);
    if (!timedOut) g_source_remove(bound);
    tapsInside = taps;
  }
  g_signal_remove_emission_hook(signal, hook);
  ASSERT_EQ(releases, 1) << "the click never reached the window";
  EXPECT_EQ(tapsInside, 0) << "the click was handled inside the wait";
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return taps == 1; }, 10s));
  // And the window takes clicks as before.
  input_->click(Point{80, 62});
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return taps == 2; }, 10s));
}

class Rows final : public ui::TableViewDataSource {
 public:
  int tableView_numberOfRowsInSection(ui::TableView&, int) override { return 100; }
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
    ui::TableViewCellPtr cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = ui::TableViewCell::create("row");
    cell->textLabel()->setText("Row " + std::to_string(path.row));
    return cell;
  }
};

TEST_F(WindowTest, WheelScrollsTheTableUnderThePointerWithinItsRange) {
  auto rows = std::make_shared<Rows>();
  auto table = ui::TableView::create(Rect(0, 50, 200, 200));
  table->setDataSource(rows);
  window_->screenLayer()->addSubview(table);
  int taps = 0;
  addButton(*window_->screenLayer(), Rect(0, 260, 200, 40), &taps);  // outside the table
  open();
  input_->moveTo(Point{100, 150});
  for (int notch = 0; notch < 3; ++notch) {
    input_->button(5, true);  // the wheel turned towards the user
    input_->button(5, false);
  }
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return table->contentOffset().y >= 3 * 40; }, 10s));
  const double scrolled = table->contentOffset().y;
  // Far past the top: the offset stops at the start of the range.
  for (int notch = 0; notch < 10; ++notch) {
    input_->button(4, true);
    input_->button(4, false);
  }
  // The wheel over a view that does not scroll moves nothing; a click there marks that all came in.
  input_->moveTo(Point{100, 280});
  input_->button(5, true);
  input_->button(5, false);
  input_->click(Point{100, 280});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return taps == 1; }, 10s));
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(table->contentOffset().y, table->minimumContentOffset().y);
}

TEST_F(WindowTest, TypedKeysAndEditingKeysReachTheFirstResponderAndTheClipboard) {
  auto field = ui::TextField::create(Rect(10, 40, 180, 30));
  field->setBackgroundColor(Color::white());
  window_->screenLayer()->addSubview(field);
  open();
  input_->focus();
  input_->moveTo(Point{100, 150});
  ASSERT_TRUE(field->becomeFirstResponder());
  input_->key(GDK_KEY_h);
  input_->key(GDK_KEY_i);
  input_->modifier(GDK_KEY_Shift_L, true);  // Shift+1 types "!" on the server's US layout
  input_->key(GDK_KEY_1);
  input_->modifier(GDK_KEY_Shift_L, false);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return field->text() == "hi!"; }, 10s)) << field->text();
  input_->key(GDK_KEY_BackSpace);
  input_->key(GDK_KEY_Home);
  input_->key(GDK_KEY_Delete);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return field->text() == "i"; }, 10s)) << field->text();
  // Cut to the desktop clipboard, then paste twice.
  input_->controlKey(GDK_KEY_a);
  input_->controlKey(GDK_KEY_x);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return field->text().empty(); }, 10s)) << field->text();
  EXPECT_EQ(ui::Pasteboard::general().string(), "i");
  input_->controlKey(GDK_KEY_v);
  input_->controlKey(GDK_KEY_v);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return field->text() == "ii"; }, 10s)) << field->text();

  // The keyboard panel is part of the picture, on screen as in our rendering.
  advance(1s);
  ASSERT_TRUE(window_->keyboard().isShown());
  waitForFrame();
  const graphics::ImagePtr shown = screenshot(native_->drawingArea());
  ASSERT_TRUE(shown);
  EXPECT_LT(differingShare(*shown, *window::renderImage(*window_), 24), 0.01);
}

TEST_F(WindowTest, ControlWheelIsAPinchThatEndsAfterTheLastNotch) {
  auto target = ui::View::create(Rect(0, 0, 200, 300));
  std::vector<std::pair<ui::GestureRecognizer::State, double>> seen;
  target->addGestureRecognizer(ui::PinchGesture::create([&](ui::PinchGesture& pinch) {
    seen.emplace_back(pinch.state(), pinch.scale());
  }));
  window_->screenLayer()->addSubview(target);
  open();
  input_->moveTo(Point{100, 150});
  input_->modifier(GDK_KEY_Control_L, true);
  for (int notch = 0; notch < 2; ++notch) {
    input_->button(4, true);  // away from the user: zoom in
    input_->button(4, false);
  }
  input_->modifier(GDK_KEY_Control_L, false);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen.size() >= 3; }, 10s));
  EXPECT_EQ(seen.front().first, ui::GestureRecognizer::State::Began);
  EXPECT_GT(seen.back().second, 1.2);
  EXPECT_NE(seen.back().first, ui::GestureRecognizer::State::Ended);
  advance(1s);
  EXPECT_EQ(seen.back().first, ui::GestureRecognizer::State::Ended);
}

class Screen final : public ui::ViewController {
 public:
  explicit Screen(std::string title) { setTitle(std::move(title)); }
};

TEST_F(WindowTest, EscapeActsAsTheBackButton) {
  auto navigation = ui::NavigationController::create(std::make_shared<Screen>("first"));
  window_->setRootViewController(navigation);
  navigation->pushViewController(std::make_shared<Screen>("second"), false);
  open();
  input_->focus();
  input_->moveTo(Point{100, 150});
  input_->key(GDK_KEY_Escape);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return navigation->viewControllers().size() == 1; }, 10s));
  advance(1s);  // the pop's slide
  // At the root there is no back button: Escape does nothing. A click after it, on a button over the
  // screen, tells when the key has been handled (the server delivers events in order).
  int taps = 0;
  addButton(*window_->overlayLayer(), Rect(0, 250, 200, 50), &taps);
  input_->key(GDK_KEY_Escape);
  input_->click(Point{100, 275});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return taps == 1; }, 10s));
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(WindowTest, ScreenShowsWhatOurRenderingDrawsAndFollowsChanges) {
  auto header = ui::View::create(Rect(0, 0, 200, 64));
  header->setBackgroundColor(Color{0.9, 0.3, 0.2, 1});
  auto label = ui::Label::create(Rect(10, 80, 180, 30));
  label->setText("墨岚 Hello");
  auto card = ui::View::create(Rect(30, 130, 140, 100));
  card->setBackgroundColor(Color{0.2, 0.6, 0.3, 1});
  card->layer().cornerRadius = 12;
  for (const auto& v : {header, ui::ViewPtr(label), card}) window_->screenLayer()->addSubview(v);
  open();

  auto compare = [&](const char* when) {
    SCOPED_TRACE(when);
    const graphics::ImagePtr shown = screenshot(native_->drawingArea());
    const graphics::ImagePtr ours = window::renderImage(*window_);
    EXPECT_TRUE(shown && ours);
    if (shown && ours) {
      EXPECT_LT(differingShare(*shown, *ours, 24), 0.01);
    }
    return shown;
  };
  compare("first frame");
  // A change made in a task of the main run loop reaches the screen in a later frame.
  RunLoop::main().post([&] { card->setBackgroundColor(Color{0.1, 0.1, 0.7, 1}); });
  waitForFrame();
  const graphics::ImagePtr shown = compare("after the change");
  ASSERT_TRUE(shown);
  const graphics::Rgba8 middle = shown->pixelAt(100, 180);
  EXPECT_LT(middle.red, 60);
  EXPECT_GT(middle.blue, 140);
}

TEST_F(WindowTest, HostedWidgetFollowsItsViewAndShowsInRenderings) {
  auto holder = ui::View::create(Rect(20, 100, 100, 80));
  window_->screenLayer()->addSubview(holder);
  GtkWidget* widget = gtk_drawing_area_new();
  g_signal_connect(widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    return TRUE;
  }), nullptr);
  window::hostWidget(holder, widget, [] { return graphics::Image::filled(100, 80, Color{1, 0, 1, 1}); });
  open();

  auto allocation = [&] {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return Rect(a.x, a.y, a.width, a.height);
  };
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return allocation() == Rect(20, 100, 100, 80); }, 10s));
  EXPECT_TRUE(gtk_widget_get_visible(widget));
  // The real screen and our rendering both show the widget over the drawing.
  const graphics::Rgba8 magenta{255, 0, 255, 255};
  EXPECT_TRUE(RunLoop::main().runUntil([&] {
    const graphics::ImagePtr shown = screenshot(native_->drawingArea());
    return shown && shown->pixelAt(70, 140) == magenta;
  }, 10s));
  EXPECT_EQ(window::renderImage(*window_)->pixelAt(70, 140), magenta);

  RunLoop::main().post([&] { holder->setFrame(Rect(50, 20, 60, 40)); });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return allocation() == Rect(50, 20, 60, 40); }, 10s));
  RunLoop::main().post([&] { holder->setHidden(true); });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return !gtk_widget_get_visible(widget); }, 10s));
  EXPECT_NE(window::renderImage(*window_)->pixelAt(70, 140), magenta);

  // The view's end ends the hosting: the widget leaves the window.
  g_object_ref(widget);
  holder->removeFromSuperview();
  holder.reset();
  EXPECT_EQ(window::detail::hostedWidgets().size(), 0u);
  EXPECT_EQ(gtk_widget_get_parent(widget), nullptr);
  g_object_unref(widget);
}

}  // namespace
