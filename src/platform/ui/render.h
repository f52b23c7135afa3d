// Drawing view trees as they are on screen at this moment (presentation values of running animations),
// through the graphics canvas: shadow, background, content, subviews (clipped when asked), border.
#pragma once

#include <filesystem>

#include "platform/graphics/canvas.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"

namespace ui {

// Lays out `view`'s tree, then draws it in its own bounds' coordinates (its centre and transform in a
// superview are not applied). A hidden view draws nothing.
void drawViewTree(View& view, graphics::Canvas& canvas);
// Draws the tree as drawViewTree does, as it is laid out now (a window draws this way while a nested
// wait of the main loop holds layout). Drawing only reads the tree and never waits.
void drawLaidOutTree(const View& view, graphics::Canvas& canvas);
// Asks every view of the tree that is not hidden to bring its content up to date for a picture
// (View::updateContentForPicture); it may wait for other processes. renderImage does this first.
void updateContentForPicture(View& root);
// The tree drawn into a new image of the view's bounds size, on a transparent ground, after
// updateContentForPicture.
graphics::ImagePtr renderImage(View& view);
// renderImage as a PNG file; false when it cannot be written.
bool renderPng(View& view, const std::filesystem::path& path);

}  // namespace ui
