/*
 * Shows one status box at a time, centred over the key window. show, showSuccess and showError all
 * go through present. present dismisses any shown box, sizes a new one from its text, and puts it
 * inside a clear full-window mask on the window's overlay layer. It then records the box in a weak
 * slot and, for a result kind, posts a delayed dismiss. The colours live in one shared Look that
 * only the constructor reads, so changing them affects only boxes made afterwards.
 */
#include "platform/ui/progress_overlay.h"

#include <algorithm>
#include <numbers>

#include "platform/foundation/main_thread.h"
#include "platform/ui/animation.h"
#include "platform/ui/shape_image.h"
#include "platform/ui/window.h"

namespace ui {

using graphics::Color;
using graphics::Point;
using graphics::Rect;
using graphics::Size;

namespace {

constexpr double kIconSide = 28;
constexpr double kPadding = 16;
// Neither side of the box goes below this, so a box with a short or empty status is 100 by 100.
constexpr double kMinimumSide = 100;
constexpr double kMaxTextWidth = 200;

struct Look {
  Color foreground = Color::black();
  Color background = Color::white();
};

Look& look() {
  static Look shared;
  return shared;
}

// Does not own the box; the mask in the window's tree does, so the slot expires once the box is
// removed and released.
std::weak_ptr<ProgressOverlay>& currentSlot() {
  static std::weak_ptr<ProgressOverlay> overlay;
  return overlay;
}

graphics::ImagePtr iconFor(ProgressOverlay::Kind kind, Color color) {
  const Size side{kIconSide, kIconSide};
  switch (kind) {
    case ProgressOverlay::Kind::Progress:
      return detail::arcImage(side, 3, -std::numbers::pi / 2, std::numbers::pi, color);
    case ProgressOverlay::Kind::Success:
      return detail::polylineImage(side, {{Point{4, 15}, Point{11, 22}, Point{24, 7}}}, 3, color);
    case ProgressOverlay::Kind::Error:
      return detail::polylineImage(side, {{Point{6, 6}, Point{22, 22}}, {Point{22, 6}, Point{6, 22}}}, 3, color);
  }
  return nullptr;
}

}  // namespace

void ProgressOverlay::setForegroundColor(Color color) { look().foreground = color; }
void ProgressOverlay::setBackgroundColor(Color color) { look().background = color; }

ProgressOverlay::ProgressOverlay(Kind kind, const std::string& status)
    : kind_(kind), icon_(ImageView::create()), label_(Label::create()) {
  // Qualified because this class's static setBackgroundColor hides View's member of that name.
  View::setBackgroundColor(look().background);
  layer().cornerRadius = 14;
  icon_->setImage(iconFor(kind, look().foreground));
  label_->setText(status);
  label_->setFont(graphics::Font::systemFont(15));
  label_->setTextColor(look().foreground);
  label_->setTextAlignment(graphics::TextAlignment::Center);
  label_->setNumberOfLines(0);
  addSubview(icon_);
  addSubview(label_);
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::current() {
  std::shared_ptr<ProgressOverlay> overlay = currentSlot().lock();
  // A box still in the slot but no longer under a superview is not reported.
  return overlay && overlay->superview() ? overlay : nullptr;
}

void ProgressOverlay::show(const std::string& status) { present(Kind::Progress, status); }
void ProgressOverlay::showSuccess(const std::string& status) { present(Kind::Success, status); }
void ProgressOverlay::showError(const std::string& status) { present(Kind::Error, status); }

void ProgressOverlay::dismiss() {
  foundation::requireMainThread();
  if (auto shown = current()) {
    const ViewPtr mask = shown->superview();
    shown->removeFromSuperview();
    if (mask) mask->removeFromSuperview();
  }
  currentSlot().reset();
}

void ProgressOverlay::present(Kind kind, const std::string& status) {
  foundation::requireMainThread();
  const std::shared_ptr<Window> window = Window::keyWindow();
  // Without a key window nothing changes, and a box already shown stays.
  if (!window) return;
  dismiss();
  auto overlay = std::make_shared<ProgressOverlay>(kind, status);
  const Size text = status.empty() ? Size{} : overlay->label_->sizeThatFits({kMaxTextWidth, 0});
  // Example: text measured at 200 by 40 gives width max(100, 200 + 32) = 232 and height max(100,
  // 28 + 8 + 40 + 32) = 108.
  const double width = std::max(kMinimumSide, std::max(kIconSide, text.width) + 2 * kPadding);
  const double height = std::max(kMinimumSide, kIconSide + (status.empty() ? 0 : 8 + text.height) + 2 * kPadding);
  overlay->setFrame(Rect((window->bounds().width() - width) / 2, (window->bounds().height() - height) / 2, width, height));
  // A clear mask over the whole window takes every touch while the overlay shows, so nothing beneath it
  // acts on a touch meanwhile.
  auto mask = View::create(window->bounds());
  mask->setBackgroundColor(Color::clear());
  mask->addSubview(overlay);
  window->overlayLayer()->addSubview(mask);
  currentSlot() = overlay;
  if (kind == Kind::Progress) return;
  std::weak_ptr<ProgressOverlay> weak = overlay;
  foundation::RunLoop::main().postAfter(detail::seconds(kResultDuration), [weak] {
    // The box must still be the current one, so an older timer never dismisses a box shown after
    // it.
    if (auto shown = weak.lock(); shown && shown == current()) dismiss();
  });
}

void ProgressOverlay::layoutSubviews() {
  const Rect area = bounds();
  const bool hasText = !label_->text().empty();
  // The text width is capped at the box width less the padding as well as at 200; the 8 points
  // below are the gap between icon and text.
  const Size text = hasText ? label_->sizeThatFits({std::min(kMaxTextWidth, area.width() - 2 * kPadding), 0}) : Size{};
  const double contentHeight = kIconSide + (hasText ? 8 + text.height : 0);
  // Icon and text are centred as one block; with no text, a 100-high box puts the 28-point icon at
  // top 36.
  const double top = (area.height() - contentHeight) / 2;
  icon_->setFrame(Rect((area.width() - kIconSide) / 2, top, kIconSide, kIconSide));
  label_->setFrame(Rect((area.width() - text.width) / 2, top + kIconSide + 8, text.width, text.height));
}

}  // namespace ui
