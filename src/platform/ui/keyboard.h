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

// What the keyboard serves: a text input of this layer (TextInput), or a view whose editing happens
// elsewhere (the web view, whose page edits). A responder becomes first responder, has an accessory
// shown on top of the keyboard, and takes key input through the entry points below.
class Responder {
 public:
  virtual ~Responder() = default;

  // False when the responder cannot edit now (disabled, not editable, not in a window, or refused).
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;
  // Shown on top of the keyboard while this responder is first responder (its height is kept, its width
  // follows the window's); none: no bar.
  virtual ViewPtr inputAccessoryView() const = 0;

  // --- Key input (from the keyboard) -------------------------------------------------------------
  virtual void insertText(std::string_view utf8) = 0;
  virtual void deleteBackward() = 0;
  virtual void deleteForward() = 0;
  // The input method's uncommitted text, shown at the caret (cursor in UTF-16 units of it).
  virtual void setMarkedText(std::string_view utf8, size_t cursor) = 0;
  virtual void unmarkText() = 0;
  virtual void moveCaret(CaretMove move, bool extendSelection) = 0;
  virtual void selectAll() = 0;
  virtual void copy() = 0;
  virtual void cut() = 0;
  virtual void paste() = 0;
  // The return key.
  virtual void pressReturn() = 0;
  // The uncommitted text of the input method (shown on the keyboard's panel).
  virtual std::string markedText() const = 0;

  // The caret in the view's bounds (a thin rect the height of a line), for the input method's window.
  virtual graphics::Rect caretRect() const = 0;
  virtual View& inputView() = 0;
  const View& inputView() const { return const_cast<Responder*>(this)->inputView(); }

 protected:
  virtual bool canBecomeFirstResponder() { return true; }
  virtual void didBeginEditing() = 0;
  // After the keyboard dropped the responder's uncommitted input (discardMarkedText).
  virtual void didEndEditing() = 0;
  // The responder is losing the keyboard: its uncommitted input is dropped.
  virtual void discardMarkedText() = 0;

 private:
  friend class Keyboard;
};

// What text fields and text views share: the editing model, the responder role and the editing entry
// points. The entry points respect the widget's rules (editable, the delegate's veto, single-line input,
// the maximum length) and report changes through the widget's own events.
class TextInput : public Responder {
 public:
  ViewPtr inputAccessoryView() const override { return accessory_; }
  void setInputAccessoryView(ViewPtr view) { accessory_ = std::move(view); }

  // --- Editing entry points ----------------------------------------------------------------------
  void insertText(std::string_view utf8) override;
  void deleteBackward() override;
  void deleteForward() override;
  void setMarkedText(std::string_view utf8, size_t cursor) override;
  void unmarkText() override;
  void moveCaret(CaretMove move, bool extendSelection) override;
  void selectAll() override;
  void copy() override;
  void cut() override;
  void paste() override;
  // The return key: a field asks its delegate and sends its return event; a text view inserts a line break.
  void pressReturn() override = 0;
  std::string markedText() const override;

  const EditableText& editor() const { return editor_; }

 protected:
  EditableText& mutableEditor() { return editor_; }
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
  void discardMarkedText() override { editor_.unmarkText(); }

 private:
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
  Responder* firstResponder();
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
  friend class Responder;
  bool makeFirstResponder(Responder& responder);
  void resign(Responder& responder);
  void show(Responder& responder);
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
