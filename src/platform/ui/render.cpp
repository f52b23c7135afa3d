#include "platform/ui/render.h"

#include <cmath>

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
  for (const ViewPtr& child : view.subviews()) {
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
  Presentation shown = view.presentation();
  canvas.save();
  canvas.translate(-shown.bounds.x(), -shown.bounds.y());
  drawSubtree(view, shown, canvas);
  canvas.restore();
}

graphics::ImagePtr renderImage(View& view) {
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
