// The retained view tree.
//
// A view is held by std::shared_ptr and owns its subviews. Its link to its superview is non-owning and
// never dangles: a view clears its subviews' links when it dies or lets them go. (The link is kept by the
// parent rather than as a weak_ptr so that a view can build its subviews in its own constructor.) Geometry is in
// points: `bounds` is the view's own coordinate space, `center` is where the middle of the bounds sits in
// the superview, and `transform` maps the bounds around that centre. The frame is derived: the bounding
// box, in the superview, of the transformed bounds (so a rotated view's frame is larger than its bounds).
//
// Model values change at once, also inside an animation block (animation.h); what is seen while an
// animation runs is the presentation (presentation()), which renderers use.
//
// Main thread only: every change checks that it runs there (foundation/main_thread.h), and the check
// names the caller. Drawing, layout, hit testing and touch delivery walk a copy of each subview list, so
// a view removed from the tree while a walk is under way stays alive for the walk and is skipped.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/main_thread.h"
#include "platform/graphics/affine_transform.h"
#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/animation.h"

namespace graphics {
class Canvas;
}

namespace ui {

class View;
class GestureRecognizer;
class Window;
struct Touch;
using ViewPtr = std::shared_ptr<View>;

// The look of a view's backing layer, drawn by the renderer.
struct LayerStyle {
  double cornerRadius = 0;
  double borderWidth = 0;
  graphics::Color borderColor = graphics::Color::black();
  graphics::Color shadowColor = graphics::Color::black();
  double shadowOpacity = 0;  // 0: no shadow
  graphics::Size shadowOffset{0, -3};
  double shadowRadius = 3;
};

// What is on screen at one moment: the model values with running animations applied.
struct Presentation {
  graphics::Point center;
  graphics::Rect bounds;
  graphics::AffineTransform transform;
  double alpha = 1;
};

class View : public std::enable_shared_from_this<View> {
 public:
  // A new view with the frame (no transform).
  static ViewPtr create(const graphics::Rect& frame = {});
  explicit View(const graphics::Rect& frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // --- Geometry -----------------------------------------------------------------------------------
  graphics::Rect frame() const;
  // Moves the centre to the frame's middle and scales the bounds size by how much the frame grows, so
  // that the view's frame becomes `frame` (exactly so for an untransformed or rotated-by-90° view).
  void setFrame(const graphics::Rect& frame, std::source_location caller = std::source_location::current());
  const graphics::Rect& bounds() const { return bounds_; }
  void setBounds(const graphics::Rect& bounds, std::source_location caller = std::source_location::current());
  graphics::Point center() const { return center_; }
  void setCenter(graphics::Point center, std::source_location caller = std::source_location::current());
  const graphics::AffineTransform& transform() const { return transform_; }
  void setTransform(const graphics::AffineTransform& transform, std::source_location caller = std::source_location::current());

  // --- Look ----------------------------------------------------------------------------------------
  double alpha() const { return alpha_; }
  void setAlpha(double alpha, std::source_location caller = std::source_location::current());  // clamped to 0..1
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden, std::source_location caller = std::source_location::current()) {
    foundation::requireMainThread(caller);
    hidden_ = hidden;
  }
  // None draws nothing (clear).
  const std::optional<graphics::Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<graphics::Color> color, std::source_location caller = std::source_location::current()) {
    foundation::requireMainThread(caller);
    backgroundColor_ = color;
  }
  // Clips the content and subviews to the bounds (rounded by the corner radius).
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips, std::source_location caller = std::source_location::current()) {
    foundation::requireMainThread(caller);
    clipsToBounds_ = clips;
  }
  LayerStyle& layer(std::source_location caller = std::source_location::current()) {
    foundation::requireMainThread(caller);
    return layer_;
  }
  const LayerStyle& layer() const { return layer_; }

  // --- Identity and touches ------------------------------------------------------------------------
  int tag() const { return tag_; }
  void setTag(int tag, std::source_location caller = std::source_location::current()) {
    foundation::requireMainThread(caller);
    tag_ = tag;
  }
  // The first view in this subtree (this view included, depth first) with the tag.
  ViewPtr viewWithTag(int tag);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled, std::source_location caller = std::source_location::current()) {
    foundation::requireMainThread(caller);
    userInteractionEnabled_ = enabled;
  }

  // --- Hierarchy -----------------------------------------------------------------------------------
  // The views are ordered back to front: the last subview is drawn last, on top.
  // None also while the superview is still being constructed.
  ViewPtr superview() const;
  const std::vector<ViewPtr>& subviews() const { return subviews_; }
  // Each of these first removes `view` from its current superview. Inserting relative to a sibling that
  // is not a subview of this view adds `view` on top.
  void addSubview(const ViewPtr& view, std::source_location caller = std::source_location::current());
  void insertSubviewAt(const ViewPtr& view, size_t index, std::source_location caller = std::source_location::current());  // index past the end: on top
  void insertSubviewBelow(const ViewPtr& view, const View& sibling, std::source_location caller = std::source_location::current());
  void insertSubviewAbove(const ViewPtr& view, const View& sibling, std::source_location caller = std::source_location::current());
  void bringSubviewToFront(const View& view, std::source_location caller = std::source_location::current());
  void removeFromSuperview(std::source_location caller = std::source_location::current());
  bool isDescendantOf(const View& ancestor) const;
  // Whether this view is a subview of `parent` now (a walk over a copied subview list skips the views
  // that were removed meanwhile).
  bool isSubviewOf(const View& parent) const { return superview_ == &parent; }
  // The window at the root of this view's tree, if any.
  std::shared_ptr<Window> window() const;

  // --- Coordinates ---------------------------------------------------------------------------------
  // Between this view's bounds and another view's (nullptr: the root of this view's tree, usually the
  // window). The views must share a root. Model values are used.
  graphics::Point convertPointTo(graphics::Point point, const View* other) const;
  graphics::Point convertPointFrom(graphics::Point point, const View* other) const;
  // The bounding box of the converted corners.
  graphics::Rect convertRectTo(const graphics::Rect& rect, const View* other) const;
  graphics::Rect convertRectFrom(const graphics::Rect& rect, const View* other) const;

  // --- Layout --------------------------------------------------------------------------------------
  // Marks the view for layout; the main run loop lays it out on its next turn (or layoutIfNeeded does).
  void setNeedsLayout(std::source_location caller = std::source_location::current());
  // Lays out this view and its descendants that need it, parents before children.
  void layoutIfNeeded(std::source_location caller = std::source_location::current());
  // The size that fits the content within `size`; the bounds size for a plain view.
  virtual graphics::Size sizeThatFits(graphics::Size size) const;
  // Resizes the bounds to sizeThatFits of the current size, keeping the frame's origin.
  void sizeToFit(std::source_location caller = std::source_location::current());

  // --- Touches -------------------------------------------------------------------------------------
  // The deepest visible, interactive view under `point` (in this view's bounds), or none. Skips hidden
  // views, views with alpha below 0.01 and views without user interaction, with their subtrees.
  virtual ViewPtr hitTest(graphics::Point point);
  virtual bool pointInside(graphics::Point point) const;
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer, std::source_location caller = std::source_location::current());
  void removeGestureRecognizer(const GestureRecognizer& recognizer, std::source_location caller = std::source_location::current());
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // A touch that lands on this view. The default passes it on to the superview (so a touch on a plain
  // view inside a control reaches the control).
  virtual void touchBegan(const Touch& touch);
  virtual void touchMoved(const Touch& touch);
  virtual void touchEnded(const Touch& touch);
  virtual void touchCancelled(const Touch& touch);
  // A wheel or touchpad step over this view (points, positive towards the content's end), offered to the
  // view under the pointer and then to each superview until one moves its content. Returns whether this
  // view moved it; plain views scroll nothing.
  virtual bool scrollByWheel(graphics::Point /*delta*/) { return false; }

  // --- Animations ----------------------------------------------------------------------------------
  Presentation presentation() const;
  // Adds a keyed layer animation group; one under the same key is replaced (its delegate is told
  // finished = false).
  void addLayerAnimation(const std::string& key, AnimationGroup group, std::source_location caller = std::source_location::current());
  void removeLayerAnimation(const std::string& key, std::source_location caller = std::source_location::current());
  std::vector<std::string> layerAnimationKeys() const;
  // Stops every running block animation and layer animation of this view (completions get false).
  void removeAllAnimations(std::source_location caller = std::source_location::current());

  // --- Drawing and inspection ----------------------------------------------------------------------
  // Brings what drawContent shows up to date before a picture of the tree is taken (renderImage), for
  // content that another process draws (a web page). It may wait, so it never runs inside a drawing of
  // the tree. The default does nothing.
  virtual void updateContentForPicture() {}
  // Draws the view's own content in its bounds' coordinates, after the background and before the
  // subviews and the border. Plain views draw nothing.
  virtual void drawContent(graphics::Canvas& canvas) const;
  // The text this view shows (a label's text, a button's current title), for finding views by text.
  virtual std::string displayedText() const { return {}; }

 protected:
  // Positions subviews; called by layoutIfNeeded. The default does nothing.
  virtual void layoutSubviews() {}
  // Called after this view was added to or removed from a superview.
  virtual void didMoveToSuperview() {}

 private:
  enum class Property { Center, Bounds, Transform, Alpha };

  void attach(ViewPtr view, size_t index);
  void detachFromSuperview();
  detail::Values modelValue(Property property) const;
  // Animates `property` from what was on screen to its new model value (inside an animation block), or
  // drops its running animation (outside one). Called after the model value changed.
  void didChange(Property property, const detail::Values& shownBefore);
  detail::Values presentationValue(Property property, foundation::TimePoint now) const;
  graphics::AffineTransform toSuperview() const;  // this view's bounds to its superview's
  std::vector<const View*> pathToRoot() const;
  void layoutTree();

  graphics::Rect bounds_;
  graphics::Point center_;
  graphics::AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  std::optional<graphics::Color> backgroundColor_;
  bool clipsToBounds_ = false;
  LayerStyle layer_;
  int tag_ = 0;
  bool userInteractionEnabled_ = true;
  bool needsLayout_ = true;
  bool layoutPosted_ = false;

  View* superview_ = nullptr;  // non-owning; cleared by the superview
  std::vector<ViewPtr> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  mutable std::vector<std::shared_ptr<detail::PropertyAnimation>> animations_;  // pruned when read
  std::map<std::string, std::shared_ptr<detail::ActiveLayerAnimation>> layerAnimations_;
};

}  // namespace ui
