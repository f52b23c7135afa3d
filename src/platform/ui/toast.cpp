/*
 * Shows one transient, non-interactive message on the key window's overlay layer. showToast
 * removes any toast already shown and sizes a new Toast's label to the window width less margins
 * and padding. It then places the toast centred or at a given offset from the bottom and records
 * it in a static weak slot. A delayed main run-loop task fades it out and removes it, unless it
 * has already left the screen. It must run on the main thread.
 */
#include "platform/ui/toast.h"

#include <algorithm>

#include "platform/foundation/main_thread.h"
#include "platform/ui/animation.h"
#include "platform/ui/window.h"

namespace ui {

using graphics::Rect;

namespace {

constexpr double kPadding = 10;
constexpr double kSideMargin = 30;
constexpr double kFadeDuration = 0.3;

// Holds the last toast weakly, so the slot never keeps a removed toast alive.
std::weak_ptr<Toast>& currentSlot() {
  static std::weak_ptr<Toast> toast;
  return toast;
}

}  // namespace

Toast::Toast(const std::string& text) : label_(Label::create()) {
  setUserInteractionEnabled(false);
  setBackgroundColor(graphics::Color::black().withAlpha(0.8));
  layer().cornerRadius = 5;
  label_->setText(text);
  label_->setFont(graphics::Font::systemFont(14));
  label_->setTextColor(graphics::Color::white());
  label_->setTextAlignment(graphics::TextAlignment::Center);
  label_->setNumberOfLines(0);
  addSubview(label_);
}

std::shared_ptr<Toast> Toast::current() {
  std::shared_ptr<Toast> toast = currentSlot().lock();
  // A toast that has been removed from its superview does not count as current, even if something
  // else still holds it.
  return toast && toast->superview() ? toast : nullptr;
}

void showToast(const std::string& text, double duration, std::optional<double> bottomOffset) {
  foundation::requireMainThread();
  const std::shared_ptr<Window> window = Window::keyWindow();
  if (!window) return;
  if (auto old = Toast::current()) old->removeFromSuperview();
  auto toast = std::make_shared<Toast>(text);
  const Rect area = window->bounds();
  const auto& label = toast->subviews().front();
  // The label may be as wide as the window less both side margins and both paddings; for a
  // 375-wide window that is 375 - 60 - 20 = 295.
  const graphics::Size textSize = label->sizeThatFits({area.width() - 2 * kSideMargin - 2 * kPadding, 0});
  const double width = textSize.width + 2 * kPadding;
  const double height = textSize.height + 2 * kPadding;
  // With an offset, the toast's bottom sits that many points above the window's bottom; otherwise
  // the toast is centred vertically.
  const double y = bottomOffset ? area.height() - *bottomOffset - height : (area.height() - height) / 2;
  toast->setFrame(Rect((area.width() - width) / 2, y, width, height));
  label->setFrame(Rect(kPadding, kPadding, textSize.width, textSize.height));
  window->overlayLayer()->addSubview(toast);
  currentSlot() = toast;

  std::weak_ptr<Toast> weak = toast;
  // A negative duration fades at once. The task captures the toast weakly, and it skips a toast
  // that is gone or was already replaced.
  foundation::RunLoop::main().postAfter(detail::seconds(std::max(0.0, duration)), [weak] {
    const auto shown = weak.lock();
    if (!shown || !shown->superview()) return;
    // The completion holds the toast strongly, so it survives the fade and is then removed.
    animate(kFadeDuration, [&] { shown->setAlpha(0); }, [shown](bool) { shown->removeFromSuperview(); });
  });
}

}  // namespace ui
