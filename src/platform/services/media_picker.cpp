/*
 * Shows a modal GTK file chooser for photos and videos, and a scripted picker for tests. Both
 * answer through answerLater, so a completion runs on the main run loop and never inside
 * present(). GtkMediaPicker keeps the shown dialog and its pending completion in Impl. A response
 * reads the chosen file, closes the dialog, then posts the answer. While a dialog is shown,
 * another present() gets nothing. ScriptedMediaPicker queues completions and answers them oldest
 * first when the test picks or cancels.
 */
#include "platform/services/media_picker.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/installable.h"

namespace services {
namespace {

void answerLater(const MediaPicker::Completion& done, std::optional<std::filesystem::path> picked) {
  // An empty completion posts nothing.
  if (!done) return;
  // The completion is copied into the task and the path moved, so the caller's function object is
  // left as it was.
  foundation::RunLoop::main().post([done, picked = std::move(picked)] { done(picked); });
}

// The visible application window, to keep the chooser over it. Web views keep visible offscreen
// windows, which are toplevels too (one made before the application's window at launch): a chooser
// transient for one of those is handed to X11 code as if it were an X11 window, and the key that closes
// it goes to a window whose focus widget is not realised.
GtkWindow* applicationWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  // The loop stops at the first match, and windows are checked in list order.
  for (GList* w = windows; w && !found; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    // Hidden windows, dialogs and offscreen windows are skipped. When none is left the result is
    // null and the chooser has no parent.
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && !GTK_IS_DIALOG(window) && !GTK_IS_OFFSCREEN_WINDOW(window)) {
      found = window;
    }
  }
  // Only the list is freed; the windows in it are not released.
  g_list_free(windows);
  return found;
}

}  // namespace

MediaPicker& MediaPicker::shared() {
  return Installable<MediaPicker>::get([] { return std::make_shared<GtkMediaPicker>(); });
}

void MediaPicker::install(std::shared_ptr<MediaPicker> picker) { Installable<MediaPicker>::install(std::move(picker)); }

struct GtkMediaPicker::Impl {
  GtkWidget* dialog = nullptr;
  Completion done;

  static void onResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    std::optional<std::filesystem::path> picked;
    if (response == GTK_RESPONSE_ACCEPT) {
      // A pick with no local filename leaves `picked` empty, so even Accept answers nothing.
      if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        picked = std::filesystem::path(file);
        g_free(file);
      }
    }
    impl->close();
    // exchange takes the completion out of Impl, leaving it empty for the next present().
    answerLater(std::exchange(impl->done, nullptr), std::move(picked));
  }

  void close() {
    if (!dialog) return;
    // The pointer is cleared and the handlers are disconnected before destroying, so nothing from
    // the destroyed dialog reaches onResponse with this Impl.
    GtkWidget* shown = std::exchange(dialog, nullptr);
    g_signal_handlers_disconnect_by_data(shown, this);
    gtk_widget_destroy(shown);
  }
};

GtkMediaPicker::GtkMediaPicker() : impl_(std::make_unique<Impl>()) {}

// A shown chooser is taken down; its completion is dropped unanswered.
GtkMediaPicker::~GtkMediaPicker() { impl_->close(); }

bool GtkMediaPicker::isSourceAvailable(PickerSource) const { return true; }

void* GtkMediaPicker::shownDialog() const { return impl_->dialog; }

void GtkMediaPicker::present(PickerSource source, Completion done) {
  // The shown chooser keeps its own completion; only the new caller gets nothing.
  if (impl_->dialog) {
    answerLater(done, std::nullopt);
    return;
  }
  // gtk_init_check fails when no display can be opened.
  if (!gtk_init_check(nullptr, nullptr)) {
    foundation::debugLog("picker: no display, nothing can be picked");
    answerLater(done, std::nullopt);
    return;
  }
  const char* title = source == PickerSource::Camera ? "相机" : "照片图库";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, applicationWindow(), GTK_FILE_CHOOSER_ACTION_OPEN, "取消",
                                                  GTK_RESPONSE_CANCEL, "选取", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "照片和视频");
  for (const char* type : {"image/jpeg", "image/png", "video/*"}) gtk_file_filter_add_mime_type(filter, type);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // impl_.get() is the signal's data; close() disconnects by this same pointer.
  g_signal_connect(dialog, "response", G_CALLBACK(Impl::onResponse), impl_.get());
  impl_->dialog = dialog;
  impl_->done = std::move(done);
  gtk_widget_show(dialog);
}

bool ScriptedMediaPicker::isSourceAvailable(PickerSource source) const {
  return source == PickerSource::PhotoLibrary || cameraAvailable_;
}

void ScriptedMediaPicker::present(PickerSource source, Completion done) {
  presented_.push_back(source);
  waiting_.push_back(std::move(done));
}

void ScriptedMediaPicker::pick(std::filesystem::path file) { answer(std::move(file)); }

void ScriptedMediaPicker::cancel() { answer(std::nullopt); }

void ScriptedMediaPicker::answer(std::optional<std::filesystem::path> picked) {
  // The header's precondition matters here: front() of an empty deque is undefined.
  Completion done = std::move(waiting_.front());
  waiting_.pop_front();
  answerLater(done, std::move(picked));
}

}  // namespace services
