/*
 * Lays out a bar that places a title between optional left and right views, and runs a controller
 * that keeps a stack of view controllers and slides the top one on and off screen. Push and pop
 * change stack_ inside an operation handed to runOrQueue; during an animated transition these
 * operations wait in queued_, and transitionEnded starts the next one. transition inserts the
 * incoming view and forwards appearance calls when the controller is visible. Its finish step
 * removes the outgoing view and clears the parent of each dropped controller. refreshBar rebuilds
 * the bar from the top controller on every transition and whenever bar items change.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/foundation/environment.h"
#include "platform/foundation/main_thread.h"
#include "platform/ui/animation.h"

namespace ui {

using graphics::Rect;

namespace {

constexpr double kBarSideMargin = 16;
// The least room between a bar item and the title.
constexpr double kTitleGap = 8;

// A function-local static, so every bar reads one shared appearance, made on first use.
BarAppearance& sharedAppearance() {
  static BarAppearance look;
  return look;
}

Rect shifted(const Rect& r, double dx) { return Rect(r.x() + dx, r.y(), r.width(), r.height()); }

}  // namespace

// --- Bar -------------------------------------------------------------------------------------------

NavigationBar::NavigationBar(const Rect& frame) : View(frame), titleLabel_(std::make_shared<Label>()) {
  titleLabel_->setTextAlignment(graphics::TextAlignment::Center);
  addSubview(titleLabel_);
  // Gives a new bar the current appearance and an empty title before any controller fills it.
  show("", nullptr, nullptr);
}

const BarAppearance& NavigationBar::appearance() { return sharedAppearance(); }

void NavigationBar::setAppearance(const BarAppearance& look) { sharedAppearance() = look; }

void NavigationBar::show(const std::string& title, ViewPtr left, ViewPtr right) {
  foundation::requireMainThread();
  const BarAppearance& look = appearance();
  setBackgroundColor(look.barTintColor);
  titleLabel_->setText(title);
  titleLabel_->setTextColor(look.titleColor);
  titleLabel_->setFont(look.titleFont);
  // An old item is taken off the bar only when it is not one of the new views, so a view shown
  // again is not detached.
  for (ViewPtr* slot : {&left_, &right_}) {
    if (*slot && (*slot != left && *slot != right)) (*slot)->removeFromSuperview();
  }
  left_ = std::move(left);
  right_ = std::move(right);
  for (const ViewPtr& item : {left_, right_}) {
    if (item) addSubview(item);
  }
  setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
  // The items and the title sit in the part below the status strip; with the 64-point bar,
  // barHeight is 44 and middleY is 42.
  const double barHeight = bounds().height() - kStatusHeight;
  const double middleY = kStatusHeight + barHeight / 2;
  const double width = bounds().width();
  double freeLeft = kBarSideMargin;
  double freeRight = width - kBarSideMargin;
  if (left_) {
    const Rect f = left_->frame();
    left_->setFrame(Rect(kBarSideMargin, middleY - f.height() / 2, f.width(), f.height()));
    // freeLeft and freeRight bound where the title may go: past each item plus kTitleGap, or at
    // the side margins when there is no item.
    freeLeft = kBarSideMargin + f.width() + kTitleGap;
  }
  if (right_) {
    const Rect f = right_->frame();
    right_->setFrame(Rect(width - kBarSideMargin - f.width(), middleY - f.height() / 2, f.width(), f.height()));
    freeRight = width - kBarSideMargin - f.width() - kTitleGap;
  }
  // The title is centred on the bar when it fits there between the items; otherwise it takes the free
  // span between them, as near the centre as that span allows, and is cut only when the span is too short.
  const double span = std::max(0.0, freeRight - freeLeft);
  const double titleWidth = std::min(titleLabel_->sizeThatFits({0, 0}).width, span);
  // With width 320 and a 60-wide left item only, freeLeft is 84 and freeRight is 304. A 200-wide
  // title would be centred at x 60, which the clamp moves to 84. A 100-wide title stays at its
  // centred x of 110.
  const double x = std::clamp((width - titleWidth) / 2, freeLeft, std::max(freeLeft, freeRight - titleWidth));
  titleLabel_->setFrame(Rect(x, kStatusHeight, titleWidth, barHeight));
}

// --- Controller ------------------------------------------------------------------------------------

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
  // The constructor is protected, so make_shared cannot reach it.
  auto nav = std::shared_ptr<NavigationController>(new NavigationController());
  // When the view is not yet loaded, transition only returns, and loadView shows the root later.
  if (root) nav->pushViewController(std::move(root), false);
  return nav;
}

NavigationController::~NavigationController() {
  // Clears the parent of each controller still on the stack.
  for (const auto& c : stack_) setParent(*c, nullptr);
}

void NavigationController::loadView() {
  const foundation::ScreenSize screen = foundation::mainScreenSize();
  auto root = View::create(Rect(0, 0, screen.width, screen.height));
  root->setBackgroundColor(graphics::Color::white());
  setView(root);
  bar_ = std::make_shared<NavigationBar>(Rect(0, 0, screen.width, NavigationBar::kHeight));
  bar_->setHidden(barHidden_);
  // Only the top controller's view is added; transition inserts the views of lower controllers
  // when they come back on top.
  if (auto top = topViewController()) {
    root->addSubview(top->view());
    top->view()->setFrame(contentFrame(*top));
  }
  // The bar is added after the content so it lies above it; transition inserts content views below
  // the bar.
  root->addSubview(bar_);
  refreshBar();
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
  // loadView creates bar_, so view() is called first and bar_ is not returned empty.
  view();
  return bar_;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
  // Only the top controller receives appearance calls from this container.
  if (auto top = topViewController()) return {top};
  return {};
}

void NavigationController::barItemsDidChange() { refreshBar(); }

Rect NavigationController::contentFrame(const ViewController& controller) const {
  // view() is not const, so the const_cast is needed to reach it from this const method.
  const Rect full = const_cast<NavigationController*>(this)->view()->bounds();
  // On a 480-high screen with the bar shown, the content starts at y 64 and is 416 high; it starts
  // at 0 when the bar is hidden or the controller extends under the top bar.
  const double top = !barHidden_ && !controller.extendsUnderTopBar() ? NavigationBar::kHeight : 0;
  return Rect(0, top, full.width(), full.height() - top);
}


void NavigationController::refreshBar() {
  const auto top = topViewController();
  if (!bar_ || !top) return;
  ViewPtr left = top->leftBarView();
  // The back button is made only when there is a controller to pop to and the top has no left view
  // of its own.
  if (!left && stack_.size() > 1) left = backButton();
  bar_->show(top->title(), left, top->rightBarView());
}

ViewPtr NavigationController::backButton() {
  auto button = Button::create();
  button->setTitle("返回");
  button->setTitleColor(NavigationBar::appearance().titleColor);
  button->sizeToFit();
  // The controller owns the bar, the bar owns the button and the button owns this action, so the
  // action holds only a weak reference to the controller.
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
    if (auto self = weak.lock()) static_cast<NavigationController&>(*self).popViewController(true);
  });
  return button;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  foundation::requireMainThread();
  // Stored even before the view loads, since loadView reads it.
  barHidden_ = hidden;
  if (!bar_) return;
  if (auto top = topViewController()) top->view()->setFrame(contentFrame(*top));
  if (!animated) {
    bar_->setHidden(hidden);
    bar_->setAlpha(1);
    return;
  }
  // Either way the animation needs a visible bar; when showing it, the bar starts transparent and
  // fades in.
  bar_->setHidden(false);
  if (!hidden) bar_->setAlpha(0);
  std::weak_ptr<ViewController> weak = weak_from_this();
  animate(
      kTransitionDuration, [&] { bar_->setAlpha(hidden ? 0 : 1); },
      [weak](bool) {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        // Reads barHidden_ at the end rather than the captured value, so a show asked for during a
        // hide animation is not undone by hiding the bar.
        if (!self || !self->barHidden_) return;
        self->bar_->setHidden(true);
        self->bar_->setAlpha(1);
      });
}

// --- Push and pop ----------------------------------------------------------------------------------

void NavigationController::runOrQueue(std::function<void()> operation) {
  // Stack changes wait while a slide is running, so one transition never starts inside another.
  if (transitioning_) {
    queued_.push_back(std::move(operation));
  } else {
    operation();
  }
}

void NavigationController::transitionEnded() {
  transitioning_ = false;
  if (queued_.empty()) return;
  // Only one operation is started here. If it animates, the rest wait for its end; if not, its
  // finish calls transitionEnded again and the next one runs.
  std::function<void()> next = std::move(queued_.front());
  queued_.pop_front();
  next();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  foundation::requireMainThread();
  if (!controller || controller->parent() || controller->presentingViewController()) return;
  setParent(*controller, this);  // claimed now, so that a second push of it is refused
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  // The top is read when the operation runs, not when the push was asked for, so queued pushes
  // stack in order.
  runOrQueue([self, controller, animated] {
    const auto from = self->topViewController();
    self->stack_.push_back(controller);
    self->transition(from, controller, true, animated, {});
  });
}

void NavigationController::popViewController(bool animated) {
  foundation::requireMainThread();
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  runOrQueue([self, animated] {
    // Checked when the operation runs, because earlier queued pops may have shortened the stack.
    if (self->stack_.size() < 2) return;
    const auto from = self->stack_.back();
    self->stack_.pop_back();
    // The popped controller is passed as dropped, so its parent is cleared only after the
    // transition finishes.
    self->transition(from, self->stack_.back(), false, animated, {from});
  });
}

void NavigationController::popToRootViewController(bool animated) {
  foundation::requireMainThread();
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  runOrQueue([self, animated] {
    if (self->stack_.size() < 2) return;
    const auto from = self->stack_.back();
    // For a stack of A, B and C, dropped is B and C, the slide goes from C to A, and A is left
    // alone on the stack.
    std::vector<std::shared_ptr<ViewController>> dropped(self->stack_.begin() + 1, self->stack_.end());
    self->stack_.resize(1);
    self->transition(from, self->stack_.front(), false, animated, std::move(dropped));
  });
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool forward, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> dropped) {
  if (!isViewLoaded()) {  // nothing on screen yet: loadView shows the top
    for (const auto& d : dropped) setParent(*d, nullptr);
    return;
  }
  // The bar shows the new top before the slide begins.
  refreshBar();
  const ViewPtr& root = view();
  const ViewPtr toView = to->view();
  // On a pop, the revealed view goes under the outgoing one so the outgoing view slides off over
  // it; on a push, the new view goes above the content but below the bar.
  if (from && !forward) {
    root->insertSubviewBelow(toView, *from->view());
  } else {
    root->insertSubviewBelow(toView, *bar_);
  }
  const Rect target = contentFrame(*to);
  // Appearance calls go to the children only while this controller itself is appearing or on
  // screen.
  const bool visible = isAppearingOrAppeared();
  if (visible) {
    if (from) beginAppearance(*from, false, animated);
    beginAppearance(*to, true, animated);
  }
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  auto finish = [self, from, to, visible, dropped = std::move(dropped)] {
    // The outgoing view stays only if it is the top again when finish runs.
    if (from && self->topViewController() != from) from->view()->removeFromSuperview();
    if (visible) {
      if (from) endAppearance(*from);
      endAppearance(*to);
    }
    for (const auto& d : dropped) {
      // Cleared only while the parent is still this controller.
      if (d->parent().get() == self.get()) setParent(*d, nullptr);
    }
    self->transitionEnded();
  };
  // With no animation or no outgoing controller, the view is placed and finish runs at once, which
  // also starts the next queued operation.
  if (!animated || !from) {
    toView->setFrame(target);
    return finish();
  }
  // Set only on the animated path and cleared in transitionEnded.
  transitioning_ = true;
  const double width = root->bounds().width();
  const ViewPtr fromView = from->view();
  // On a 320-wide screen, a pushed view starts at +320 while the old one moves to -96; on a pop,
  // the revealed view starts at -96 while the old one moves off to +320.
  toView->setFrame(shifted(target, forward ? width : -width * 0.3));
  animate(
      AnimationOptions{kTransitionDuration, 0, Curve::EaseInOut},
      [&] {
        toView->setFrame(target);
        fromView->setFrame(shifted(fromView->frame(), forward ? -width * 0.3 : width));
      },
      [finish](bool) { finish(); });
}

}  // namespace ui
