#include "platform/web/gtk_web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <source_location>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/nested_wait.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/web/scriptable_web_view.h"

namespace web {
namespace {

// The isolated script world of the platform's own scripts, and its message channel.
constexpr const char* kWorld = "varnelo-platform";
constexpr const char* kScrollChannel = "varneloScroll";
// An evaluation that gets no answer in this time (a hung page process) answers the empty text.
constexpr std::chrono::seconds kEvaluationBound{10};

// Runs in every document of the page, in the platform's world: reports "width,height,x,y" of the
// document (less the insets the platform added) whenever the DOM, the size or the scroll position may
// have changed, at most once per task; and offers the platform's scroll, inset and bounce operations.
constexpr const char* kScrollScript = R"JS((function () {
  var channel = window.webkit.messageHandlers.varneloScroll;
  var insets = [0, 0, 0, 0];  // top, left, bottom, right
  var queued = false;
  var last = '';
  function report() {
    queued = false;
    var root = document.scrollingElement || document.documentElement;
    if (!root) return;
    var text = [Math.max(0, root.scrollWidth - insets[1] - insets[3]),
                Math.max(0, root.scrollHeight - insets[0] - insets[2]),
                window.scrollX, window.scrollY].join(',');
    if (text === last) return;
    last = text;
    channel.postMessage(text);
  }
  function schedule() {
    if (queued) return;
    queued = true;
    setTimeout(report, 0);
  }
  new MutationObserver(schedule).observe(document, {subtree: true, childList: true, characterData: true,
                                                    attributes: true});
  if (window.ResizeObserver) {
    var sizes = new ResizeObserver(schedule);
    document.addEventListener('DOMContentLoaded', function () {
      sizes.observe(document.documentElement);
      if (document.body) sizes.observe(document.body);
    });
  }
  ['scroll', 'resize', 'load', 'input'].forEach(function (name) { window.addEventListener(name, schedule, true); });
  window.__varneloPlatform = {
    scrollTo: function (x, y, animated) {
      window.scrollTo({left: x, top: y, behavior: animated ? 'smooth' : 'instant'});
    },
    setInsets: function (top, left, bottom, right) {
      insets = [top, left, bottom, right];
      var style = document.documentElement.style;
      style.setProperty('padding', top + 'px ' + right + 'px ' + bottom + 'px ' + left + 'px', 'important');
      schedule();
    },
    setBounces: function (bounces) {
      document.documentElement.style.setProperty('overscroll-behavior', bounces ? 'auto' : 'none', 'important');
    }
  };
})();)JS";

// Owns one reference to a pending WebKit policy decision; a decision never answered (the view went away
// first) is refused.
class PendingDecision {
 public:
  explicit PendingDecision(WebKitPolicyDecision* decision) : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision))) {}
  PendingDecision(const PendingDecision&) = delete;
  PendingDecision& operator=(const PendingDecision&) = delete;
  ~PendingDecision() {
    if (!answered_) webkit_policy_decision_ignore(decision_);
    g_object_unref(decision_);
  }
  void answer(bool allow) {
    if (answered_) return;
    answered_ = true;
    if (allow) {
      webkit_policy_decision_use(decision_);
    } else {
      webkit_policy_decision_ignore(decision_);
    }
  }

 private:
  WebKitPolicyDecision* decision_;
  bool answered_ = false;
};

