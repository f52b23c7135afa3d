/*
 * Keeps a process-wide registry of hosted GTK widgets, each paired with a weak reference to its
 * view and an optional snapshot function. hostWidget takes a reference on the widget and replaces
 * any entry for the same view. Every read through hostedWidgets drops the entries whose view has
 * died and releases their widgets. renderImage draws the view tree and then composites each hosted
 * widget whose view is on screen in that tree, so widgets lie above everything drawn.
 */
#include "platform/window/hosted_widget.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/ui/render.h"

namespace window {
namespace detail {
namespace {

// Entries stay in hosting order, which is also the order renderImage composites them: a later
// widget covers an earlier one.
std::vector<Hosted>& registry() {
  static std::vector<Hosted> hosted;
  return hosted;
}

// Takes the widget out of the window that placed it (never out of a container of its owner's) and
// drops the registry's reference.
void release(Hosted& entry) {
  // Only a parent carrying the window's marker data is emptied. A widget placed in some other
  // container stays there and loses only the registry's reference.
  GtkWidget* parent = gtk_widget_get_parent(entry.widget);
  if (parent && g_object_get_data(G_OBJECT(parent), "varnelo-hosts-widgets")) {
    gtk_container_remove(GTK_CONTAINER(parent), entry.widget);
  }
  g_object_unref(entry.widget);
}

}  // namespace

const std::vector<Hosted>& hostedWidgets() {
  auto& all = registry();
  // Pruning happens here, on read, not when a view dies. The entry is moved out and erased before
  // its widget is released.
  for (auto it = all.begin(); it != all.end();) {
    if (it->view.expired()) {
      Hosted dead = std::move(*it);
      it = all.erase(it);
      release(dead);
    } else {
      ++it;
    }
  }
  return all;
}

bool onScreenIn(const ui::View& view, const ui::View& root, graphics::Rect* frame) {
  for (const ui::View* v = &view;; ) {
    // Presentation alpha is used, so a view fading out stops counting at 0.01 even while its model
    // alpha is higher.
    if (v->isHidden() || v->presentation().alpha < 0.01) return false;
    if (v == &root) break;
    const ui::ViewPtr parent = v->superview();
    // Reaching a view without a superview before reaching root means the view is not in root's
    // tree.
    if (!parent) return false;  // not in root's tree
    v = parent.get();
  }
  if (frame) *frame = view.convertRectTo(view.bounds(), &root);
  return true;
}

}  // namespace detail

namespace {

graphics::ImagePtr drawnByGtk(GtkWidget* widget) {
  // An unrealised or undrawable widget gives no picture; renderImage then leaves its frame showing
  // only the tree beneath.
  if (!gtk_widget_get_realized(widget) || !gtk_widget_is_drawable(widget)) return nullptr;
  const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  if (!graphics::withinImageLimits(width, height)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copies row by row because cairo's stride may be larger than width × 4 bytes.
  for (int y = 0; y < height; ++y) std::memcpy(&pixels[size_t(y) * width], data + size_t(y) * stride, size_t(width) * 4);
  cairo_surface_destroy(surface);
  return graphics::Image::fromPixels(width, height, std::move(pixels));
}

}  // namespace

void hostWidget(const ui::ViewPtr& view, GtkWidget* widget, WidgetSnapshot snapshot) {
  if (!view || !widget) return;
  // Taking the reference before unhostWidget matters when the same widget is hosted again at the
  // same view: release's unref would otherwise drop its last reference.
  g_object_ref_sink(widget);
  unhostWidget(*view);
  detail::registry().push_back(detail::Hosted{view, widget, std::move(snapshot)});
}

void unhostWidget(const ui::View& view) {
  auto& all = detail::registry();
  // Dead views lock to null and never match a live view.
  auto it = std::find_if(all.begin(), all.end(), [&](const detail::Hosted& h) { return h.view.lock().get() == &view; });
  if (it == all.end()) return;
  detail::Hosted entry = std::move(*it);
  all.erase(it);
  detail::release(entry);
}

GtkWidget* hostedWidget(const ui::View& view) {
  for (const auto& h : detail::hostedWidgets()) {
    if (h.view.lock().get() == &view) return h.widget;
  }
  return nullptr;
}

graphics::ImagePtr renderImage(ui::View& root) {
  ui::updateContentForPicture(root);
  const graphics::Size size = root.bounds().size;
  // The canvas is at least 1×1 even for an empty root.
  graphics::Canvas canvas(graphics::Size{std::max(1.0, size.width), std::max(1.0, size.height)});
  ui::drawViewTree(root, canvas);
  for (const auto& hosted : detail::hostedWidgets()) {
    const ui::ViewPtr view = hosted.view.lock();
    graphics::Rect frame;
    if (!view || !detail::onScreenIn(*view, root, &frame)) continue;
    // Moves the frame by root's bounds origin. For example, bounds y 100 and frame y 150 draw at
    // canvas y 50.
    frame = graphics::Rect(frame.x() - root.bounds().x(), frame.y() - root.bounds().y(), frame.width(), frame.height());
    const graphics::ImagePtr picture = hosted.snapshot ? hosted.snapshot() : drawnByGtk(hosted.widget);
    if (picture) canvas.drawImage(*picture, frame);
  }
  return canvas.snapshot();
}

bool renderPng(ui::View& root, const std::filesystem::path& path) {
  const graphics::ImagePtr image = window::renderImage(root);
  // False when nothing could be rendered or the file could not be written.
  return image && graphics::writePngFile(*image, path);
}

}  // namespace window
