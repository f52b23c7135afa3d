/*
 * Tracks one touch at a time on an enabled control. A touch-down highlights the control and sends
 * TouchDown, each move re-highlights it by whether the finger is inside the bounds, and the lift
 * or cancel clears the highlight and sends the matching event. tracking_ lets only a touch that
 * began while enabled reach the later handlers.
 */
#include "platform/ui/control.h"

#include "platform/ui/gesture.h"

namespace ui {

void Control::setEnabled(bool enabled) {
  // An unchanged value returns early, so stateDidChange runs only on a real change.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  stateDidChange();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  stateDidChange();
}

void Control::addAction(ControlEvents events, Action action) {
  // An empty event mask or an empty action is dropped, so sendActions never calls an empty
  // function.
  if (events && action) actions_.push_back(Registration{events, std::move(action)});
}

void Control::sendActions(ControlEvents events) {
  const ViewPtr keep = shared_from_this();  // an action may remove the last other owner
  // Iterates over a copy, so an action that adds actions does not disturb this loop, and the new
  // ones run from the next send.
  const std::vector<Registration> registered = actions_;
  for (const Registration& r : registered) {
    // A registration runs once per send even when several of its bits match.
    if (r.events & events) r.action(*this);
  }
}

bool Control::inside(const Touch& touch) const { return pointInside(touch.locationIn(this)); }

void Control::touchBegan(const Touch&) {
  if (!enabled_) return;
  tracking_ = true;
  setHighlighted(true);
  sendActions(ControlEvent::TouchDown);
}

void Control::touchMoved(const Touch& touch) {
  if (!tracking_) return;
  const bool in = inside(touch);
  setHighlighted(in);
  sendActions(in ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchEnded(const Touch& touch) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  // Inside or outside is judged at the lift's location, not the last move's.
  sendActions(inside(touch) ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchCancelled(const Touch&) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActions(ControlEvent::TouchCancel);
}

}  // namespace ui
