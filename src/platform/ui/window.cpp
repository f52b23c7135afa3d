/*
 * Implements the window's layered view tree, the key-window slot, root controller swapping and
 * single-finger touch routing. Each touch entry point keeps the window alive and forwards the
 * event to a TouchRouter. On down, the router picks the hit view and collects recognisers from it
 * upward. After that, each event goes to the live recognisers first and to the hit view second.
 * settle lets the first recogniser that recognises fail the others, and it may cancel the view.
 */
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/foundation/environment.h"
#include "platform/foundation/main_thread.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/view_controller.h"

namespace ui {

using graphics::Point;
using graphics::Rect;

namespace {

// A full-size layer that takes no touches itself.
class PassThroughView final : public View {
 public:
  using View::View;
  // Drops only itself from the base result, so a point over no subview falls through to what lies
  // below the layer.
  ViewPtr hitTest(Point point) override {
    ViewPtr hit = View::hitTest(point);
    return hit.get() == this ? nullptr : hit;
  }
};

// Held weakly, so keyWindow answers null once that window is destroyed.
std::weak_ptr<Window>& keyWindowSlot() {
  static std::weak_ptr<Window> key;
  return key;
}

foundation::TimePoint now() { return foundation::Clock::current().now(); }

}  // namespace

// Routes one touch sequence to the view under the finger and to the recognisers that may see it.
class TouchRouter {
 public:
  explicit TouchRouter(Window& window) : window_(window) {}
  ~TouchRouter() { finish(); }

  void down(Point point);
  void move(Point point);
  void up(Point point);
  void cancel();

 private:
  using Recognizers = std::vector<std::shared_ptr<GestureRecognizer>>;
  // Only these states still receive events; Ended, Failed and any other state are skipped.
  static bool live(const GestureRecognizer& r) {
    return r.state_ == GestureRecognizer::State::Possible || r.state_ == GestureRecognizer::State::Began ||
           r.state_ == GestureRecognizer::State::Changed;
  }
  Recognizers collect(const ViewPtr& hit) const;
  // After any recogniser changed state: the first to recognise wins over the others and the view.
  void settle();
  template <typename Deliver>
  void deliver(Point point, Deliver deliverToRecognizer);
  void finish();

