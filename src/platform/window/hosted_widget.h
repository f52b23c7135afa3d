// Real GTK widgets shown over a window's drawing, each at the frame of a view of the tree.
//
// The editor's web view is such a widget: its view is an ordinary ui::View (so layout, hit testing and
// animations treat it like any other), and the window places the widget over the drawing at that
// view's frame in window coordinates, moving, resizing, showing and hiding it as the tree changes. A
// widget is shown while its view is on screen in the window's tree (the view and every ancestor not
// hidden and at least 0.01 opaque). It lies above everything drawn, overlays included.
//
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/graphics/image.h"
#include "platform/ui/view.h"

typedef struct _GtkWidget GtkWidget;  // GTK's own declaration; gtk.h stays out of this header

namespace window {

// A picture of the widget as it looks now, at its size in points; none when it has nothing to show.
using WidgetSnapshot = std::function<graphics::ImagePtr()>;

// Shows `widget` at `view`'s frame in whichever window's tree holds the view. Takes a reference on the
// widget (a floating one is sunk) and lets it go when the view dies or unhostWidget is called; hosting
// another widget at the same view replaces the first. A widget that already has a parent is moved into
// the window. `snapshot` is how renderings of the window show the widget (by default: the widget
// drawn by GTK, when realised).
void hostWidget(const ui::ViewPtr& view, GtkWidget* widget, WidgetSnapshot snapshot = {});
void unhostWidget(const ui::View& view);
// The widget hosted at `view`, or none.
GtkWidget* hostedWidget(const ui::View& view);

// The tree drawn as ui::renderImage draws it, with each hosted widget whose view is on screen in this
// tree composited at its view's frame.
graphics::ImagePtr renderImage(ui::View& root);
bool renderPng(ui::View& root, const std::filesystem::path& path);

namespace detail {
// What a window needs to place the widgets: each hosted widget with its view, dead views dropped.
struct Hosted {
  std::weak_ptr<ui::View> view;
  GtkWidget* widget;
  WidgetSnapshot snapshot;
};
const std::vector<Hosted>& hostedWidgets();
// Whether `view` is on screen in the tree of `root`, and its frame in `root`'s coordinates.
bool onScreenIn(const ui::View& view, const ui::View& root, graphics::Rect* frame);
}  // namespace detail

}  // namespace window
