#include "platform/window/native_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <map>

#include "platform/foundation/nested_wait.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/ui/control.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/gesture.h"
#include "platform/window/hosted_widget.h"

namespace window {

using graphics::Point;
using graphics::Rect;

namespace {

// Whether any view of the tree shows something other than its model values (an animation runs).
bool animating(const ui::View& view) {
  const ui::Presentation shown = view.presentation();
  if (shown.alpha != view.alpha() || shown.center != view.center() || shown.bounds != view.bounds() ||
      shown.transform != view.transform()) {
    return true;
  }
  const std::vector<ui::ViewPtr> children = view.subviews();  // held for the walk
  for (const ui::ViewPtr& child : children) {
    if (!child->isHidden() && animating(*child)) return true;
  }
  return false;
}

// The front-most view on screen (drawn last) for which `matches` holds, searching front to back.
ui::ViewPtr frontMost(const ui::ViewPtr& view, const std::function<bool(const ui::View&)>& matches) {
  if (view->isHidden() || view->alpha() < 0.01) return nullptr;
  const std::vector<ui::ViewPtr> children = view->subviews();  // held for the walk
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (ui::ViewPtr found = frontMost(*it, matches)) return found;
  }
  return matches(*view) ? view : nullptr;
}

// The desktop clipboard as the general pasteboard. A URL copied as such is known while the
// clipboard still holds the text this process put there.
class ClipboardPasteboard final : public ui::Pasteboard {
 public:
  ClipboardPasteboard() : clipboard_(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) {}
  std::optional<std::string> string() const override {
    // Waits for the owner's answer (another process) in a nested main loop. The desktop gives no other
    // way to read it while the caller (a paste key) waits; the wait holds the run loop and the window's
    // input and layout (nested_wait.h), so the caller's references stay good.
    const foundation::NestedWait wait;
    gchar* text = gtk_clipboard_wait_for_text(clipboard_);
    if (!text) return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
  }
  void setString(std::string text) override {
    url_.reset();
    gtk_clipboard_set_text(clipboard_, text.data(), int(text.size()));
  }
  std::optional<std::string> url() const override {
    if (!url_ || string() != url_) return std::nullopt;
    return url_;
  }
  void setUrl(std::string url) override {
    gtk_clipboard_set_text(clipboard_, url.data(), int(url.size()));
    url_ = std::move(url);
  }

 private:
  GtkClipboard* clipboard_;
  std::optional<std::string> url_;
};

}  // namespace

struct NativeWindow::State {
  std::shared_ptr<ui::Window> window;
  GtkWidget* toplevel = nullptr;
  GtkWidget* fixed = nullptr;
  GtkWidget* area = nullptr;
  GdkFrameClock* frameClock = nullptr;
  gulong updateHandler = 0;
  std::shared_ptr<void> turns;
  bool frameRequested = false;
  int framesDrawn = 0;
  // Where each hosted widget was last put (in points), to move only what moved.
  std::map<GtkWidget*, Rect> placed;
  GtkIMContext* im = nullptr;
  bool installedPasteboard = false;
  GtkGesture* zoom = nullptr;
  // Input that arrived while a nested wait was open, to be handled after it ended, in order; and whether
  // the task that handles it is posted. Input arriving while some waits keeps the order by waiting too.
  std::deque<std::function<void()>> heldInput;
  bool heldInputPosted = false;
  // Dropped with the state: tasks posted for it find it gone.
  std::shared_ptr<State*> alive = std::make_shared<State*>(this);
  // A run of Ctrl+wheel notches is one pinch; it ends a moment after the last notch.
  bool wheelPinching = false;
  double wheelPinchScale = 1;
  Point wheelPinchAt;
  foundation::TimerHandle wheelPinchEnd;

  // --- Nested waits --------------------------------------------------------------------------------
  // Whether input must wait: a nested wait is open (its caller holds references that input could free),
  // or input that came during one still waits (this comes after it).
  bool holdingInput() const { return foundation::NestedWait::isOpen() || !heldInput.empty(); }

  // Handles `input` after the held input, once no wait is open. The task runs when the run loop may run
  // again, which is after the outermost wait ended.
  void holdInput(std::function<void()> input) {
    heldInput.push_back(std::move(input));
    if (heldInputPosted) return;
    heldInputPosted = true;
    foundation::RunLoop::main().post([weak = std::weak_ptr<State*>(alive)] {
      const auto self = weak.lock();
      if (self) (*self)->releaseInput();
    });
  }