// Iterates the default GLib context until `done` holds or `bound` has passed. Returns whether it holds.
// This is a nested wait of the main loop: the run loop and the window's input hold still meanwhile, so
// the caller's references into the tree stay good (nested_wait.h). The callers that need an answer of
// the page before they can go on (evaluateScript, a picture for renderImage) wait this way; nothing that
// draws, lays out or hit-tests does.
template <typename Done>
bool iterateUntil(Done done, std::chrono::milliseconds bound,
                  std::source_location caller = std::source_location::current()) {
  const foundation::NestedWait wait(caller);
  bool timedOut = false;
  const guint timer = g_timeout_add(
      guint(bound.count()), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timedOut);
  while (!done() && !timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(timer);
  return done();
}

// The picture of a cairo surface WebKit gave (of its own size; `fallback` when it reports none).
graphics::ImagePtr imageOf(cairo_surface_t* surface, graphics::Size fallback) {
  const int width = cairo_image_surface_get_width(surface) > 0 ? cairo_image_surface_get_width(surface)
                                                                : int(fallback.width);
  const int height = cairo_image_surface_get_height(surface) > 0 ? cairo_image_surface_get_height(surface)
                                                                  : int(fallback.height);
  if (width <= 0 || height <= 0) return nullptr;
  // Copied into a plain ARGB32 image surface of the shot's size, then into an Image.
  cairo_surface_t* plain = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(plain);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(plain);
  const int stride = cairo_image_surface_get_stride(plain);
  const unsigned char* data = cairo_image_surface_get_data(plain);
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) std::memcpy(&pixels[size_t(y) * width], data + size_t(y) * stride, size_t(width) * 4);
  cairo_surface_destroy(plain);
  return graphics::Image::fromPixels(width, height, std::move(pixels));
}

// An answer WebKit gives later, for a view that may be gone by then: the view's cancellable is
// cancelled when it dies, and the answer then touches nothing of it.
template <typename Owner>
struct Later {
  Owner* owner;
  GCancellable* cancellable;
  Later(Owner* o, GCancellable* c) : owner(o), cancellable(G_CANCELLABLE(g_object_ref(c))) {}
  ~Later() { g_object_unref(cancellable); }
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;
  // The owner, unless it died.
  Owner* live() const { return g_cancellable_is_cancelled(cancellable) ? nullptr : owner; }
};

std::string textOf(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// One context for every view of the process, so they share page processes. Ephemeral: the editor keeps
// nothing of its own on disk, and processes running side by side never contend for a cache folder.
WebKitWebContext* pageContext() {
  static WebKitWebContext* context = webkit_web_context_new_ephemeral();
  return context;
}

}  // namespace

struct GtkWebView::Impl {
  GtkWebView* owner = nullptr;
  GtkWidget* window = nullptr;  // the offscreen window
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::vector<gulong> viewSignals;
  gulong scrollSignal = 0;
  gulong damageSignal = 0;
  bool processEnded = false;
  // Cancelled when the view dies: answers that come later find it gone.
  GCancellable* cancellable = g_cancellable_new();

  // --- Pictures: drawing never waits for the page ---
  // The latest picture of the page; whether drawing asked for pictures (a view nobody draws takes none);
  // whether the page may have changed since the last picture was asked for; whether one is on its way.
  graphics::ImagePtr picture;
  bool pictureWanted = false;
  bool pictureStale = true;
  bool pictureAsked = false;

  // The page may look different now (it painted, a script ran, the pointer, the size or a load).
  void pageChanged() {
    pictureStale = true;
    if (pictureWanted) askForPicture();
  }

