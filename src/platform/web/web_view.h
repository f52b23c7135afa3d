// The web view: a view that shows one HTML page and talks to it by script.
//
// Two implementations share this interface: GtkWebView (src/platform/web/gtk_web_view.h) runs the real page
// in WebKitGTK, and ScriptableWebView (scriptable_web_view.h) plays the page in unit tests.
//
// Contract of every implementation:
// - evaluateScript() is synchronous: it returns the script's completion value as text, and the empty text
//   for undefined, null, an exception or a page that cannot answer. Waiting for a page of another process
//   is a nested wait of the main loop (foundation/nested_wait.h): never inside drawing, layout or hit
//   testing. What the platform sends without needing an answer (editing commands, scrolling, insets, the
//   blur of endEditing) does not wait; scripts reach the page in the order they were given either way.
// - Drawing never waits for the page: a web view draws the latest picture the page gave it, and asks for
//   a new one when the page may have changed.
// - Every report of the page (a navigation to decide, load finished, a change of the scroll state) reaches
//   the handlers on the main thread, one at a time, in the order the page made them. A report that arrives
//   while a synchronous evaluation runs, or while another report is being handled, is queued and handed
//   over after that returns; so a handler never runs inside evaluateScript() or inside another handler.
// - A navigation refused by its handler does not load. Without a navigation handler every navigation loads.
//
// Main thread only.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/view.h"

namespace web {

enum class NavigationType {
  LinkClicked,  // the user activated a link (also one that opens a new window)
  Other,        // anything else: a load asked by the application, a script, a frame of the page
};

struct Navigation {
  std::string url;
  NavigationType type = NavigationType::Other;
};

// The scrolling state of the page as the web view shows it, in points of the page.
//
// contentSize and contentOffset follow the page: the implementation reports them whenever the page's size
// or scroll position changes. The application may also set them; a set content size holds until the page
// reports a size different from its previous report. contentInset adds room around the content (the keyboard's height at the bottom), so that the
// content can scroll clear of what covers the view. boundsSize is the web view's own size.
class ScrollModel {
 public:
  // What an implementation does to the page when the application changes the model.
  struct Backend {
    std::function<void(graphics::Point offset, bool animated)> scrollTo;
    std::function<void(const graphics::EdgeInsets& insets)> applyInsets;
    std::function<void(bool bounces)> applyBounces;
  };

  graphics::Size contentSize() const { return contentSize_; }
  void setContentSize(graphics::Size size) { contentSize_ = size; }
  graphics::Point contentOffset() const { return contentOffset_; }
  void setContentOffset(graphics::Point offset, bool animated = false);
  const graphics::EdgeInsets& contentInset() const { return contentInset_; }
  void setContentInset(const graphics::EdgeInsets& insets);
  const graphics::EdgeInsets& scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(const graphics::EdgeInsets& insets) { indicatorInsets_ = insets; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces);
  graphics::Size boundsSize() const { return boundsSize_; }

  // Scrolls as little as possible so that `rect` (in content coordinates) is visible, within the
  // scrollable range (the content size grown by the insets). Nothing happens when it is visible already.
  void scrollRectToVisible(const graphics::Rect& rect, bool animated);
  // Moves the offset by `delta` at once, kept within that same range. Returns whether it moved.
  bool scrollBy(graphics::Point delta);

  // Called with the new size each time a page report changes the content size.
  void setContentSizeObserver(std::function<void(graphics::Size)> observer) { observer_ = std::move(observer); }

  // --- For implementations ---
  void setBackend(Backend backend) { backend_ = std::move(backend); }
  void setBoundsSize(graphics::Size size) { boundsSize_ = size; }
  // A report of the page; tells the observer when the content size differs from the last report.
  void pageReported(graphics::Size contentSize, graphics::Point contentOffset);

 private:
  // The scrollable range of the offset: the content grown by the insets, at least one screenful.
  graphics::Point minimumOffset() const;
  graphics::Point maximumOffset() const;

  graphics::Size contentSize_;
  graphics::Size reportedSize_;
  graphics::Point contentOffset_;
  graphics::EdgeInsets contentInset_;
  graphics::EdgeInsets indicatorInsets_;
  graphics::Size boundsSize_;
  bool bounces_ = true;
  Backend backend_;
  std::function<void(graphics::Size)> observer_;
};

// The web view is also a responder of the window's keyboard: the application makes it first responder
// while an editable element of its page has the focus (so the keyboard shows, with the accessory above
// it), and resigns it when the focus left. Key input the keyboard hands it edits the page's focused
// element through the page's own editing commands (inserting text fires the page's input events as
// typing does); copy, cut and paste go through the application's pasteboard. When the keyboard drops
// the web view (another input took the focus, or editing ended), the page's focused element is blurred.
// The input method's uncommitted text is kept here and shown on the keyboard's panel, not in the page.
// In a window, keys typed while the WebKit widget has GTK's focus reach the page directly.
//
// A touch on the view is the pointer on the page: pressed where the touch begins, moved with it and
// released where it ends (or was last seen, when it is cancelled). A tap is thus a click on the page:
// it focuses the editable element under it with the caret at the tapped place, and the page's own
// click handlers run, as with a mouse in a browser.
class WebView : public ui::View, public ui::Responder {
 public:
  // Returns whether the navigation may load.
  using NavigationHandler = std::function<bool(const Navigation&)>;

