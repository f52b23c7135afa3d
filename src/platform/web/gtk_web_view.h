// The web view on WebKitGTK 4.1.
//
// The WebKit widget lives in an offscreen GTK window of the view's size until a window host takes it
// (widget()) and places it over the view's frame; either way the page runs, lays out, answers scripts and
// can be drawn. GTK needs a display: under tests that is Xvfb.
//
// Reports of the page arrive from the GLib main context. A synchronous evaluation waits for its answer by
// iterating that context (a nested wait: the run loop and the window's input hold still meanwhile);
// navigations and other reports that arrive meanwhile are held (a navigation's decision stays pending
// inside WebKit) and handed over after the evaluation returns. Scripts whose value nobody needs are sent
// without waiting.
//
// Drawing never waits: the view draws the latest picture WebKit gave it. Once drawn, it asks for a new
// picture whenever the page may have changed (the page painted into its offscreen window, a script ran,
// the pointer, a resize, a load); a new picture is shown from the next turn of the run loop on.
//
// The scroll model follows the page through a message channel of the platform's own: a script in an
// isolated script world, which the page's scripts can neither see nor imitate, posts the document's size
// and scroll position whenever they change.
#pragma once

#include <memory>

#include "platform/web/web_view.h"

struct _GtkWidget;

namespace web {

class GtkWebView final : public WebView {
 public:
  // None when GTK cannot start (no display). Takes the view prepared by prewarm() when its page process
  // is ready.
  static std::shared_ptr<GtkWebView> create(const graphics::Rect& frame = {});
  // Starts a page process in the background for the next create(): starting one takes about a second,
  // after which a page opens in tens of milliseconds. Does nothing when one is prepared already.
  static void prewarm();
  // True when a prepared view is ready to be taken.
  static bool prewarmed();
  ~GtkWebView() override;

  void loadFile(const std::filesystem::path& file) override;
  graphics::ImagePtr snapshot() const override;
  void endEditing() override;
  // Waits for a picture of the page as it is now, and draws that from now on.
  void updateContentForPicture() override;

  // The WebKit widget, for the window that hosts it (it may reparent it).
  _GtkWidget* widget() const;
  // Types `text` into the focused element of the page as the keyboard would (one editing command), so
  // that the page sees the same input events as from keys.
  void typeText(const std::string& text);
  // True after the page's process ended unexpectedly; every later evaluation answers the empty text.
  bool pageProcessEnded() const;

  explicit GtkWebView(const graphics::Rect& frame);

 protected:
  std::string evaluate(std::string_view script) override;
  void runPageScript(std::string_view script) override;
  void evaluatePageScriptLater(std::string_view script, std::function<void(const std::string&)> answer) override;
  std::string evaluatePlatformScript(std::string_view script) override;
  void runPlatformScript(std::string_view script) override;
  void caretMayHaveMoved() override;
  // The latest picture of the page; asks for a new one when the page may have changed.
  void drawContent(graphics::Canvas& canvas) const override;
  void resizePage(graphics::Size size) override;
  // Button and motion events of the seat's pointer, sent to the WebKit widget as GTK delivers them.
  void pointPage(PointerPhase phase, graphics::Point point) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts GTK once for the process; false when there is no display.
bool startToolkit();

}  // namespace web