  // Asks WebKit for a picture of the page, unless one is on its way (its answer asks again when the page
  // changed meanwhile). The answer is shown from the next turn of the run loop on.
  void askForPicture() {
    if (pictureAsked || !pictureStale || processEnded) return;
    pictureAsked = true;
    pictureStale = false;
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Later<Impl>> later(static_cast<Later<Impl>*>(data));
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          Impl* self = later->live();
          if (self) self->pictureArrived(surface);
          if (surface) cairo_surface_destroy(surface);
        },
        new Later<Impl>(this, cancellable));
  }

  void pictureArrived(cairo_surface_t* surface) {
    pictureAsked = false;
    graphics::ImagePtr image = surface ? imageOf(surface, owner->bounds().size) : nullptr;
    if (image && !(picture && picture->width() == image->width() && picture->height() == image->height() &&
                   std::ranges::equal(picture->pixels(), image->pixels()))) {
      // Shown from a turn of the run loop, as every change of what is on screen is (the window redraws
      // after turns).
      foundation::RunLoop::main().post([weak = owner->weak_from_this(), image] {
        if (const auto shown = std::static_pointer_cast<GtkWebView>(weak.lock())) {
          shown->impl_->picture = image;
        }
      });
    }
    askForPicture();
  }

  static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Impl*>(data)->pageChanged();
    return FALSE;
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* self = static_cast<Impl*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    Navigation navigation;
    navigation.url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    navigation.type = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
                          ? NavigationType::LinkClicked
                          : NavigationType::Other;
    auto pending = std::make_shared<PendingDecision>(decision);
    self->owner->deliverNavigation(std::move(navigation), [pending](bool allow) { pending->answer(allow); });
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->pageChanged();
    if (event == WEBKIT_LOAD_FINISHED) self->owner->deliverLoadFinished();
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    // A refused navigation also ends as a failed load; only real failures are worth a line.
    if (!g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      foundation::debugLogf("web view: loading %s failed: %s", uri, error->message);
    }
    return FALSE;
  }

  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<Impl*>(data)->processEnded = true;
    foundation::debugLog("web view: the page's process ended");
  }

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  static void onScrollMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    const std::string text = textOf(webkit_javascript_result_get_js_value(result));
    double width = 0, height = 0, x = 0, y = 0;
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &width, &height, &x, &y) != 4) return;
    static_cast<Impl*>(data)->owner->deliverScrollReport(graphics::Size{width, height}, graphics::Point{x, y});
  }
  G_GNUC_END_IGNORE_DEPRECATIONS

  // Evaluates in `world` (nullptr: the page's own) and waits for the answer.
  std::string evaluateIn(std::string_view script, const char* world) {
    if (processEnded) return {};
    struct Answer {
      bool done = false;
      std::string text;
    };
    auto* answer = new Answer;
    auto* holder = new std::shared_ptr<Answer>(answer);
    auto shared = *holder;
    webkit_web_view_evaluate_javascript(
        view, script.data(), gssize(script.size()), world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value) {
            (*answer)->text = textOf(value);
            g_object_unref(value);
          }
          if (error) g_error_free(error);
          (*answer)->done = true;
        },
        holder);
    // The script may change the page: a picture asked for now is taken after it ran. (Asked for before
    // it, the picture would be painted ahead of the script, which then waited for it.)
    pageChanged();
    if (!iterateUntil([&] { return shared->done || processEnded; }, kEvaluationBound)) {
      foundation::debugLog("web view: a script got no answer in time");
    }
    return shared->done ? shared->text : std::string();
  }

  // Runs a script in `world` (nullptr: the page's own) without waiting for it. WebKit runs the scripts of
  // a view in the order they were sent, so a later evaluation sees its effects.
  void runWithoutWaiting(std::string_view script, const char* world = kWorld) {
    if (processEnded) return;
    webkit_web_view_evaluate_javascript(view, script.data(), gssize(script.size()), world, nullptr, nullptr, nullptr,
                                        nullptr);
    pageChanged();  // after the script, as in evaluateIn
  }

  // Runs a script in the page's world; its value is handed over as a report of the page.
  void evaluateLater(std::string_view script, std::function<void(const std::string&)> answer) {
    if (processEnded) {
      owner->deliver([answer = std::move(answer)] { answer({}); });
      return;
    }
    struct Pending {
      Pending(Impl* impl, std::function<void(const std::string&)> a) : later(impl, impl->cancellable), answer(std::move(a)) {}
      Later<Impl> later;
      std::function<void(const std::string&)> answer;
    };
    webkit_web_view_evaluate_javascript(
        view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          std::string text = textOf(value);
          if (value) g_object_unref(value);
          Impl* self = pending->later.live();
          if (!self) return;
          self->owner->deliver([answer = std::move(pending->answer), text = std::move(text)] { answer(text); });
        },
        new Pending(this, std::move(answer)));
    pageChanged();
  }

  // Asks the page for the selection's rectangle; the answer is handed over as a report of the page.
  void askForCaret() {
    if (processEnded) return;
    const std::string_view script = WebView::caretQueryScript();
    webkit_web_view_evaluate_javascript(
        view, script.data(), gssize(script.size()), kWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Later<Impl>> later(static_cast<Later<Impl>*>(data));
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          const std::string answer = textOf(value);
          if (value) g_object_unref(value);
          Impl* self = later->live();
          if (!self) return;
          double x = 0, y = 0, width = 0, height = 0;
          graphics::Rect caret;
          if (std::sscanf(answer.c_str(), "%lf %lf %lf %lf", &x, &y, &width, &height) == 4) {
            caret = graphics::Rect(x, y, std::max(width, 1.0), height);
          }
          GtkWebView* owner = self->owner;
          owner->deliver([owner, caret] { owner->setCaretRect(caret); });
        },
        new Later<Impl>(this, cancellable));
  }
};