  void releaseInput() {
    heldInputPosted = false;
    while (!heldInput.empty()) {
      if (foundation::NestedWait::isOpen()) {  // a held input opened a wait: the rest waits for its end
        heldInputPosted = true;
        foundation::RunLoop::main().post([weak = std::weak_ptr<State*>(alive)] {
          const auto self = weak.lock();
          if (self) (*self)->releaseInput();
        });
        return;
      }
      std::function<void()> input = std::move(heldInput.front());
      heldInput.pop_front();
      input();
    }
  }

  // Runs the handler of an input event now, or after the held input with a copy of the event.
  template <typename Event>
  gboolean handleOrHold(Event* event, gboolean (*handler)(GtkWidget*, Event*, gpointer), GtkWidget* widget) {
    if (!holdingInput()) return handler(widget, event, this);
    std::shared_ptr<GdkEvent> copy(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)), gdk_event_free);
    holdInput([this, copy, handler, widget] { handler(widget, reinterpret_cast<Event*>(copy.get()), this); });
    return TRUE;
  }

  // --- Frames --------------------------------------------------------------------------------------
  void setNeedsFrame() {
    if (frameRequested || !frameClock) return;
    frameRequested = true;
    gdk_frame_clock_request_phase(frameClock, GDK_FRAME_CLOCK_PHASE_UPDATE);
  }

  // The frame's update phase: lay out, place hosted widgets, then draw in this frame's paint phase.
  static void onUpdate(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<State*>(data);
    self->frameRequested = false;
    if (foundation::NestedWait::isOpen()) {
      // Layout waits with the run loop; the frame comes after the wait (a turn of the loop asks for it).
      foundation::RunLoop::main().post([] {});
      return;
    }
    self->window->layoutIfNeeded();
    self->placeHostedWidgets();
    self->placeInputMethod();
    gtk_widget_queue_draw(self->area);
  }

  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<State*>(data);
    {
      graphics::Canvas canvas(cr);
      if (foundation::NestedWait::isOpen()) {
        ui::drawLaidOutTree(*self->window, canvas);  // as laid out: layout waits with the run loop
      } else {
        ui::drawViewTree(*self->window, canvas);
      }
    }
    ++self->framesDrawn;
    if (animating(*self->window)) self->setNeedsFrame();
    return TRUE;
  }

  static void onRealize(GtkWidget* area, gpointer data) {
    auto* self = static_cast<State*>(data);
    gtk_im_context_set_client_window(self->im, gtk_widget_get_window(area));
    self->frameClock = gtk_widget_get_frame_clock(area);
    self->updateHandler = g_signal_connect(self->frameClock, "update", G_CALLBACK(onUpdate), self);
    self->setNeedsFrame();
  }

  static void onUnrealize(GtkWidget*, gpointer data) {
    auto* self = static_cast<State*>(data);
    gtk_im_context_set_client_window(self->im, nullptr);
    if (self->frameClock) g_signal_handler_disconnect(self->frameClock, self->updateHandler);
    self->frameClock = nullptr;
    self->frameRequested = false;
  }

  static void onDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<State*>(data);
    self->toplevel = self->fixed = self->area = nullptr;
    self->placed.clear();
  }

  // --- Hosted widgets ------------------------------------------------------------------------------
  void placeHostedWidgets() {
    for (const auto& hosted : detail::hostedWidgets()) {
      const ui::ViewPtr view = hosted.view.lock();
      Rect frame;
      const bool shown = view && detail::onScreenIn(*view, *window, &frame);
      GtkWidget* widget = hosted.widget;
      const bool ours = gtk_widget_get_parent(widget) == fixed;
      if (!shown) {
        if (ours) gtk_widget_hide(widget);
        continue;
      }
      const Rect pixels(std::round(frame.x()), std::round(frame.y()), std::round(frame.width()),
                        std::round(frame.height()));
      if (!ours) {
        if (GtkWidget* parent = gtk_widget_get_parent(widget)) {
          gtk_container_remove(GTK_CONTAINER(parent), widget);  // the registry keeps it alive
        }
        gtk_fixed_put(GTK_FIXED(fixed), widget, int(pixels.x()), int(pixels.y()));
        placed[widget] = Rect(pixels.x(), pixels.y(), -1, -1);
      }
      Rect& last = placed[widget];
      if (last.origin != pixels.origin) gtk_fixed_move(GTK_FIXED(fixed), widget, int(pixels.x()), int(pixels.y()));
      if (last.size != pixels.size) gtk_widget_set_size_request(widget, int(pixels.width()), int(pixels.height()));
      last = pixels;
      gtk_widget_show(widget);
    }
    // Forget widgets no longer hosted (the registry took them out and may have let them go).
    std::erase_if(placed, [](const auto& entry) {
      const auto& all = detail::hostedWidgets();
      return std::none_of(all.begin(), all.end(), [&](const detail::Hosted& h) { return h.widget == entry.first; });
    });
  }

  // --- Pointer -------------------------------------------------------------------------------------
  static gboolean onButtonPress(GtkWidget* area, GdkEventButton* event, gpointer data) {
    return static_cast<State*>(data)->handleOrHold(event, &buttonPressed, area);
  }
  static gboolean buttonPressed(GtkWidget* area, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<State*>(data);
    // A double click also reports GDK_2BUTTON_PRESS after its second press: that press was a touch already.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    gtk_widget_grab_focus(area);
    self->window->touchDown(Point{event->x, event->y});
    self->setNeedsFrame();
    return TRUE;
  }

  static gboolean onMotion(GtkWidget* area, GdkEventMotion* event, gpointer data) {
    return static_cast<State*>(data)->handleOrHold(event, &moved, area);
  }
  static gboolean moved(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (!(event->state & GDK_BUTTON1_MASK)) return FALSE;
    self->window->touchMove(Point{event->x, event->y});
    self->setNeedsFrame();
    return TRUE;
  }

  static gboolean onButtonRelease(GtkWidget* area, GdkEventButton* event, gpointer data) {
    return static_cast<State*>(data)->handleOrHold(event, &buttonReleased, area);
  }
  static gboolean buttonReleased(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    self->window->touchUp(Point{event->x, event->y});
    self->setNeedsFrame();
    return TRUE;
  }

  static gboolean onGrabBroken(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<State*>(data);
    if (self->holdingInput()) {
      self->holdInput([self] {
        self->window->touchCancel();
        self->setNeedsFrame();
      });
      return FALSE;
    }
    self->window->touchCancel();
    self->setNeedsFrame();
    return FALSE;
  }

  // --- Wheel and touchpad -------------------------------------------------------------------------
  // One wheel notch (or one unit of a smooth scroll) moves the content this many points.
  static constexpr double kPointsPerWheelStep = 48;

  static gboolean onScroll(GtkWidget* area, GdkEventScroll* event, gpointer data) {
    return static_cast<State*>(data)->handleOrHold(event, &scrolled, area);
  }
  static gboolean scrolled(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<State*>(data);
    Point delta;
    switch (event->direction) {
      case GDK_SCROLL_UP: delta = Point{0, -1}; break;
      case GDK_SCROLL_DOWN: delta = Point{0, 1}; break;
      case GDK_SCROLL_LEFT: delta = Point{-1, 0}; break;
      case GDK_SCROLL_RIGHT: delta = Point{1, 0}; break;
      case GDK_SCROLL_SMOOTH: delta = Point{event->delta_x, event->delta_y}; break;
    }
    if (event->state & GDK_CONTROL_MASK) {
      self->wheelPinch(Point{event->x, event->y}, delta.y);
      return TRUE;
    }
    // Shift turns a vertical wheel sideways, as desktop toolkits do.
    if ((event->state & GDK_SHIFT_MASK) && delta.x == 0) std::swap(delta.x, delta.y);
    const Point points{delta.x * kPointsPerWheelStep, delta.y * kPointsPerWheelStep};
    const bool moved = ui::deliverScrollWheel(*self->window, Point{event->x, event->y}, points);
    self->setNeedsFrame();
    return moved;
  }

  // --- Pinches -----------------------------------------------------------------------------------
  static constexpr double kWheelPinchStep = 1.1;      // the scale of one Ctrl+wheel notch
  static constexpr double kWheelPinchEndDelay = 0.3;  // seconds after the last notch

  void wheelPinch(Point at, double steps) {
    if (!wheelPinching) {
      wheelPinching = ui::deliverPinch(*window, at, 1, ui::PinchPhase::Began);
      if (!wheelPinching) return;
      wheelPinchScale = 1;
      wheelPinchAt = at;
    }
    wheelPinchScale *= std::pow(kWheelPinchStep, -steps);  // the wheel away from the user zooms in
    ui::deliverPinch(*window, wheelPinchAt, wheelPinchScale, ui::PinchPhase::Changed);
    if (wheelPinchEnd) wheelPinchEnd->cancel();
    wheelPinchEnd = foundation::RunLoop::main().postAfter(
        std::chrono::duration_cast<foundation::Duration>(std::chrono::duration<double>(kWheelPinchEndDelay)),
        [this] {
          wheelPinching = false;
          ui::deliverPinch(*window, wheelPinchAt, wheelPinchScale, ui::PinchPhase::Ended);
        });
    setNeedsFrame();
  }

  static Point zoomCenter(GtkGesture* gesture) {
    double x = 0, y = 0;
    gtk_gesture_get_bounding_box_center(gesture, &x, &y);
    return Point{x, y};
  }
  // A pinch step now, or after the held input.
  void pinch(Point at, double scale, ui::PinchPhase phase) {
    const auto deliver = [this, at, scale, phase] {
      ui::deliverPinch(*window, at, scale, phase);
      setNeedsFrame();
    };
    if (holdingInput()) {
      holdInput(deliver);
    } else {
      deliver();
    }
  }
  static void onZoomBegin(GtkGesture* gesture, GdkEventSequence*, gpointer data) {
    static_cast<State*>(data)->pinch(zoomCenter(gesture), 1, ui::PinchPhase::Began);
  }
  static void onZoomChanged(GtkGestureZoom* gesture, gdouble scale, gpointer data) {
    static_cast<State*>(data)->pinch(zoomCenter(GTK_GESTURE(gesture)), scale, ui::PinchPhase::Changed);
  }
  static void onZoomEnd(GtkGesture* gesture, GdkEventSequence*, gpointer data) {
    const double scale = gtk_gesture_zoom_get_scale_delta(GTK_GESTURE_ZOOM(gesture));
    static_cast<State*>(data)->pinch(zoomCenter(gesture), scale, ui::PinchPhase::Ended);
  }

  // --- Text input ----------------------------------------------------------------------------------
  // The input method's text arrives committed ("commit") or still being composed ("preedit-changed");
  // both go to the keyboard, which hands them to the first responder.
  static void onCommit(GtkIMContext*, const gchar* text, gpointer data) {
    auto* self = static_cast<State*>(data);
    const auto insert = [self, text = std::string(text)] {
      self->window->keyboard().insertText(text);
      self->setNeedsFrame();
    };
    if (self->holdingInput()) {
      self->holdInput(insert);
    } else {
      insert();
    }
  }

  static void onPreeditChanged(GtkIMContext* im, gpointer data) {
    auto* self = static_cast<State*>(data);
    gchar* text = nullptr;
    gint cursor = 0;  // in characters
    gtk_im_context_get_preedit_string(im, &text, nullptr, &cursor);
    // The editor counts UTF-16 units: a character beyond the Basic Multilingual Plane is two.
    size_t units = 0;
    const gchar* p = text;
    for (gint i = 0; i < cursor && *p; ++i, p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    const auto mark = [self, marked = std::string(text), units] {
      self->window->keyboard().setMarkedText(marked, units);
      self->setNeedsFrame();
    };
    g_free(text);
    if (self->holdingInput()) {
      self->holdInput(mark);
    } else {
      mark();
    }
  }

  // Tells the input method where the caret is (its candidate window opens there). A responder's caret
  // rectangle never waits (a web page's is the last one it reported).
  void placeInputMethod() {
    ui::Keyboard& keyboard = window->keyboard();
    ui::Responder* input = keyboard.firstResponder();
    if (!input) return;
    const Rect caret = input->inputView().convertRectTo(input->caretRect(), window.get());
    GdkRectangle area{int(caret.x()), int(caret.y()), std::max(1, int(caret.width())), int(caret.height())};
    gtk_im_context_set_cursor_location(im, &area);
  }

  // --- Keys ----------------------------------------------------------------------------------------
  static gboolean onKeyPress(GtkWidget* area, GdkEventKey* event, gpointer data) {
    return static_cast<State*>(data)->handleOrHold(event, &keyPressed, area);
  }
  static gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<State*>(data);
    bool handled = false;
    if (event->keyval == GDK_KEY_Escape) {
      handled = self->goBack();
    } else if (self->window->keyboard().firstResponder()) {
      handled = gtk_im_context_filter_keypress(self->im, event) || self->editingKey(*event);
    }
    self->setNeedsFrame();
    return handled;
  }

  static gboolean onKeyRelease(GtkWidget* area, GdkEventKey* event, gpointer data) {
    return static_cast<State*>(data)->handleOrHold(event, &keyReleased, area);
  }
  static gboolean keyReleased(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<State*>(data);
    return self->window->keyboard().firstResponder() && gtk_im_context_filter_keypress(self->im, event);
  }

  // The keys that edit rather than type, as desktop text fields take them.
  bool editingKey(const GdkEventKey& event) {
    ui::Keyboard& keyboard = window->keyboard();
    const bool shift = event.state & GDK_SHIFT_MASK;
    const bool control = event.state & GDK_CONTROL_MASK;
    switch (event.keyval) {
      case GDK_KEY_BackSpace: keyboard.deleteBackward(); return true;
      case GDK_KEY_Delete: case GDK_KEY_KP_Delete: keyboard.deleteForward(); return true;
      case GDK_KEY_Left: case GDK_KEY_KP_Left: keyboard.moveCaret(ui::CaretMove::Left, shift); return true;
      case GDK_KEY_Right: case GDK_KEY_KP_Right: keyboard.moveCaret(ui::CaretMove::Right, shift); return true;
      case GDK_KEY_Up: case GDK_KEY_KP_Up: keyboard.moveCaret(ui::CaretMove::Up, shift); return true;
      case GDK_KEY_Down: case GDK_KEY_KP_Down: keyboard.moveCaret(ui::CaretMove::Down, shift); return true;
      case GDK_KEY_Home: case GDK_KEY_KP_Home:
        keyboard.moveCaret(control ? ui::CaretMove::DocumentStart : ui::CaretMove::LineStart, shift);
        return true;
      case GDK_KEY_End: case GDK_KEY_KP_End:
        keyboard.moveCaret(control ? ui::CaretMove::DocumentEnd : ui::CaretMove::LineEnd, shift);
        return true;
      case GDK_KEY_Return: case GDK_KEY_KP_Enter: keyboard.pressReturn(); return true;
      case GDK_KEY_Tab: keyboard.focusNext(false); return true;
      case GDK_KEY_ISO_Left_Tab: keyboard.focusNext(true); return true;
      default: break;
    }
    if (!control) return false;
    switch (gdk_keyval_to_lower(event.keyval)) {
      case GDK_KEY_a: keyboard.selectAll(); return true;
      case GDK_KEY_c: keyboard.copy(); return true;
      case GDK_KEY_x: keyboard.cut(); return true;
      case GDK_KEY_v: keyboard.paste(); return true;
      default: return false;
    }
  }

  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    gtk_im_context_focus_in(static_cast<State*>(data)->im);
    return FALSE;
  }
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    gtk_im_context_focus_out(static_cast<State*>(data)->im);
    return FALSE;
  }

  // The navigation bar's back button: the left view of the front-most bar on screen, when it is an
  // enabled control.
  bool goBack() {
    const ui::ViewPtr bar = frontMost(window, [](const ui::View& v) {
      return dynamic_cast<const ui::NavigationBar*>(&v) != nullptr;
    });
    if (!bar) return false;
    const ui::ViewPtr left = static_cast<ui::NavigationBar&>(*bar).leftView();
    auto* control = dynamic_cast<ui::Control*>(left.get());
    if (!control || !control->isEnabled() || left->isHidden() || left->alpha() < 0.01) return false;
    control->sendActions(ui::ControlEvent::TouchUpInside);
    return true;
  }
};

