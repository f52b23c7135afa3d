/*
 * Implements the responder entry points, the editing entry points shared by text inputs, and the
 * per-window keyboard. A responder asks its window's keyboard to make it first responder. The
 * keyboard holds it weakly, runs the begin and end editing callbacks, and slides its panel in or
 * out with show and hide, posting the will and did notifications. Key input arrives at the
 * keyboard, which forwards it to the first responder, and TextInput runs each edit through the
 * veto before applying it to its editor. responder_ is updated before the callbacks run, so a
 * delegate that moves the focus inside them is detected and respected.
 */
#include "platform/ui/keyboard.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/main_thread.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/window.h"

namespace ui {

using graphics::Color;
using graphics::Rect;

namespace {

constexpr Color kKeyAreaColor = Color::fromRGBA8(210, 213, 219);
constexpr Color kHintColor = Color::fromRGBA8(110, 110, 115);

// Every text input of the tree that could take the focus, in drawing order.
void collectInputs(const ViewPtr& view, std::vector<TextInput*>& out) {
  // A hidden, nearly transparent or non-interactive view removes its whole subtree from focus
  // traversal.
  if (view->isHidden() || view->alpha() < 0.01 || !view->isUserInteractionEnabled()) return;
  if (auto* input = dynamic_cast<TextInput*>(view.get())) out.push_back(input);
  for (const ViewPtr& child : view->subviews()) collectInputs(child, out);
}

}  // namespace

// --- Text input ------------------------------------------------------------------------------------------

// --- Responder -------------------------------------------------------------------------------------------

bool Responder::becomeFirstResponder() {
  // A responder outside any window cannot take the focus.
  const std::shared_ptr<Window> window = inputView().window();
  return window && window->keyboard().makeFirstResponder(*this);
}

bool Responder::resignFirstResponder() {
  // Not being first responder is already the wanted state, so this counts as success.
  if (!isFirstResponder()) return true;
  inputView().window()->keyboard().resign(*this);
  return true;
}

bool Responder::isFirstResponder() const {
  const std::shared_ptr<Window> window = inputView().window();
  return window && window->keyboard().firstResponder() == this;
}

template <typename Apply>
void TextInput::edit(TextRange range, const std::string& text, Apply apply) {
  // An input that cannot edit now ignores the edit without any event.
  if (!isEditableNow()) return;
  if (!shouldChangeText(range, text)) {
    // A vetoed edit still ends any composition, and the selection event lets the widget redraw.
    editor_.unmarkText();
    selectionDidChange();
    return;
  }
  // apply returns whether the text actually changed; otherwise only the caret or selection may
  // have moved.
  if (apply()) {
    textDidChange();
  } else {
    selectionDidChange();
  }
}

void TextInput::insertText(std::string_view utf8) {
  const std::string text = normalizedInput(utf8);
  edit(editor_.selection(), text, [&] { return editor_.insertText(text); });
}

void TextInput::deleteBackward() {
  const TextRange range = editor_.backwardDeletionRange();
  // An empty deletion range skips the veto and both change events.
  if (range.length == 0) return;
  edit(range, std::string(), [&] { return editor_.deleteBackward(); });
}

void TextInput::deleteForward() {
  const TextRange range = editor_.forwardDeletionRange();
  if (range.length == 0) return;
  edit(range, std::string(), [&] { return editor_.deleteForward(); });
}

void TextInput::setMarkedText(std::string_view utf8, size_t cursor) {
  if (!isEditableNow()) return;
  const TextRange selected = editor_.selection();
  // Composing over a selection replaces it, so the veto is asked about deleting that selection;
  // with no selection it is not asked.
  if (selected.length > 0 && !shouldChangeText(selected, std::string())) return;
  if (editor_.setMarkedText(normalizedInput(utf8), cursor)) {
    textDidChange();
  } else {
    selectionDidChange();
  }
}

void TextInput::unmarkText() {
  if (!editor_.hasMarkedText()) return;
  editor_.unmarkText();
  selectionDidChange();
}

void TextInput::moveCaret(CaretMove move, bool extendSelection) {
  // Caret moves and select-all end any composition first.
  editor_.unmarkText();
  editor_.move(move, extendSelection);
  selectionDidChange();
}

void TextInput::selectAll() {
  editor_.unmarkText();
  editor_.selectAll();
  selectionDidChange();
}

void TextInput::copy() {
  if (allowsCopy() && editor_.selection().length > 0) Pasteboard::general().setString(editor_.selectedText());
}

void TextInput::cut() {
  const TextRange range = editor_.selection();
  if (!allowsCopy() || range.length == 0 || !isEditableNow()) return;
  Pasteboard::general().setString(editor_.selectedText());
  // The veto sees the removal of the whole selection; the selection has already been copied, even
  // if the veto then refuses.
  edit(range, std::string(), [&] { return editor_.deleteBackward(); });
}

void TextInput::paste() {
  // Pasting goes through insertText, so normalization, the veto and the events apply; no string on
  // the pasteboard pastes nothing.
  if (const auto text = Pasteboard::general().string()) insertText(*text);
}

std::string TextInput::markedText() const { return utf16ToUtf8(editor_.markedText()); }

// --- Keyboard --------------------------------------------------------------------------------------------

Keyboard::Keyboard(Window& window)
    : window_(window), panel_(View::create()), keys_(View::create()), preeditLabel_(Label::create()),
      hintLabel_(Label::create()) {
  // The panel stays hidden until the first show; the pre-edit and hint labels sit in the key area.
  panel_->setHidden(true);
  keys_->setBackgroundColor(kKeyAreaColor);
  panel_->addSubview(keys_);
  preeditLabel_->setFont(graphics::Font::systemFont(20));
  preeditLabel_->setTextAlignment(graphics::TextAlignment::Center);
  hintLabel_->setText("请使用电脑键盘输入");
  hintLabel_->setFont(graphics::Font::systemFont(14));
  hintLabel_->setTextColor(kHintColor);
  hintLabel_->setTextAlignment(graphics::TextAlignment::Center);
  keys_->addSubview(preeditLabel_);
  keys_->addSubview(hintLabel_);
}

Keyboard::~Keyboard() = default;

std::shared_ptr<View> Keyboard::firstResponderView() {
  // hasResponder_ separates a responder that was set and has since gone from one that never was,
  // so the cleanup below runs once.
  if (!hasResponder_) return nullptr;
  std::shared_ptr<View> view = responder_.lock();
  if (view && view->window().get() == &window_) return view;
  // The responder died or left the window: nothing edits any more.
  hasResponder_ = false;
  responder_.reset();
  // A view that left the window is still alive and gets its end-of-editing callbacks; a destroyed
  // one gets none.
  if (auto* responder = dynamic_cast<Responder*>(view.get())) {
    responder->discardMarkedText();
    responder->didEndEditing();
  }
  hide();
  return nullptr;
}

Responder* Keyboard::firstResponder() { return dynamic_cast<Responder*>(firstResponderView().get()); }

std::string Keyboard::preeditText() {
  Responder* responder = firstResponder();
  return responder ? responder->markedText() : std::string();
}

Rect Keyboard::shownFrame() const {
  const Rect window = window_.bounds();
  // Example: a 375x667 window and a 44-point accessory give height 260 and the rect
  // (0,407,375,260); the hidden frame is then (0,667,375,260).
  const double accessory = accessory_ ? accessory_->frame().height() : 0;
  const double height = kHeight + accessory;
  return Rect(0, window.height() - height, window.width(), height);
}

Rect Keyboard::hiddenFrame() const {
  const Rect shown = shownFrame();
  return Rect(0, window_.bounds().height(), shown.width(), shown.height());
}

Rect Keyboard::frame() const { return shown_ ? shownFrame() : hiddenFrame(); }

void Keyboard::post(const char* name, Rect begin, Rect end) const {
  foundation::NotificationCenter::defaultCenter().post(
      name, KeyboardNotificationInfo{begin, end, kAnimationDuration, Curve::EaseInOut});
}

void Keyboard::placeAccessory(const ViewPtr& accessory) {
  if (accessory_ != accessory) {
    // The old accessory is removed only if it still lies in the panel.
    if (accessory_ && accessory_->superview() == panel_) accessory_->removeFromSuperview();
    accessory_ = accessory;
    if (accessory_) panel_->addSubview(accessory_);
  }
  const Rect window = window_.bounds();
  const double height = accessory_ ? accessory_->frame().height() : 0;
  // The accessory keeps its own height and takes the window's width; the key area lies below it.
  if (accessory_) accessory_->setFrame(Rect(0, 0, window.width(), height));
  keys_->setFrame(Rect(0, height, window.width(), kHeight));
  preeditLabel_->setFrame(Rect(10, 40, window.width() - 20, 40));
  hintLabel_->setFrame(Rect(10, kHeight - 60, window.width() - 20, 30));
}

bool Keyboard::makeFirstResponder(Responder& responder) {
  foundation::requireMainThread();
  View& view = responder.inputView();
  // Views of another window and responders that refuse are turned down without touching the
  // current focus.
  if (view.window().get() != &window_ || !responder.canBecomeFirstResponder()) return false;
  Responder* current = firstResponder();
  if (current == &responder) return true;
  // keep and keepCurrent hold both views alive while the callbacks run, since these may remove
  // them from their parents.
  const ViewPtr keep = view.shared_from_this();
  if (current) {
    const ViewPtr keepCurrent = responder_.lock();
    // The old responder is cleared before its callbacks so that, while they run, it no longer
    // counts as first responder.
    responder_.reset();
    hasResponder_ = false;
    current->discardMarkedText();
    current->didEndEditing();
  }
  // Set before didBeginEditing so the new responder already counts as first responder inside it.
  responder_ = keep;
  hasResponder_ = true;
  responder.didBeginEditing();
  if (responder_.lock() != keep) return false;  // the delegate moved the focus elsewhere meanwhile
  show(responder);
  return true;
}

void Keyboard::resign(Responder& responder) {
  foundation::requireMainThread();
  // Only the current first responder can resign; for any other responder this does nothing.
  if (firstResponder() != &responder) return;
  const ViewPtr keep = responder_.lock();
  responder_.reset();
  hasResponder_ = false;
  responder.discardMarkedText();
  responder.didEndEditing();
  if (!hasResponder_) hide();  // unless the delegate focused another input meanwhile
}

void Keyboard::dismiss() {
  foundation::requireMainThread();
  if (Responder* responder = firstResponder()) resign(*responder);
}

void Keyboard::show(Responder& responder) {
  foundation::requireMainThread();
  // Moving between inputs starts from where the panel is; a first show starts below the window.
  const Rect begin = shown_ ? panel_->frame() : hiddenFrame();
  // The accessory is placed before shownFrame is taken, since that height includes it.
  placeAccessory(responder.inputAccessoryView());
  if (!shown_) panel_->setFrame(hiddenFrame());
  panel_->setHidden(false);
  // The panel lies over the screens and under the overlay layer, so sheets, alerts and toasts always
  // lie above the keyboard, in the window as in every picture of it.
  if (panel_->superview().get() != &window_) window_.insertSubviewBelow(panel_, *window_.overlayLayer());
  refreshPreedit();
  shown_ = true;
  const Rect end = shownFrame();
  post(kKeyboardWillShowNotification, begin, end);
  // Each show or hide bumps the generation; a completion whose generation is no longer current
  // posts nothing.
  const uint64_t generation = ++generation_;
  // The window is captured weakly and the keyboard reached through it, since the window may be
  // gone when the slide ends.
  std::weak_ptr<View> window = window_.weak_from_this();
  animate(AnimationOptions{kAnimationDuration, 0, Curve::EaseInOut}, [&] { panel_->setFrame(end); },
          [window, generation, begin, end](bool) {
            auto alive = std::static_pointer_cast<Window>(window.lock());
            if (!alive || alive->keyboard().generation_ != generation) return;
            alive->keyboard().post(kKeyboardDidShowNotification, begin, end);
          });
}

void Keyboard::hide() {
  foundation::requireMainThread();
  // Hiding twice posts nothing the second time.
  if (!shown_) return;
  const Rect begin = panel_->frame();
  shown_ = false;
  const Rect end = hiddenFrame();
  post(kKeyboardWillHideNotification, begin, end);
  const uint64_t generation = ++generation_;
  std::weak_ptr<View> window = window_.weak_from_this();
  animate(AnimationOptions{kAnimationDuration, 0, Curve::EaseInOut}, [&] { panel_->setFrame(end); },
          [window, generation, begin, end](bool) {
            auto alive = std::static_pointer_cast<Window>(window.lock());
            if (!alive || alive->keyboard().generation_ != generation) return;
            Keyboard& keyboard = alive->keyboard();
            // The panel is hidden and the accessory removed only if no show started during the
            // slide.
            keyboard.panel_->setHidden(true);
            keyboard.placeAccessory(nullptr);
            keyboard.post(kKeyboardDidHideNotification, begin, end);
          });
}

void Keyboard::refreshPreedit() { preeditLabel_->setText(preeditText()); }

// --- Key input -------------------------------------------------------------------------------------------

namespace {

template <typename Action>
void forward(Keyboard& keyboard, Action action) {
  foundation::requireMainThread();
  const ViewPtr keep = keyboard.firstResponderView();  // an edit's handlers may remove the view
  if (Responder* responder = dynamic_cast<Responder*>(keep.get())) action(*responder);
}

}  // namespace

void Keyboard::insertText(std::string_view utf8) {
  forward(*this, [&](Responder& input) { input.insertText(utf8); });
  // Refreshed after input that can change the composition, so the panel shows the current pre-edit
  // text.
  refreshPreedit();
}

void Keyboard::deleteBackward() { forward(*this, [](Responder& input) { input.deleteBackward(); }); }
void Keyboard::deleteForward() { forward(*this, [](Responder& input) { input.deleteForward(); }); }

void Keyboard::setMarkedText(std::string_view utf8, size_t cursor) {
  forward(*this, [&](Responder& input) { input.setMarkedText(utf8, cursor); });
  refreshPreedit();
}

void Keyboard::unmarkText() {
  forward(*this, [](Responder& input) { input.unmarkText(); });
  refreshPreedit();
}

void Keyboard::moveCaret(CaretMove move, bool extend) {
  forward(*this, [&](Responder& input) { input.moveCaret(move, extend); });
  refreshPreedit();
}

void Keyboard::selectAll() { forward(*this, [](Responder& input) { input.selectAll(); }); }
void Keyboard::copy() { forward(*this, [](Responder& input) { input.copy(); }); }
void Keyboard::cut() { forward(*this, [](Responder& input) { input.cut(); }); }
void Keyboard::paste() { forward(*this, [](Responder& input) { input.paste(); }); }
void Keyboard::pressReturn() { forward(*this, [](Responder& input) { input.pressReturn(); }); }

bool Keyboard::focusNext(bool backwards) {
  std::vector<TextInput*> inputs;
  collectInputs(window_.shared_from_this(), inputs);
  // Example with three inputs and the second focused: forward tries indices 2 and 0, backward 0
  // and 2, and reaching the focused one again stops.
  if (inputs.empty()) return false;
  Responder* current = firstResponder();
  const auto at = std::find(inputs.begin(), inputs.end(), current);
  const size_t n = inputs.size();
  // Without a focused input, the start sits just before the first input (forward) or just after
  // the last (backward), so the first candidate is index 0 or n - 1.
  const size_t start = at == inputs.end() ? (backwards ? 0 : n - 1) : size_t(at - inputs.begin());
  for (size_t step = 1; step <= n; ++step) {
    TextInput* candidate = inputs[(start + (backwards ? n - step % n : step)) % n];
    if (candidate == current) break;
    // A candidate that refuses the focus is skipped and the next one tried.
    if (candidate->becomeFirstResponder()) return true;
  }
  return false;
}

bool endEditing(View& root) {
  const std::shared_ptr<Window> window = root.window();
  if (!window) return false;
  const ViewPtr responder = window->keyboard().firstResponderView();
  // Only a first responder under root is resigned; one elsewhere in the window stays focused.
  if (!responder || !responder->isDescendantOf(root)) return false;
  window->keyboard().dismiss();
  return true;
}

}  // namespace ui