bool startToolkit() {
  static const bool started = gtk_init_check(nullptr, nullptr);
  return started;
}

namespace {

struct Spare {
  std::shared_ptr<GtkWebView> view;
  bool ready = false;
};

Spare& spare() {
  static Spare* s = new Spare;  // never destroyed: the process may end with a view prepared
  return *s;
}

}  // namespace

void GtkWebView::prewarm() {
  if (spare().view || !startToolkit()) return;
  spare().view = std::make_shared<GtkWebView>(graphics::Rect{});
  spare().ready = false;
  spare().view->setLoadFinishedHandler([] { spare().ready = true; });
  webkit_web_view_load_uri(spare().view->impl_->view, "about:blank");
}

bool GtkWebView::prewarmed() { return spare().view && spare().ready; }

std::shared_ptr<GtkWebView> GtkWebView::create(const graphics::Rect& frame) {
  if (!startToolkit()) return nullptr;
  if (spare().view && spare().ready) {
    std::shared_ptr<GtkWebView> view = std::move(spare().view);
    spare() = {};
    view->setLoadFinishedHandler({});
    view->setFrame(frame);
    view->layoutIfNeeded();
    return view;
  }
  return std::make_shared<GtkWebView>(frame);
}

GtkWebView::GtkWebView(const graphics::Rect& frame) : WebView(frame), impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.owner = this;
  d.content = webkit_user_content_manager_new();
  d.scrollSignal = g_signal_connect(d.content, (std::string("script-message-received::") + kScrollChannel).c_str(),
                                    G_CALLBACK(Impl::onScrollMessage), &d);
  webkit_user_content_manager_register_script_message_handler_in_world(d.content, kScrollChannel, kWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(kScrollScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                                              nullptr, nullptr);
  webkit_user_content_manager_add_script(d.content, script);
  webkit_user_script_unref(script);

  d.view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", pageContext(),
                                                          "user-content-manager", d.content, nullptr)));
  WebKitSettings* settings = webkit_web_view_get_settings(d.view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Composited (GPU) drawing gains nothing for a text page and slows the page's start, in a window and
  // under a virtual display alike.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(d.view, &clear);

  d.viewSignals = {
      g_signal_connect(d.view, "decide-policy", G_CALLBACK(Impl::onDecidePolicy), &d),
      g_signal_connect(d.view, "load-changed", G_CALLBACK(Impl::onLoadChanged), &d),
      g_signal_connect(d.view, "load-failed", G_CALLBACK(Impl::onLoadFailed), &d),
      g_signal_connect(d.view, "web-process-terminated", G_CALLBACK(Impl::onProcessTerminated), &d),
  };

  d.window = gtk_offscreen_window_new();
  // The page painted into the offscreen window: a picture taken now may look different.
  d.damageSignal = g_signal_connect(d.window, "damage-event", G_CALLBACK(Impl::onDamage), &d);
  gtk_container_add(GTK_CONTAINER(d.window), GTK_WIDGET(d.view));
  resizePage(frame.size);
  gtk_widget_show_all(d.window);

  scrollView().setBackend({
      .scrollTo =
          [this](graphics::Point offset, bool animated) {
            char script[160];
            std::snprintf(script, sizeof script, "window.__varneloPlatform.scrollTo(%.3f, %.3f, %s);", offset.x,
                          offset.y, animated ? "true" : "false");
            impl_->runWithoutWaiting(script);
          },
      .applyInsets =
          [this](const graphics::EdgeInsets& in) {
            char script[200];
            std::snprintf(script, sizeof script, "window.__varneloPlatform.setInsets(%.3f, %.3f, %.3f, %.3f);",
                          in.top, in.left, in.bottom, in.right);
            impl_->runWithoutWaiting(script);
          },
      .applyBounces =
          [this](bool bounces) {
            impl_->runWithoutWaiting(std::string("window.__varneloPlatform.setBounces(") + (bounces ? "true" : "false") +
                                     ");");
          },
  });
}