  ~WebView() override;

  // Starts loading a local file as the page; the load-finished handler runs when it has loaded.
  virtual void loadFile(const std::filesystem::path& file) = 0;
  // Runs `script` in the page now and returns its value as text (see the contract above).
  std::string evaluateScript(std::string_view script);
  // Runs `script` in the page without waiting: a command whose value nobody needs. Scripts reach the page
  // in the order they were given either way, so a later evaluateScript() sees its effects.
  void runScript(std::string_view script) { runPageScript(script); }
  // Runs `script` in the page without waiting and hands its value (the text evaluateScript() would give)
  // to `answer` as a report of the page: in order with the page's other reports, so never inside an
  // evaluation or another report's handler. Nothing is handed over once the view has gone.
  void evaluateScriptLater(std::string_view script, std::function<void(const std::string& value)> answer) {
    evaluatePageScriptLater(script, std::move(answer));
  }

  void setNavigationHandler(NavigationHandler handler) { navigationHandler_ = std::move(handler); }
  void setLoadFinishedHandler(std::function<void()> handler) { loadFinishedHandler_ = std::move(handler); }

  ScrollModel& scrollView() { return scroll_; }
  const ScrollModel& scrollView() const { return scroll_; }

  // A picture of the page as shown now, of the view's size; none when the page cannot be drawn. Waits for
  // the page (a nested wait): never call it while the tree is drawn, laid out or hit-tested.
  virtual graphics::ImagePtr snapshot() const { return nullptr; }
  // Ends editing in the page: the focused element, if any, loses the focus (the keyboard goes down).
  virtual void endEditing() {}

  // --- The keyboard's accessory while the page is edited ---
  // With the fixes on, the bar above the keyboard is the custom accessory view (none: no bar) instead of
  // the platform's own form bar (which this platform does not have: without the fixes there is no bar).
  void setUsesGUIFixes(bool uses) { usesGUIFixes_ = uses; }
  bool usesGUIFixes() const { return usesGUIFixes_; }
  void setCustomInputAccessoryView(ui::ViewPtr view) { customAccessory_ = std::move(view); }
  const ui::ViewPtr& customInputAccessoryView() const { return customAccessory_; }
  // What the keyboard shows above itself while an element of the page has the focus.
  ui::ViewPtr inputAccessoryView() const override { return usesGUIFixes_ ? customAccessory_ : nullptr; }

  // --- Key input (ui::Responder) ---
  void insertText(std::string_view utf8) override;
  void deleteBackward() override;
  void deleteForward() override;
  void setMarkedText(std::string_view utf8, size_t cursor) override;
  void unmarkText() override { marked_.clear(); }
  void moveCaret(ui::CaretMove move, bool extendSelection) override;
  void selectAll() override;
  void copy() override;
  void cut() override;
  void paste() override;
  void pressReturn() override;
  std::string markedText() const override { return marked_; }
  // The page's selection (its first range) in the view's bounds, as the page last reported it (after each
  // edit, caret move and touch); empty without a selection. Never waits.
  graphics::Rect caretRect() const override { return caret_; }
  ui::View& inputView() override { return *this; }

  // True while evaluateScript() runs (also nested).
  bool isEvaluating() const { return evaluating_ > 0; }

  // Asks the page, without waiting, whether one of its elements that take text has the focus; the answer
  // comes as evaluateScriptLater's does. The page answers after it handled everything it was doing when
  // asked: a focus that moves from one field to another within one event is seen as moved.
  void askWhetherEditing(std::function<void(bool editing)> answer);
  // The script whose value is "true" while an element that takes text has the page's focus.
  static const char* editingQueryScript();

  // --- A page prepared ahead of need ---
  // Starting a page process and loading a page take hundreds of milliseconds, too long between a tap and
  // a screen that takes keys. prepare() makes a view of `frame` (makeWebView) and starts loading `file`
  // in it; the view is kept until takePrepared() hands it to the screen that needs it. While it waits,
  // the page loads its own file and nothing else (a navigation to a local file goes ahead, any other is
  // refused at once), and every report it makes is kept, in order, for the view's taker. One page is
  // kept at a time: prepare() does nothing while a page of `file` is kept, and replaces a page of
  // another file.
  static void prepare(const std::filesystem::path& file, const graphics::Rect& frame);
  // The kept page of `file`, handed over (none kept: nullptr). Its reports stay held until the next turn
  // of the run loop, so the taker sets its handlers first; then they reach those handlers in order: the
  // ones made while the page waited (a navigation among them was refused already: the handler's answer
  // no longer counts), then the later ones as usual.
  static std::shared_ptr<WebView> takePrepared(const std::filesystem::path& file);
  // The kept page's view (none: nullptr), still kept; and whether its load has finished.
  static std::shared_ptr<WebView> prepared();
  bool preparedLoadFinished() const { return preparedLoadFinished_; }
  // Drops the kept page, if any (setWebViewMaker does: the page was made by the maker replaced).
  static void discardPrepared();

