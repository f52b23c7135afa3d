/*
 * Implements the screen controller: lazy view loading, bar-item setters that tell the parent
 * container, the appearance state machine, modal presentation and the pop-up presenter. Modal
 * links (`presented_` down, `presenting_` up as a weak link) and the pop-up are kept on the
 * presentation owner, the outermost container reached through `parent_`. beginAppearance moves a
 * controller into Appearing or Disappearing and calls the "will" half; endAppearance settles it
 * and calls the "did" half; each recurses into appearanceChildren. Presentation, dismissal and
 * pop-up dismissal finish in a lambda that runs at once when not animated or as the animation's
 * completion, and it rechecks the links because the state may have changed meanwhile.
 */
#include "platform/ui/view_controller.h"

#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_thread.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace ui {

using graphics::Rect;

namespace {

constexpr double kPopupFadeDuration = 0.3;
constexpr double kPopupBackdropAlpha = 0.5;

// The same-sized rect moved down by its own height, e.g. (0, 0, 320, 480) becomes (0, 480, 320,
// 480), just below the window; presentations slide up from there and dismissals slide down to it.
Rect below(const Rect& r) { return Rect(r.x(), r.y() + r.height(), r.width(), r.height()); }

}  // namespace

struct ViewController::Popup {
  ViewPtr backdrop;
  ViewPtr view;
};

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