GtkWebView::~GtkWebView() {
  Impl& d = *impl_;
  g_cancellable_cancel(d.cancellable);
  g_object_unref(d.cancellable);
  g_signal_handler_disconnect(d.window, d.damageSignal);
  for (gulong id : d.viewSignals) g_signal_handler_disconnect(d.view, id);
  g_signal_handler_disconnect(d.content, d.scrollSignal);
  webkit_user_content_manager_unregister_script_message_handler_in_world(d.content, kScrollChannel, kWorld);
  GtkWidget* widget = GTK_WIDGET(d.view);
  if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
  gtk_widget_destroy(d.window);
  g_object_unref(d.view);
  g_object_unref(d.content);
}

void GtkWebView::loadFile(const std::filesystem::path& file) {
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr);
  if (!uri) {
    foundation::debugLogf("web view: %s cannot be loaded", file.c_str());
    return;
  }
  webkit_web_view_load_uri(impl_->view, uri);
  g_free(uri);
}

std::string GtkWebView::evaluate(std::string_view script) { return impl_->evaluateIn(script, nullptr); }

std::string GtkWebView::evaluatePlatformScript(std::string_view script) {
  std::string result;
  holdingReports([&] { result = impl_->evaluateIn(script, kWorld); });
  return result;
}

void GtkWebView::runPlatformScript(std::string_view script) { impl_->runWithoutWaiting(script); }

void GtkWebView::runPageScript(std::string_view script) { impl_->runWithoutWaiting(script, nullptr); }

void GtkWebView::evaluatePageScriptLater(std::string_view script, std::function<void(const std::string&)> answer) {
  impl_->evaluateLater(script, std::move(answer));
}

void GtkWebView::caretMayHaveMoved() { impl_->askForCaret(); }

void GtkWebView::resizePage(graphics::Size size) {
  const int width = std::max(1, int(size.width));
  const int height = std::max(1, int(size.height));
  gtk_widget_set_size_request(GTK_WIDGET(impl_->view), width, height);
  if (impl_->window) gtk_window_resize(GTK_WINDOW(impl_->window), width, height);
  impl_->pageChanged();
}

void GtkWebView::endEditing() {
  impl_->runWithoutWaiting("if (document.activeElement && document.activeElement.blur) document.activeElement.blur();");
}

_GtkWidget* GtkWebView::widget() const { return GTK_WIDGET(impl_->view); }

bool GtkWebView::pageProcessEnded() const { return impl_->processEnded; }

void GtkWebView::typeText(const std::string& text) {
  GtkWidget* widget = GTK_WIDGET(impl_->view);
  gtk_widget_grab_focus(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  glong count = 0;
  gunichar* chars = g_utf8_to_ucs4_fast(text.c_str(), glong(text.size()), &count);
  for (glong i = 0; i < count; ++i) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(window));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = gdk_unicode_to_keyval(chars[i]);
      gdk_event_set_device(event, keyboard);
      GdkKeymapKey* keys = nullptr;
      gint n = 0;
      if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), event->key.keyval, &keys, &n) && n > 0) {
        event->key.hardware_keycode = guint16(keys[0].keycode);
        event->key.group = guint8(keys[0].group);
      }
      g_free(keys);
      gtk_widget_event(widget, event);
      gdk_event_free(event);
    }
  }
  g_free(chars);
}

