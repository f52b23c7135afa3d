#include "platform/ui/render.h"

#include <cmath>
#include <vector>

#include "platform/foundation/nested_wait.h"

namespace ui {
namespace {

using graphics::AffineTransform;

AffineTransform toSuperview(const Presentation& p) {
  const graphics::Point middle = p.bounds.center();
  return AffineTransform::translation(-middle.x, -middle.y)
      .concatenating(p.transform)
      .concatenating(AffineTransform::translation(p.center.x, p.center.y));
}

// A view draws its content in its model bounds; while its size animates, that drawing is scaled onto the
// bounds shown now, so a picture grows and shrinks with its view rather than jumping to its final size.
void drawContentAt(const View& view, const graphics::Rect& shown, graphics::Canvas& canvas) {
  const graphics::Rect model = view.bounds();
  if (model.size == shown.size || model.width() <= 0 || model.height() <= 0) {
    view.drawContent(canvas);
    return;
  }
  canvas.save();
  canvas.concat(AffineTransform::translation(-model.x(), -model.y())
                    .concatenating(AffineTransform::scale(shown.width() / model.width(), shown.height() / model.height()))
                    .concatenating(AffineTransform::translation(shown.x(), shown.y())));
  view.drawContent(canvas);
  canvas.restore();
}

void drawSubtree(const View& view, const Presentation& shown, graphics::Canvas& canvas) {
  if (view.isHidden() || shown.alpha <= 0) return;
  const LayerStyle& layer = view.layer();
  const graphics::Rect bounds = shown.bounds;
  canvas.save();
  canvas.multiplyAlpha(shown.alpha);
  if (layer.shadowOpacity > 0) {
    canvas.drawShadow(bounds, layer.cornerRadius,
                      graphics::Shadow{layer.shadowColor, layer.shadowOpacity, layer.shadowOffset, layer.shadowRadius});
  }
  if (const auto& background = view.backgroundColor()) canvas.fillRoundedRect(bounds, layer.cornerRadius, *background);
  canvas.save();
  if (view.clipsToBounds()) canvas.clipToRect(bounds, layer.cornerRadius);
  drawContentAt(view, bounds, canvas);
  // A copy that holds each subview for the walk; drawing changes nothing, but a view that left the tree
  // all the same is not drawn.
  const std::vector<ViewPtr> children = view.subviews();
  for (const ViewPtr& child : children) {
    if (!child->isSubviewOf(view)) continue;
    const Presentation childShown = child->presentation();
    canvas.save();
    canvas.concat(toSuperview(childShown));
    drawSubtree(*child, childShown, canvas);
    canvas.restore();
  }
  canvas.restore();
  if (layer.borderWidth > 0) canvas.strokeRoundedRect(bounds, layer.cornerRadius, layer.borderWidth, layer.borderColor);
  canvas.restore();
}

}  // namespace

void drawViewTree(View& view, graphics::Canvas& canvas) {
  view.layoutIfNeeded();
  drawLaidOutTree(view, canvas);
}

void drawLaidOutTree(const View& view, graphics::Canvas& canvas) {
  const foundation::TreeWalk walk("drawing the view tree");
  const auto keep = view.weak_from_this().lock();
  Presentation shown = view.presentation();
  canvas.save();
  canvas.translate(-shown.bounds.x(), -shown.bounds.y());
  drawSubtree(view, shown, canvas);
  canvas.restore();
}

void updateContentForPicture(View& root) {
  // Collected first: what a view does to bring its content up to date may wait, and no walk is under way
  // while it does.
  std::vector<ViewPtr> views;
  const auto collect = [&views](const auto& self, const ViewPtr& view) -> void {
    if (view->isHidden()) return;
    views.push_back(view);
    for (const ViewPtr& child : view->subviews()) self(self, child);
  };
  if (ViewPtr shared = root.weak_from_this().lock()) collect(collect, shared);
  for (const ViewPtr& view : views) view->updateContentForPicture();
}

graphics::ImagePtr renderImage(View& view) {
  updateContentForPicture(view);
  const graphics::Size size = view.bounds().size;
  graphics::Canvas canvas(graphics::Size{std::max(1.0, size.width), std::max(1.0, size.height)});
  drawViewTree(view, canvas);
  return canvas.snapshot();
}

bool renderPng(View& view, const std::filesystem::path& path) {
  const graphics::ImagePtr image = renderImage(view);
  return image && graphics::writePngFile(*image, path);
}

}  // namespace ui