NativeWindow::NativeWindow(std::shared_ptr<ui::Window> window, GtkApplication* application)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.window = std::move(window);
  const graphics::Size size = s.window->bounds().size;

  s.toplevel = application ? gtk_application_window_new(application) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(s.toplevel), "墨岚");
  gtk_window_set_resizable(GTK_WINDOW(s.toplevel), FALSE);
  g_signal_connect(s.toplevel, "destroy", G_CALLBACK(State::onDestroy), &s);

  s.fixed = gtk_fixed_new();
  // Marks the container whose hosted widgets the registry may take out again.
  g_object_set_data(G_OBJECT(s.fixed), "varnelo-hosts-widgets", GINT_TO_POINTER(1));
  s.area = gtk_drawing_area_new();
  gtk_widget_set_size_request(s.area, int(std::ceil(size.width)), int(std::ceil(size.height)));
  gtk_widget_set_can_focus(s.area, TRUE);
  gtk_widget_add_events(s.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                    GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(s.area, "draw", G_CALLBACK(State::onDraw), &s);
  g_signal_connect(s.area, "realize", G_CALLBACK(State::onRealize), &s);
  g_signal_connect(s.area, "unrealize", G_CALLBACK(State::onUnrealize), &s);
  g_signal_connect(s.area, "button-press-event", G_CALLBACK(State::onButtonPress), &s);
  g_signal_connect(s.area, "button-release-event", G_CALLBACK(State::onButtonRelease), &s);
  g_signal_connect(s.area, "motion-notify-event", G_CALLBACK(State::onMotion), &s);
  g_signal_connect(s.area, "grab-broken-event", G_CALLBACK(State::onGrabBroken), &s);
  g_signal_connect(s.area, "scroll-event", G_CALLBACK(State::onScroll), &s);
  g_signal_connect(s.area, "key-press-event", G_CALLBACK(State::onKeyPress), &s);
  g_signal_connect(s.area, "key-release-event", G_CALLBACK(State::onKeyRelease), &s);
  g_signal_connect(s.area, "focus-in-event", G_CALLBACK(State::onFocusIn), &s);
  g_signal_connect(s.area, "focus-out-event", G_CALLBACK(State::onFocusOut), &s);
  s.im = gtk_im_multicontext_new();
  g_signal_connect(s.im, "commit", G_CALLBACK(State::onCommit), &s);
  g_signal_connect(s.im, "preedit-changed", G_CALLBACK(State::onPreeditChanged), &s);
  s.zoom = gtk_gesture_zoom_new(s.area);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(s.zoom), GTK_PHASE_BUBBLE);
  g_signal_connect(s.zoom, "begin", G_CALLBACK(State::onZoomBegin), &s);
  g_signal_connect(s.zoom, "scale-changed", G_CALLBACK(State::onZoomChanged), &s);
  g_signal_connect(s.zoom, "end", G_CALLBACK(State::onZoomEnd), &s);
  gtk_widget_add_events(s.area, GDK_TOUCHPAD_GESTURE_MASK);

  gtk_fixed_put(GTK_FIXED(s.fixed), s.area, 0, 0);
  gtk_container_add(GTK_CONTAINER(s.toplevel), s.fixed);
  s.turns = foundation::RunLoop::main().observeTurns([&s] { s.setNeedsFrame(); });
  if (!dynamic_cast<ClipboardPasteboard*>(&ui::Pasteboard::general())) {
    ui::Pasteboard::setGeneral(std::make_shared<ClipboardPasteboard>());
    s.installedPasteboard = true;
  }
  gtk_widget_show_all(s.toplevel);
  gtk_widget_grab_focus(s.area);
}