namespace {

// One pointer event of the seat's pointer at `point` of `widget`, handed to the widget as GTK would.
void sendPointerEvent(GtkWidget* widget, GdkEventType type, graphics::Point point, guint state) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return;
  GdkEvent* event = gdk_event_new(type);
  int rootX = 0, rootY = 0;
  gdk_window_get_root_coords(window, int(point.x), int(point.y), &rootX, &rootY);
  const guint32 time = guint32(g_get_monotonic_time() / 1000);
  if (type == GDK_MOTION_NOTIFY) {
    GdkEventMotion& motion = event->motion;
    motion.window = GDK_WINDOW(g_object_ref(window));
    motion.send_event = TRUE;
    motion.time = time;
    motion.x = point.x;
    motion.y = point.y;
    motion.x_root = rootX;
    motion.y_root = rootY;
    motion.state = state;
  } else {
    GdkEventButton& button = event->button;
    button.window = GDK_WINDOW(g_object_ref(window));
    button.send_event = TRUE;
    button.time = time;
    button.x = point.x;
    button.y = point.y;
    button.x_root = rootX;
    button.y_root = rootY;
    button.button = GDK_BUTTON_PRIMARY;
    button.state = state;
  }
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

}  // namespace

void GtkWebView::pointPage(PointerPhase phase, graphics::Point point) {
  GtkWidget* widget = GTK_WIDGET(impl_->view);
  switch (phase) {
    case PointerPhase::Pressed:
      // The pointer arrives over the place before it presses, as a mouse does.
      sendPointerEvent(widget, GDK_MOTION_NOTIFY, point, 0);
      sendPointerEvent(widget, GDK_BUTTON_PRESS, point, 0);
      break;
    case PointerPhase::Moved: sendPointerEvent(widget, GDK_MOTION_NOTIFY, point, GDK_BUTTON1_MASK); break;
    case PointerPhase::Released: sendPointerEvent(widget, GDK_BUTTON_RELEASE, point, GDK_BUTTON1_MASK); break;
  }
  impl_->pageChanged();  // after the events, as after a script
}

graphics::ImagePtr GtkWebView::snapshot() const {
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  };
  auto* holder = new std::shared_ptr<Shot>(std::make_shared<Shot>());
  auto shot = *holder;
  webkit_web_view_get_snapshot(
      impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Shot>> shot(static_cast<std::shared_ptr<Shot>*>(data));
        (*shot)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        (*shot)->done = true;
      },
      holder);
  holdingReports([&] { iterateUntil([&] { return shot->done; }, kEvaluationBound); });
  if (!shot->surface) return nullptr;
  graphics::ImagePtr image = imageOf(shot->surface, bounds().size);
  cairo_surface_destroy(shot->surface);
  return image;
}

void GtkWebView::drawContent(graphics::Canvas& canvas) const {
  impl_->pictureWanted = true;
  impl_->askForPicture();
  if (impl_->picture) canvas.drawImage(*impl_->picture, graphics::Rect(graphics::Point{}, bounds().size));
}

void GtkWebView::updateContentForPicture() {
  if (graphics::ImagePtr image = snapshot()) {
    impl_->picture = std::move(image);
    impl_->pictureStale = false;
  }
  impl_->pictureWanted = true;
}

namespace {

std::function<std::shared_ptr<WebView>(const graphics::Rect&)>& installedMaker() {
  static std::function<std::shared_ptr<WebView>(const graphics::Rect&)> maker;
  return maker;
}

}  // namespace

std::shared_ptr<WebView> makeWebView(const graphics::Rect& frame) {
  if (installedMaker()) return installedMaker()(frame);
  if (std::shared_ptr<WebView> view = GtkWebView::create(frame)) return view;
  foundation::debugLog("web view: no display; the page cannot be shown");
  return ScriptableWebView::create(frame);
}

void setWebViewMaker(std::function<std::shared_ptr<WebView>(const graphics::Rect&)> maker) {
  installedMaker() = std::move(maker);
  WebView::discardPrepared();
}

}  // namespace web
