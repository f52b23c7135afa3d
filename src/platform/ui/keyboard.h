// Text input, the first responder and the emulated soft keyboard.
//
// A window has one keyboard (Window::keyboard()). A text input (text field, text view) that becomes first
// responder makes it slide up: a 216-point panel, with the input's accessory view on top of it, moves from
// below the window's bottom edge to the bottom over 0.25 s. The keyboard posts, on the default
// notification centre, kKeyboardWillShowNotification at once and kKeyboardDidShowNotification when the
// slide is over; resigning posts kKeyboardWillHideNotification and kKeyboardDidHideNotification the same
// way. Each carries a KeyboardNotificationInfo whose frames are in window coordinates and include the
// accessory view. Moving the focus from one input to another keeps the keyboard up and posts the show
// pair again (with the new accessory's frame).
//
// Key input (from the window, or from tests) goes to the keyboard, which hands it to the first responder;
// without one, or when its view has left the window meanwhile, input is dropped (and the keyboard hides).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/geometry.h"
#include "platform/ui/animation.h"
#include "platform/ui/label.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/view.h"

namespace ui {

class Window;
class Keyboard;

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHideNotification";

// The object of the keyboard notifications.
struct KeyboardNotificationInfo {
  graphics::Rect frameBegin;  // window coordinates
  graphics::Rect frameEnd;
  double animationDuration = 0.25;
  Curve animationCurve = Curve::EaseInOut;
};

// What text fields and text views share: the editing model, the responder role and the editing entry
// points. The entry points respect the widget's rules (editable, the delegate's veto, single-line input,
// the maximum length) and report changes through the widget's own events.
class TextInput {
 public:
  virtual ~TextInput() = default;

  // --- Responder ---------------------------------------------------------------------------------
  // False when the input cannot edit now (disabled, not editable, not in a window, or refused).
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;
  // Shown on top of the keyboard while this input is first responder (its height is kept, its width
  // follows the window's).
  const ViewPtr& inputAccessoryView() const { return accessory_; }
  void setInputAccessoryView(ViewPtr view) { accessory_ = std::move(view); }

  // --- Editing entry points ----------------------------------------------------------------------
  void insertText(std::string_view utf8);
  void deleteBackward();
  void deleteForward();
  // The input method's uncommitted text, shown at the caret (cursor in UTF-16 units of it).
  void setMarkedText(std::string_view utf8, size_t cursor);
  void unmarkText();
  void moveCaret(CaretMove move, bool extendSelection);
  void selectAll();
  void copy();
  void cut();
  void paste();
  // The return key: a field asks its delegate and sends its return event; a text view inserts a line break.
  virtual void pressReturn() = 0;

  const EditableText& editor() const { return editor_; }
  // The caret in the view's bounds (a thin rect the height of a line), for the input method's window.
  virtual graphics::Rect caretRect() const = 0;
  virtual View& inputView() = 0;
  const View& inputView() const { return const_cast<TextInput*>(this)->inputView(); }

 protected:
  EditableText& mutableEditor() { return editor_; }
  virtual bool canBecomeFirstResponder() { return true; }
  // The delegate's veto of an edit that replaces `range` with `text`; default: allowed.
  virtual bool shouldChangeText(TextRange, const std::string&) { return true; }
  // Input as it will be inserted (a single-line field turns line breaks into spaces).
  virtual std::string normalizedInput(std::string_view utf8) const { return std::string(utf8); }
  // Copy and cut are refused (a secure field).
  virtual bool allowsCopy() const { return true; }
  virtual bool isEditableNow() const { return true; }
  // After the user changed the text / after the caret, selection or pre-edit moved.
  virtual void textDidChange() = 0;
  virtual void selectionDidChange() = 0;
  virtual void didBeginEditing() = 0;
  virtual void didEndEditing() = 0;

 private:
  friend class Keyboard;
  // Runs an edit of `range` into `text` through the veto; applies it with `apply`.
  template <typename Apply>
  void edit(TextRange range, const std::string& text, Apply apply);

  EditableText editor_;
  ViewPtr accessory_;
};

class Keyboard {
 public:
  static constexpr double kHeight = 216;
  static constexpr double kAnimationDuration = 0.25;

  explicit Keyboard(Window& window);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // The first responder, or none.
  TextInput* firstResponder();
  std::shared_ptr<View> firstResponderView();
  // Shown or showing (not hidden or hiding).
  bool isShown() const { return shown_; }
  // Where the keyboard is (shown) or goes (hidden: just below the window), in window coordinates.
  graphics::Rect frame() const;
  // The panel drawn at the bottom of the window: the accessory view on top of the key area.
  const ViewPtr& panel() const { return panel_; }
  // The input method's pre-edit text, shown on the panel.
  std::string preeditText();

  // --- Key input, handed to the first responder --------------------------------------------------
  void insertText(std::string_view utf8);
  void deleteBackward();
  void deleteForward();
  void setMarkedText(std::string_view utf8, size_t cursor);
  void unmarkText();
  void moveCaret(CaretMove move, bool extendSelection);
  void selectAll();
  void copy();
  void cut();
  void paste();
  void pressReturn();
  // Moves the focus to the next (or previous) text input of the window that can take it, in drawing
  // order, wrapping around. Returns whether the focus moved.
  bool focusNext(bool backwards = false);
  // Resigns the first responder, if any.
  void dismiss();

 private:
  friend class TextInput;
  bool makeFirstResponder(TextInput& input);
  void resign(TextInput& input);
  void show(TextInput& input);
  void hide();
  graphics::Rect shownFrame() const;
  graphics::Rect hiddenFrame() const;
  void post(const char* name, graphics::Rect begin, graphics::Rect end) const;
  void refreshPreedit();
  void placeAccessory(const ViewPtr& accessory);

  Window& window_;
  std::weak_ptr<View> responder_;
  bool hasResponder_ = false;
  ViewPtr panel_;
  ViewPtr keys_;
  std::shared_ptr<Label> preeditLabel_;
  std::shared_ptr<Label> hintLabel_;
  ViewPtr accessory_;
  bool shown_ = false;
  uint64_t generation_ = 0;  // one per show or hide: a slide's completion acts only if still current
};

// Resigns the window's first responder when it is `root` or inside it; returns whether one was resigned.
bool endEditing(View& root);

}  // namespace ui