  // --- Touches: the pointer on the page ---
  void touchBegan(const ui::Touch& touch) override;
  void touchMoved(const ui::Touch& touch) override;
  void touchEnded(const ui::Touch& touch) override;
  void touchCancelled(const ui::Touch& touch) override;
  // A wheel step scrolls the page (its scroll model), within the content grown by the insets, as a
  // drag scrolls a page on a touch screen; at the end of the range it is left to the views around.
  bool scrollByWheel(graphics::Point delta) override;

 protected:
  explicit WebView(const graphics::Rect& frame);

  // The implementation's evaluation, without the queueing rule.
  virtual std::string evaluate(std::string_view script) = 0;
  // runScript() and evaluateScriptLater(); by default (a page that answers at once) evaluateScript()
  // with the value dropped, or handed over as a report.
  virtual void runPageScript(std::string_view script) { evaluateScript(script); }
  virtual void evaluatePageScriptLater(std::string_view script, std::function<void(const std::string&)> answer);
  // Runs `work`, which may wait for the page, under the rule of evaluateScript(): reports that arrive
  // meanwhile are handed over after it returned.
  void holdingReports(const std::function<void()>& work) const;
  enum class PointerPhase { Pressed, Moved, Released };
  // The primary button's pointer on the page at `point` (in the view's bounds). A page that cannot be
  // pointed at ignores it.
  virtual void pointPage(PointerPhase /*phase*/, graphics::Point /*point*/) {}
  // The view's size changed (after layout); the page's viewport follows.
  virtual void resizePage(graphics::Size /*size*/) {}
  // Runs a script of the platform (editing commands, the caret query) and returns its value as text,
  // under the rule of evaluateScript(). The WebKitGTK view runs it apart from the page's own scripts.
  virtual std::string evaluatePlatformScript(std::string_view script) { return evaluateScript(script); }
  // Runs a script of the platform whose value nobody needs, in order with every other script. The
  // WebKitGTK view does not wait for it; by default it is evaluatePlatformScript with the value dropped.
  virtual void runPlatformScript(std::string_view script) { evaluatePlatformScript(script); }
  // The caret may have moved (an edit, a caret move, a touch): an implementation with a page asks it for
  // the selection's rectangle and reports it with setCaretRect. By default nothing happens.
  virtual void caretMayHaveMoved() {}
  void setCaretRect(const graphics::Rect& caret) { caret_ = caret; }
  // The script whose value is the selection's rectangle "x y width height" (empty without a selection).
  static const char* caretQueryScript();

  // --- ui::Responder ---
  void didBeginEditing() override {}
  void didEndEditing() override { endEditing(); }
  void discardMarkedText() override { marked_.clear(); }

  // Hands a report of the page to the application: at once when nothing runs, else after the running
  // evaluation or handler returned, in arrival order.
  void deliver(std::function<void()> report);
  // A navigation decision: `decide` receives the handler's answer (true: load).
  void deliverNavigation(Navigation navigation, std::function<void(bool allow)> decide);
  void deliverLoadFinished();
  void deliverScrollReport(graphics::Size contentSize, graphics::Point contentOffset);

  void layoutSubviews() override;

 private:
  void drain() const;

  // Where the touch on the page was last seen, while one is down.
  std::optional<graphics::Point> touchAt_;
  NavigationHandler navigationHandler_;
  std::function<void()> loadFinishedHandler_;
  // Runs one of the page's editing commands on its focused element.
  void editingCommand(std::string_view command, std::string_view value = {});

  bool usesGUIFixes_ = false;
  ui::ViewPtr customAccessory_;
  std::string marked_;
  graphics::Rect caret_;
  ScrollModel scroll_;
  // Mutable: drawing (const) may wait for the page and must hold its reports too.
  mutable std::deque<std::function<void()>> queued_;
  mutable int evaluating_ = 0;
  mutable bool delivering_ = false;
  // While kept by prepare(), and then until the turn after takePrepared(): reports wait in queued_.
  bool preparing_ = false;
  bool handingOver_ = false;
  bool preparedLoadFinished_ = false;
};

// A new web view of the process's kind: WebKitGTK, or the one a test installed. When WebKitGTK cannot
// start (no display) it is a scriptable view without a page, and a line is logged.
std::shared_ptr<WebView> makeWebView(const graphics::Rect& frame);
// Installs what makeWebView() makes (an empty function: back to the default); drops a kept page
// (WebView::prepare) made by the maker replaced.
void setWebViewMaker(std::function<std::shared_ptr<WebView>(const graphics::Rect&)> maker);

// `text` as a JavaScript string literal in double quotes, safe anywhere in a script or an HTML script
// element: quotes, backslashes, control characters, U+2028 and U+2029 are escaped, and "<" is written
// as \x3C so that no "</script>" or "<!--" can appear. Invalid UTF-8 bytes become U+FFFD.
std::string jsStringLiteral(std::string_view text);

}  // namespace web