  Window& window_;
  ViewPtr hit_;
  Recognizers recognizers_;
  Touch touch_;
  bool viewCancelled_ = false;
  bool active_ = false;
};

TouchRouter::Recognizers TouchRouter::collect(const ViewPtr& hit) const {
  // The lowest enabled control on the way up claims the touch from its ancestors' taps and long presses.
  const View* control = nullptr;
  Recognizers found;
  for (ViewPtr v = hit; v; v = v->superview()) {
    for (const auto& r : v->gestureRecognizers()) {
      // Recognisers are gathered from the hit view upward, so earlier entries are nearer the
      // finger. Once a control lies below, only recognisers that do not yield to controls are
      // kept. A control's own recognisers are judged before it is recorded, so it filters its
      // ancestors' recognisers, not its own.
      if (r->isEnabled() && (!control || !r->yieldsToControls())) found.push_back(r);
    }
    if (auto* c = dynamic_cast<const Control*>(v.get()); c && c->isEnabled() && !control) control = c;
  }
  return found;
}

void TouchRouter::down(Point point) {
  // A new down while a touch lasts first delivers a cancel for the old touch.
  if (active_) cancel();
  hit_ = window_.hitTest(point);
  // If nothing is hit, the router stays inactive, and move, up and cancel return at once.
  if (!hit_) return;
  active_ = true;
  viewCancelled_ = false;
  touch_ = Touch{point, now()};
  recognizers_ = collect(hit_);
  for (const auto& r : recognizers_) {
    r->first_ = touch_;
    r->current_ = touch_;
    // Any state change of a recogniser during this touch runs settle; finish clears this hook.
    r->stateChanged_ = [this] { settle(); };
  }
  // The hit view and the recognisers are held for the delivery: an action may take them out of the tree,
  // or end this touch (hit_ cleared).
  const ViewPtr hit = hit_;
  const Recognizers targets = recognizers_;
  for (const auto& r : targets) {
    if (live(*r)) r->touchBegan(touch_);
  }
  // The view hears the down only if no recogniser has cancelled it and no action ended or replaced
  // this touch.
  if (active_ && !viewCancelled_ && hit_ == hit) hit->touchBegan(touch_);
}

template <typename Deliver>
void TouchRouter::deliver(Point point, Deliver deliverToRecognizer) {
  touch_ = Touch{point, now()};
  // Copied so that settle or finish, run from a recogniser's callback, cannot change the list
  // being walked.
  const Recognizers targets = recognizers_;
  for (const auto& r : targets) {
    if (!live(*r)) continue;
    r->current_ = touch_;
    deliverToRecognizer(*r);
  }
}

void TouchRouter::move(Point point) {
  if (!active_) return;
  const ViewPtr hit = hit_;
  deliver(point, [this](GestureRecognizer& r) { r.touchMoved(touch_); });
  if (active_ && !viewCancelled_ && hit_ == hit) hit->touchMoved(touch_);
}

void TouchRouter::up(Point point) {
  if (!active_) return;
  const ViewPtr hit = hit_;
  deliver(point, [this](GestureRecognizer& r) { r.touchEnded(touch_); });
  if (active_ && !viewCancelled_ && hit_ == hit) hit->touchEnded(touch_);
  finish();
}

void TouchRouter::cancel() {
  if (!active_) return;
  const ViewPtr hit = hit_;
  // A cancel brings no new point, so the last delivered location is reused.
  deliver(touch_.windowLocation, [this](GestureRecognizer& r) { r.touchCancelled(touch_); });
  if (active_ && !viewCancelled_ && hit_ == hit) hit->touchCancelled(touch_);
  finish();
}

void TouchRouter::settle() {
  using State = GestureRecognizer::State;
  // The winner is the first entry in collect's order (nearest the hit view) that has begun,
  // changed or ended. It is not necessarily the recogniser whose change called settle.
  auto winner = std::find_if(recognizers_.begin(), recognizers_.end(), [](const auto& r) {
    return r->state_ == State::Began || r->state_ == State::Changed || r->state_ == State::Ended;
  });
  if (winner == recognizers_.end()) return;
  for (const auto& r : recognizers_) {
    if (r != *winner && r->state_ == State::Possible) {
      r->state_ = State::Failed;
      r->reset();
    }
  }
  // The view is cancelled at most once per touch; viewCancelled_ then keeps later deliveries from
  // reaching it.
  if ((*winner)->cancelsTouchesInView() && !viewCancelled_ && hit_) {
    viewCancelled_ = true;
    const ViewPtr hit = hit_;
    hit->touchCancelled(touch_);
  }
}

void TouchRouter::finish() {
  // Each recogniser is detached from settle and returned to Possible, ready for the next touch.
  // The destructor also runs this.
  const Recognizers ended = std::move(recognizers_);
  for (const auto& r : ended) {
    r->stateChanged_ = nullptr;
    r->state_ = GestureRecognizer::State::Possible;
    r->reset();
  }
  recognizers_.clear();
  hit_.reset();
  active_ = false;
}

// --- Window ----------------------------------------------------------------------------------------

std::shared_ptr<Window> Window::create() {
  const foundation::ScreenSize screen = foundation::mainScreenSize();
  return create(graphics::Size{screen.width, screen.height});
}

std::shared_ptr<Window> Window::create(graphics::Size size) { return std::make_shared<Window>(size); }

Window::Window(graphics::Size size)
    : View(Rect(0, 0, size.width, size.height)),
      screens_(std::make_shared<PassThroughView>(Rect(0, 0, size.width, size.height))),
      overlays_(std::make_shared<PassThroughView>(Rect(0, 0, size.width, size.height))),
      router_(std::make_unique<TouchRouter>(*this)),
      keyboard_(std::make_unique<Keyboard>(*this)) {
  setBackgroundColor(graphics::Color::black());
  // Added in this order, so overlays are the later subview, above the screens.
  addSubview(screens_);
  addSubview(overlays_);
}

Window::~Window() = default;

void Window::makeKeyAndVisible() { keyWindowSlot() = std::static_pointer_cast<Window>(shared_from_this()); }

std::shared_ptr<Window> Window::keyWindow() { return keyWindowSlot().lock(); }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  foundation::requireMainThread();
  if (controller == root_) return;
  // The visible controller is the last one in the presented_ chain that starts at the old root.
  std::shared_ptr<ViewController> shown = root_;
  while (shown && shown->presented_) shown = shown->presented_;
  if (shown) ViewController::beginAppearance(*shown, false, false);
  // Iterates a copy because removeFromSuperview changes the layer's subview list.
  for (const ViewPtr& v : std::vector<ViewPtr>(screens_->subviews())) v->removeFromSuperview();
  if (shown) ViewController::endAppearance(*shown);
  for (auto c = root_; c;) {  // the old root's presentations end with it
    auto next = std::move(c->presented_);
    c->presenting_.reset();
    c = std::move(next);
  }
  root_ = std::move(controller);
  if (!root_) return;
  screens_->addSubview(root_->view());
  root_->view()->setFrame(bounds());
  ViewController::beginAppearance(*root_, true, false);
  ViewController::endAppearance(*root_);
}

void Window::layoutSubviews() {
  screens_->setFrame(bounds());
  overlays_->setFrame(bounds());
}

// The window is held while a touch is delivered: an action may drop the last other reference to it.
void Window::touchDown(Point point) {
  foundation::requireMainThread();
  const ViewPtr keep = weak_from_this().lock();
  router_->down(point);
}
void Window::touchMove(Point point) {
  foundation::requireMainThread();
  const ViewPtr keep = weak_from_this().lock();
  router_->move(point);
}
void Window::touchUp(Point point) {
  foundation::requireMainThread();
  const ViewPtr keep = weak_from_this().lock();
  router_->up(point);
}
void Window::touchCancel() {
  foundation::requireMainThread();
  const ViewPtr keep = weak_from_this().lock();
  router_->cancel();
}

}  // namespace ui