NativeWindow::~NativeWindow() {
  state_->turns.reset();
  if (GtkWidget* toplevel = state_->toplevel) {
    // Hosted widgets outlive the window: the registry holds them, to be placed in another window.
    for (const auto& hosted : detail::hostedWidgets()) {
      if (gtk_widget_get_parent(hosted.widget) == state_->fixed) {
        gtk_container_remove(GTK_CONTAINER(state_->fixed), hosted.widget);
      }
    }
    gtk_widget_destroy(toplevel);  // disconnects this state's handlers with the widgets
  }
  if (state_->wheelPinchEnd) state_->wheelPinchEnd->cancel();
  g_object_unref(state_->zoom);
  g_signal_handlers_disconnect_by_data(state_->im, state_.get());
  g_object_unref(state_->im);
  if (state_->installedPasteboard) ui::Pasteboard::setGeneral(nullptr);
}

const std::shared_ptr<ui::Window>& NativeWindow::window() const { return state_->window; }
GtkWidget* NativeWindow::gtkWindow() const { return state_->toplevel; }
GtkWidget* NativeWindow::drawingArea() const { return state_->area; }
int NativeWindow::framesDrawn() const { return state_->framesDrawn; }

void NativeWindow::present() {
  if (!state_->toplevel) return;
  gtk_window_present(GTK_WINDOW(state_->toplevel));
  gtk_widget_grab_focus(state_->area);
}

}  // namespace window