const ViewPtr& ViewController::view() {
  // An overriding loadView may leave `view_` null, and a plain view is made then; because `view_`
  // is set afterwards, viewDidLoad runs only once.
  if (!view_) {
    loadView();
    if (!view_) view_ = View::create();
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {
  const foundation::ScreenSize screen = foundation::mainScreenSize();
  view_ = View::create(Rect(0, 0, screen.width, screen.height));
  view_->setBackgroundColor(graphics::Color::white());
}

void ViewController::setTitle(std::string title) {
  foundation::requireMainThread();
  title_ = std::move(title);
  if (parent_) parent_->barItemsDidChange();
}

void ViewController::setLeftBarView(ViewPtr view) {
  foundation::requireMainThread();
  leftBarView_ = std::move(view);
  if (parent_) parent_->barItemsDidChange();
}

void ViewController::setRightBarView(ViewPtr view) {
  foundation::requireMainThread();
  rightBarView_ = std::move(view);
  if (parent_) parent_->barItemsDidChange();
}

std::shared_ptr<ViewController> ViewController::parent() const {
  // `parent_` is a raw link, so this needs the parent to be held by a shared_ptr.
  return parent_ ? parent_->shared_from_this() : nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // The walk starts at this controller, so a navigation controller returns itself.
  for (const ViewController* c = this; c; c = c->parent_) {
    if (auto* nav = dynamic_cast<const NavigationController*>(c)) {
      return std::static_pointer_cast<NavigationController>(const_cast<NavigationController*>(nav)->shared_from_this());
    }
  }
  return nullptr;
}

// --- Life cycle ------------------------------------------------------------------------------------

bool ViewController::isAppearingOrAppeared() const {
  return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared;
}

void ViewController::beginAppearance(ViewController& c, bool appearing, bool animated) {
  foundation::requireMainThread();
  // Asking for the direction already under way does nothing, so repeated calls never break the
  // will/did pairs.
  if (appearing == c.isAppearingOrAppeared()) return;
  // Holds the controller alive while the overridable callbacks run, in case they drop its last
  // owner.
  const auto keep = c.shared_from_this();
  // A transition reversed before its end first ends its pending half, so the calls stay in pairs.
  endAppearance(c);
  // Loads the view, so viewDidLoad always comes before the first viewWillAppear.
  c.view();
  c.appearance_ = appearing ? Appearance::Appearing : Appearance::Disappearing;
  c.appearanceAnimated_ = animated;
  if (appearing) {
    c.viewWillAppear(animated);
  } else {
    c.viewWillDisappear(animated);
  }
  for (const auto& child : c.appearanceChildren()) beginAppearance(*child, appearing, animated);
}

void ViewController::endAppearance(ViewController& c) {
  const auto keep = c.shared_from_this();
  // Settled states return here without touching children, so ending twice is harmless.
  if (c.appearance_ == Appearance::Appearing) {
    c.appearance_ = Appearance::Appeared;
    c.viewDidAppear(c.appearanceAnimated_);
  } else if (c.appearance_ == Appearance::Disappearing) {
    c.appearance_ = Appearance::Disappeared;
    c.viewDidDisappear(c.appearanceAnimated_);
  } else {
    return;
  }
  for (const auto& child : c.appearanceChildren()) endAppearance(*child);
}

// --- Modal presentation ----------------------------------------------------------------------------

ViewController& ViewController::presentationOwner() {
  ViewController* owner = this;
  while (owner->parent_) owner = owner->parent_;
  return *owner;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
  return const_cast<ViewController*>(this)->presentationOwner().presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  return const_cast<ViewController*>(this)->presentationOwner().presenting_.lock();
}

void ViewController::present(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion) {
  foundation::requireMainThread();
  // Rejects null, a controller held by a container, and one that is already presented.
  if (!controller || controller->parent_ || !controller->presenting_.expired()) return;
  std::shared_ptr<ViewController> covered = presentationOwner().shared_from_this();
  while (covered->presented_) covered = covered->presented_;
  // Asks isViewLoaded first so that looking for a window never loads a view.
  const std::shared_ptr<Window> window = covered->isViewLoaded() ? covered->view()->window() : nullptr;
  if (!window) {
    foundation::debugLog("ui: a controller that is not on a window cannot present");
    return;
  }
  covered->presented_ = controller;
  controller->presenting_ = covered;

  const Rect full = window->bounds();
  const ViewPtr shown = controller->view();
  const bool coveredStays = controller->presentationStyle_ == PresentationStyle::OverFullScreen;
  window->screenLayer()->addSubview(shown);
  shown->setFrame(animated ? below(full) : full);
  if (!coveredStays) beginAppearance(*covered, false, animated);
  beginAppearance(*controller, true, animated);
  auto finish = [covered, controller, coveredStays, completion = std::move(completion)] {
    // When a dismissal already cut this link, the covered view is its concern and is left in
    // place.
    if (covered->presented_ == controller && !coveredStays) covered->view()->removeFromSuperview();
    // Only the halves this presentation began are still its own: a dismissal (or a presentation above)
    // begun meanwhile reversed them and ends them when its own transition ends.
    if (covered->appearance_ == Appearance::Disappearing) endAppearance(*covered);
    if (controller->appearance_ == Appearance::Appearing) endAppearance(*controller);
    if (completion) completion();
  };
  // Not animated: `finish` runs synchronously, so the completion runs before present returns.
  if (!animated) return finish();
  animate(AnimationOptions{kTransitionDuration, 0, Curve::EaseInOut}, [&] { shown->setFrame(full); },
          [finish](bool) { finish(); });
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
  foundation::requireMainThread();
  ViewController& owner = presentationOwner();
  const std::shared_ptr<ViewController> presenter =
      owner.presented_ ? owner.shared_from_this() : owner.presenting_.lock();
  if (presenter) presenter->dismissChain(animated, std::move(completion));
}

void ViewController::dismissChain(bool animated, std::function<void()> completion) {
  std::vector<std::shared_ptr<ViewController>> chain;
  // Every link in the chain is cut at once, so a presentation begun during the animation sees a
  // clean state.
  for (auto c = presented_; c; c = c->presented_) chain.push_back(c);
  for (const auto& c : chain) {
    c->presented_.reset();
    c->presenting_.reset();
  }
  presented_.reset();
  const std::shared_ptr<ViewController> top = chain.back();
  const std::shared_ptr<ViewController> self = shared_from_this();

  const ViewPtr topView = top->view();
  // A controller that stayed on screen under what it presented does not appear again.
  const bool stayed = chain.front()->presentationStyle_ == PresentationStyle::OverFullScreen &&
                      appearance_ == Appearance::Appeared;
  if (const std::shared_ptr<Window> window = topView->window()) {
    // Puts this view back under the lowest presented view and fills the window with it, so it is
    // already in place as `top` slides away.
    window->screenLayer()->insertSubviewBelow(view(), *chain.front()->view());
    view()->setFrame(window->bounds());
  }
  // Views between this controller and `top` leave at once; only `top` is animated.
  for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->view()->removeFromSuperview();
  beginAppearance(*top, false, animated);
  if (!stayed) beginAppearance(*this, true, animated);
  auto finish = [self, top, topView, stayed, completion = std::move(completion)] {
    // What was presented meanwhile (`top` again, or another screen) owns the views and appearances it
    // took over, and ends them when its own transition ends.
    if (top->presenting_.expired()) {
      topView->removeFromSuperview();
      endAppearance(*top);
    }
    // Something presented above this meanwhile takes over this controller's appearance.
    if (!self->presented_ && !stayed) endAppearance(*self);
    if (completion) completion();
  };
  if (!animated) return finish();
  animate(AnimationOptions{kTransitionDuration, 0, Curve::EaseInOut},
          [&] { topView->setFrame(below(topView->frame())); }, [finish](bool) { finish(); });
}

// --- Pop-up presenter ------------------------------------------------------------------------------

void ViewController::presentPopupView(ViewPtr popup) {
  foundation::requireMainThread();
  if (!popup) return;
  ViewController& owner = presentationOwner();
  // A shown pop-up is replaced without a fade.
  if (owner.popup_) {
    owner.popup_->backdrop->removeFromSuperview();
    owner.popup_->view->removeFromSuperview();
  }
  const ViewPtr host = owner.view();
  // The pop-up frame is in window coordinates and becomes host-bounds coordinates; off a window it
  // is used as given.
  const Rect frame = host->window() ? host->convertRectFrom(popup->frame(), nullptr) : popup->frame();
  auto backdrop = View::create(host->bounds());
  backdrop->setBackgroundColor(graphics::Color::black().withAlpha(kPopupBackdropAlpha));
  // A weak link, so the tap closure, held through the backdrop by the owner's view, keeps no cycle
  // with the owner.
  std::weak_ptr<ViewController> weakOwner = owner.shared_from_this();
  backdrop->addGestureRecognizer(TapGesture::create([weakOwner](TapGesture&) {
    if (auto o = weakOwner.lock()) o->dismissPopupView();
  }));
  host->addSubview(backdrop);
  host->addSubview(popup);
  popup->setFrame(frame);
  backdrop->setAlpha(0);
  popup->setAlpha(0);
  // Stored before the fade, so a dismissal during the fade-in finds it.
  owner.popup_ = std::make_unique<Popup>(Popup{backdrop, popup});
  animate(kPopupFadeDuration, [&] {
    backdrop->setAlpha(1);
    popup->setAlpha(1);
  });
}

void ViewController::dismissPopupView() {
  foundation::requireMainThread();
  ViewController& owner = presentationOwner();
  if (!owner.popup_) return;
  // Copied before `popup_` is cleared, so a new pop-up can be shown during the fade-out without
  // this one being found.
  const Popup shown = *owner.popup_;
  owner.popup_.reset();
  std::weak_ptr<ViewController> weakOwner = owner.shared_from_this();
  animate(
      kPopupFadeDuration,
      [&] {
        shown.backdrop->setAlpha(0);
        shown.view->setAlpha(0);
      },
      [shown, weakOwner](bool) {
        shown.backdrop->removeFromSuperview();
        // The same view may have been shown again during the fade: it is then the pop-up and stays.
        const auto o = weakOwner.lock();
        // Removed only when the owner is gone or shows a different pop-up.
        if (!o || o->popupView() != shown.view) shown.view->removeFromSuperview();
      });
}

ViewPtr ViewController::popupView() const {
  const ViewController& owner = const_cast<ViewController*>(this)->presentationOwner();
  return owner.popup_ ? owner.popup_->view : nullptr;
}

}  // namespace ui
