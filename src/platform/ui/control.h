// A view that turns touches into actions per control event (touch down, touch up inside, ...).
//
// While a touch that began on an enabled control lasts, the control is highlighted whenever the finger is
// inside its bounds; lifting it inside sends TouchUpInside, outside TouchUpOutside; a touch taken away by
// a recogniser sends TouchCancel. A disabled control ignores touches.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/view.h"

namespace ui {

using ControlEvents = uint32_t;
namespace ControlEvent {
inline constexpr ControlEvents TouchDown = 1u << 0;
inline constexpr ControlEvents TouchDragInside = 1u << 2;
inline constexpr ControlEvents TouchDragOutside = 1u << 3;
inline constexpr ControlEvents TouchUpInside = 1u << 6;
inline constexpr ControlEvents TouchUpOutside = 1u << 7;
inline constexpr ControlEvents TouchCancel = 1u << 8;
inline constexpr ControlEvents ValueChanged = 1u << 12;
// Text fields: editing began, the user changed the text, editing ended, the return key ended it.
inline constexpr ControlEvents EditingDidBegin = 1u << 16;
inline constexpr ControlEvents EditingChanged = 1u << 17;
inline constexpr ControlEvents EditingDidEnd = 1u << 18;
inline constexpr ControlEvents EditingDidEndOnExit = 1u << 19;
}  // namespace ControlEvent

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  explicit Control(const graphics::Rect& frame = {}) : View(frame) {}

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  // The action runs for each of the events, in the order actions were added.
  void addAction(ControlEvents events, Action action);
  // Runs the actions registered for any of `events`.
  void sendActions(ControlEvents events);

  void touchBegan(const Touch& touch) override;
  void touchMoved(const Touch& touch) override;
  void touchEnded(const Touch& touch) override;
  void touchCancelled(const Touch& touch) override;

 protected:
  // After enabled, selected or highlighted changed.
  virtual void stateDidChange() {}

 private:
  struct Registration {
    ControlEvents events;
    Action action;
  };
  bool inside(const Touch& touch) const;

  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  std::vector<Registration> actions_;
};

}  // namespace ui
