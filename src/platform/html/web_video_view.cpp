#include "platform/html/web_video_view.h"

#include <algorithm>

#include "platform/graphics/canvas.h"

namespace html {

WebVideoView::WebVideoView(const graphics::Rect& frame, Attachment attachment)
    : ui::View(frame), attachment_(std::move(attachment)) {}

void WebVideoView::drawContent(graphics::Canvas& canvas) const {
  const graphics::Rect b = bounds();
  if (b.isEmpty()) return;
  canvas.fillRoundedRect(b, std::min(6.0, b.height() / 4), graphics::Color::fromRGBA8(34, 34, 34));
  // A play mark: a white disc with a dark triangle, drawn with rectangles' rows (the canvas has no paths).
  const double side = std::min({b.width(), b.height()}) * 0.35;
  if (side < 4) return;
  const graphics::Rect disc(b.midX() - side / 2, b.midY() - side / 2, side, side);
  canvas.fillRoundedRect(disc, side / 2, graphics::Color::white().withAlpha(0.85));
  const double height = side * 0.45, left = disc.midX() - height * 0.35;
  const int rows = std::max(1, int(height));
  for (int row = 0; row < rows; ++row) {
    const double t = (row + 0.5) / rows;               // 0 at the top, 1 at the bottom
    const double reach = height * 0.85 * (1 - std::abs(2 * t - 1));  // widest in the middle
    canvas.fillRect(graphics::Rect(left, disc.midY() - height / 2 + row * height / rows, reach, height / rows),
                    graphics::Color::fromRGBA8(34, 34, 34));
  }
}

}  // namespace html
