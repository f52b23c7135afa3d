/*
 * Implements the base view: geometry as bounds, center and transform, a tree of subviews held by
 * shared pointers with raw back-pointers, coordinate conversion, coalesced layout, hit-testing,
 * touch forwarding and two kinds of animation. Each geometry or alpha setter reads the value
 * currently on screen before writing the model value. didChange then turns that change into an
 * interpolated property animation if a transaction is open. presentation() combines those with
 * keyed layer animations. Most public mutators require the main thread.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/log.h"
#include "platform/foundation/nested_wait.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/gesture.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"

namespace ui {

using graphics::AffineTransform;
using graphics::Point;
using graphics::Rect;
using graphics::Size;

namespace {

foundation::TimePoint now() { return foundation::Clock::current().now(); }

// Packs geometry into flat value lists so animations can interpolate every property the same way;
// the unpackers below read the same order back.
detail::Values valuesOf(Point p) { return {p.x, p.y}; }
detail::Values valuesOf(const Rect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
detail::Values valuesOf(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
Point pointOf(const detail::Values& v) { return Point{v[0], v[1]}; }
Rect rectOf(const detail::Values& v) { return Rect(v[0], v[1], v[2], v[3]); }
AffineTransform transformOf(const detail::Values& v) { return AffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]}; }

}  // namespace

ViewPtr View::create(const Rect& frame) { return std::make_shared<View>(frame); }

// Bounds always start at the origin, with the frame's size; the frame's position is kept only as
// the center.
View::View(const Rect& frame) : bounds_(0, 0, frame.width(), frame.height()), center_(frame.center()) {}

View::~View() {
  // Children and recognizers hold raw pointers back to this view, so those pointers are cleared
  // before it is freed.
  for (const ViewPtr& child : subviews_) child->superview_ = nullptr;
  for (const auto& recognizer : recognizers_) recognizer->view_ = nullptr;
}

// --- Geometry --------------------------------------------------------------------------------------

AffineTransform View::toSuperview() const {
  // Maps bounds coordinates into the superview's: the bounds center is moved to the origin, the
  // transform is applied, then the result is moved to center_. With bounds 100x50 and an identity
  // transform, point (50,25) maps to center_.
  const Point middle = bounds_.center();
  return AffineTransform::translation(-middle.x, -middle.y)
      .concatenating(transform_)
      .concatenating(AffineTransform::translation(center_.x, center_.y));
}

// With a transform the frame is the bounding box of the transformed bounds, so a rotated view has
// a larger frame than its bounds.
Rect View::frame() const { return toSuperview().boundingBox(bounds_); }

void View::setFrame(const Rect& frame, std::source_location caller) {
  foundation::requireMainThread(caller);
  Size size = frame.size;
  // Under a transform, bounds are scaled by the ratio of requested to current frame size; for
  // example, bounds width 100 at scale 2 is frame 200, and asking for 300 gives bounds width 150.
  if (!transform_.isIdentity()) {
    const Rect current = this->frame();
    size.width = current.width() > 0 ? bounds_.width() * frame.width() / current.width() : frame.width();
    size.height = current.height() > 0 ? bounds_.height() * frame.height() / current.height() : frame.height();
  }
  setBounds(Rect(bounds_.origin, size), caller);
  setCenter(frame.center(), caller);
}

void View::setBounds(const Rect& bounds, std::source_location caller) {
  foundation::requireMainThread(caller);
  // The value on screen is read before writing, so an animation started now begins from where an
  // unfinished one currently shows the view.
  const detail::Values shown = presentationValue(Property::Bounds, now());
  const bool resized = bounds.size != bounds_.size;
  bounds_ = bounds;
  didChange(Property::Bounds, shown);
  // Only a size change needs relayout; moving the bounds origin does not.
  if (resized) setNeedsLayout(caller);
}

void View::setCenter(Point center, std::source_location caller) {
  foundation::requireMainThread(caller);
  const detail::Values shown = presentationValue(Property::Center, now());
  center_ = center;
  didChange(Property::Center, shown);
}

void View::setTransform(const AffineTransform& transform, std::source_location caller) {
  foundation::requireMainThread(caller);
  const detail::Values shown = presentationValue(Property::Transform, now());
  transform_ = transform;
  didChange(Property::Transform, shown);
}

void View::setAlpha(double alpha, std::source_location caller) {
  foundation::requireMainThread(caller);
  const detail::Values shown = presentationValue(Property::Alpha, now());
  // Alpha is clamped to the range 0 to 1.
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  didChange(Property::Alpha, shown);
}

// --- Hierarchy -------------------------------------------------------------------------------------

ViewPtr View::superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }

// Depth-first search that checks this view first, then each child subtree in order.
ViewPtr View::viewWithTag(int tag) {
  if (tag_ == tag) return shared_from_this();
  for (const ViewPtr& child : subviews_) {
    if (ViewPtr found = child->viewWithTag(tag)) return found;
  }
  return nullptr;
}

bool View::isDescendantOf(const View& ancestor) const {
  // Counts the view itself as its own descendant.
  for (const View* v = this; v; v = v->superview_) {
    if (v == &ancestor) return true;
  }
  return false;
}

void View::attach(ViewPtr view, size_t index) {
  if (!view) return;
  // Refuses a move that would create a cycle, including adding a view to itself.
  if (isDescendantOf(*view)) {
    foundation::debugLog("ui: a view cannot become a subview of itself or of its own subview");
    return;
  }
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    const size_t old = size_t(it - subviews_.begin());
    subviews_.erase(it);
    // The index is taken as counted before removal. For example, in [A,B,C], moving A to index 3
    // erases it to give [B,C], then index 2 places it last.
    if (old < index && index > 0) --index;
  } else {
    view->detachFromSuperview();
  }
  // An index past the end appends, which puts the view in front of its siblings.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), view);
  view->superview_ = this;
  view->didMoveToSuperview();
  view->setNeedsLayout();
  setNeedsLayout();
}

void View::addSubview(const ViewPtr& view, std::source_location caller) {
  foundation::requireMainThread(caller);
  attach(view, subviews_.size());
}

void View::insertSubviewAt(const ViewPtr& view, size_t index, std::source_location caller) {
  foundation::requireMainThread(caller);
  attach(view, index);
}

void View::insertSubviewBelow(const ViewPtr& view, const View& sibling, std::source_location caller) {
  foundation::requireMainThread(caller);
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == &sibling; });
  // An unknown sibling yields the end index, so the view goes in front of all siblings.
  attach(view, size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(const ViewPtr& view, const View& sibling, std::source_location caller) {
  foundation::requireMainThread(caller);
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == &sibling; });
  attach(view, it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View& view, std::source_location caller) {
  foundation::requireMainThread(caller);
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == &view; });
  if (it != subviews_.end()) attach(*it, subviews_.size());
}

void View::detachFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                         [&](const ViewPtr& v) { return v.get() == this; });
  // Without this local reference, erasing the parent's entry could free this view mid-function.
  const ViewPtr keep = *it;  // this view stays alive until the end of this function
  parent->subviews_.erase(it);
  superview_ = nullptr;
  parent->setNeedsLayout();
}

void View::removeFromSuperview(std::source_location caller) {
  foundation::requireMainThread(caller);
  if (!superview_) return;
  const ViewPtr keep = shared_from_this();
  // The window is found before detaching, because afterwards the walk to the root would stop at
  // this view.
  const std::shared_ptr<Window> window = this->window();
  detachFromSuperview();
  didMoveToSuperview();
  // A first responder that left the window with this view (a screen that closed while editing) edits no
  // more: the keyboard lets it go and slides away now, not at the next key.
  if (window) window->keyboard().firstResponderView();
}

std::shared_ptr<Window> View::window() const {
  const View* root = this;
  while (root->superview_) root = root->superview_;
  // Follows raw back-pointers to the root and returns it only if that root is a Window held by a
  // shared pointer; otherwise the result is null.
  return std::dynamic_pointer_cast<Window>(const_cast<View*>(root)->weak_from_this().lock());
}

// --- Coordinates -----------------------------------------------------------------------------------

Point View::convertPointTo(Point point, const View* other) const {
  // Composes each ancestor's transform up to the root, so a null `other` means root coordinates.
  AffineTransform t = AffineTransform::identity();
  for (const View* v = this; v->superview_; v = v->superview_) t = t.concatenating(v->toSuperview());
  Point inRoot = t.apply(point);
  return other ? other->convertPointFrom(inRoot, nullptr) : inRoot;
}

Point View::convertPointFrom(Point point, const View* other) const {
  if (other) point = other->convertPointTo(point, nullptr);
  AffineTransform t = AffineTransform::identity();
  for (const View* v = this; v->superview_; v = v->superview_) t = t.concatenating(v->toSuperview());
  // If the chain cannot be inverted, as under a zero scale, the identity is used and the point
  // comes back unchanged.
  return t.inverted().value_or(AffineTransform::identity()).apply(point);
}

Rect View::convertRectTo(const Rect& rect, const View* other) const {
  const Point corners[] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()},
                           {rect.minX(), rect.maxY()}, {rect.maxX(), rect.maxY()}};
  // Returns the bounding box of the four converted corners, so rotation grows the result; a 10x20
  // rectangle rotated 90 degrees comes back 20x10.
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (Point c : corners) {
    const Point p = convertPointTo(c, other);
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect View::convertRectFrom(const Rect& rect, const View* other) const {
  const Point corners[] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()},
                           {rect.minX(), rect.maxY()}, {rect.maxX(), rect.maxY()}};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (Point c : corners) {
    const Point p = convertPointFrom(c, other);
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

// --- Layout ----------------------------------------------------------------------------------------

void View::setNeedsLayout(std::source_location caller) {
  // Coalesces requests into at most one posted layout per view until that task runs.
  foundation::requireMainThread(caller);
  needsLayout_ = true;
  if (layoutPosted_) return;
  std::weak_ptr<View> weak = weak_from_this();
  // During construction weak_from_this is empty, so only the flag is set.
  if (weak.expired()) return;  // still being built: laid out when first asked
  layoutPosted_ = true;
  foundation::RunLoop::main().post([weak] {
    if (ViewPtr view = weak.lock()) {
      // Cleared before laying out, so a layout that asks for another one can post again.
      view->layoutPosted_ = false;
      view->layoutIfNeeded();
    }
  });
}

void View::layoutIfNeeded(std::source_location caller) {
  foundation::requireMainThread(caller);
  const foundation::TreeWalk walk("laying out the view tree");
  const ViewPtr keep = weak_from_this().lock();  // a layout may drop the last other reference to this view
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
  // A copy: a layout may add or remove subviews. One removed meanwhile is no longer this view's to lay out.
  const std::vector<ViewPtr> children = subviews_;
  for (const ViewPtr& child : children) {
    if (child->isSubviewOf(*this)) child->layoutIfNeeded(caller);
  }
}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit(std::source_location caller) {
  foundation::requireMainThread(caller);
  const Size fitted = sizeThatFits(bounds_.size);
  if (transform_.isIdentity()) {
    setFrame(Rect(frame().origin, fitted), caller);
  } else {
    setBounds(Rect(bounds_.origin, fitted), caller);
  }
}

// --- Touches ---------------------------------------------------------------------------------------

ViewPtr View::hitTest(Point point) {
  // Hidden, nearly transparent or non-interactive views are skipped together with their whole
  // subtree, as are points outside the bounds.
  if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_ || !pointInside(point)) return nullptr;
  const foundation::TreeWalk walk("hit-testing the view tree");
  // A copy, front to back: an overridden hitTest or pointInside may change the tree.
  const std::vector<ViewPtr> children = subviews_;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const ViewPtr& child = *it;
    if (!child->isSubviewOf(*this)) continue;
    // The point is moved into the child's bounds coordinates; a child whose transform cannot be
    // inverted cannot be hit.
    const auto inverse = child->toSuperview().inverted();
    if (!inverse) continue;
    ViewPtr hit = child->hitTest(inverse->apply(point));
    if (hit && child->isSubviewOf(*this)) return hit;  // one that left the tree meanwhile is not hit
  }
  // No child claimed the point, so this view is the hit.
  return shared_from_this();
}

bool View::pointInside(Point point) const { return bounds_.contains(point); }

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer, std::source_location caller) {
  foundation::requireMainThread(caller);
  if (!recognizer) return;
  // A recognizer belongs to one view at a time, so it is taken from its previous view first.
  if (View* old = recognizer->view_) old->removeGestureRecognizer(*recognizer);
  recognizer->view_ = this;
  recognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer, std::source_location caller) {
  foundation::requireMainThread(caller);
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                         [&](const auto& r) { return r.get() == &recognizer; });
  if (it == recognizers_.end()) return;
  (*it)->view_ = nullptr;
  recognizers_.erase(it);
}

void View::touchBegan(const Touch& touch) {
  // An unhandled touch goes up the superview chain until some view overrides the handler.
  if (ViewPtr parent = superview()) parent->touchBegan(touch);
}
void View::touchMoved(const Touch& touch) {
  if (ViewPtr parent = superview()) parent->touchMoved(touch);
}
void View::touchEnded(const Touch& touch) {
  if (ViewPtr parent = superview()) parent->touchEnded(touch);
}
void View::touchCancelled(const Touch& touch) {
  if (ViewPtr parent = superview()) parent->touchCancelled(touch);
}

// --- Animations ------------------------------------------------------------------------------------

detail::Values View::modelValue(Property property) const {
  // Values in the same order the packers above use; alpha is a list of one value.
  switch (property) {
    case Property::Center: return valuesOf(center_);
    case Property::Bounds: return valuesOf(bounds_);
    case Property::Transform: return valuesOf(transform_);
    case Property::Alpha: return {alpha_};
  }
  return {};
}

void View::didChange(Property property, const detail::Values& shownBefore) {
  const int key = int(property);
  // Any running animation of this property is dropped, so a new change replaces it rather than
  // stacking on it.
  std::erase_if(animations_, [key](const auto& a) { return a->property == key; });
  const std::shared_ptr<detail::Transaction> transaction = detail::currentTransaction();
  const detail::Values target = modelValue(property);
  // A change outside a transaction, or one that does not visibly move the property, takes effect
  // at once.
  if (!transaction || shownBefore == target) return;
  animations_.push_back(std::make_shared<detail::PropertyAnimation>(
      detail::PropertyAnimation{key, shownBefore, target, transaction}));
}

detail::Values View::presentationValue(Property property, foundation::TimePoint at) const {
  for (const auto& a : animations_) {
    if (a->property != int(property)) continue;
    const detail::Transaction& t = *a->transaction;
    const double fraction = detail::progressAt(at, t.start, t.options.duration, t.options.curve);
    // The first unfinished animation of the property wins; finished ones fall through to the model
    // value.
    if (fraction < 1) return detail::interpolate(a->from, a->to, fraction);
  }
  return modelValue(property);
}

Presentation View::presentation() const {
  const foundation::TimePoint at = now();
  // Finished property animations are pruned here.
  std::erase_if(animations_, [&](const auto& a) {
    const detail::Transaction& t = *a->transaction;
    return detail::progressAt(at, t.start, t.options.duration, t.options.curve) >= 1;
  });
  Presentation shown{pointOf(presentationValue(Property::Center, at)), rectOf(presentationValue(Property::Bounds, at)),
                     transformOf(presentationValue(Property::Transform, at)),
                     presentationValue(Property::Alpha, at)[0]};
  for (const auto& [key, active] : layerAnimations_) {
    for (const LayerAnimation& a : active->group.animations) {
      // A layer animation with no positive duration of its own uses the group's duration.
      const double duration = a.duration > 0 ? a.duration : active->group.duration;
      const double fraction = detail::progressAt(at, active->start, duration, a.curve);
      const double x = a.from.x + (a.to.x - a.from.x) * fraction;
      switch (a.property) {
        // Opacity and position replace the values computed above, while scale multiplies the
        // transform.
        case LayerProperty::Opacity: shown.alpha = std::clamp(x, 0.0, 1.0); break;
        case LayerProperty::Position: shown.center = Point{x, a.from.y + (a.to.y - a.from.y) * fraction}; break;
        case LayerProperty::Scale: shown.transform = shown.transform.scaledBy(x, x); break;
      }
    }
  }
  return shown;
}

void View::addLayerAnimation(const std::string& key, AnimationGroup group, std::source_location caller) {
  foundation::requireMainThread(caller);
  // Adding under a key already in use first stops the old animation, whose delegate hears false.
  removeLayerAnimation(key, caller);
  auto active = std::make_shared<detail::ActiveLayerAnimation>();
  active->group = std::move(group);
  active->start = now();
  std::weak_ptr<View> weak = weak_from_this();
  std::weak_ptr<detail::ActiveLayerAnimation> weakActive = active;
  active->timer = foundation::RunLoop::main().postAfter(
      detail::seconds(active->group.duration), [weak, weakActive, key] {
        const ViewPtr view = weak.lock();
        const auto running = weakActive.lock();
        // A timer for an animation that was removed or replaced finds its weak handle expired and
        // does nothing, so it cannot erase a newer animation under the same key.
        if (!view || !running) return;
        view->layerAnimations_.erase(key);
        if (auto delegate = running->group.delegate.lock()) delegate->animationDidStop(key, true);
      });
  layerAnimations_[key] = std::move(active);
}

void View::removeLayerAnimation(const std::string& key, std::source_location caller) {
  foundation::requireMainThread(caller);
  auto it = layerAnimations_.find(key);
  if (it == layerAnimations_.end()) return;
  const std::shared_ptr<detail::ActiveLayerAnimation> stopped = it->second;
  layerAnimations_.erase(it);
  // The timer is cancelled so the finished-callback above cannot run for this animation.
  stopped->timer->cancel();
  if (auto delegate = stopped->group.delegate.lock()) delegate->animationDidStop(key, false);
}

std::vector<std::string> View::layerAnimationKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, active] : layerAnimations_) keys.push_back(key);
  return keys;
}

void View::removeAllAnimations(std::source_location caller) {
  foundation::requireMainThread(caller);
  // Each dropped property animation's transaction is marked as not finished.
  for (const auto& a : animations_) a->transaction->finished = false;
  animations_.clear();
  while (!layerAnimations_.empty()) removeLayerAnimation(layerAnimations_.begin()->first, caller);
}

// The base view draws nothing of its own; subclasses draw their content here.
void View::drawContent(graphics::Canvas&) const {}

}  // namespace ui
