/*
 * Hosts the editor page in a web view below a fixed head strip, and bridges both ways between the
 * page and native code. Native commands reach the page as script text built with run, call and
 * lit, and nothing waits for their results. The page reports back through navigations to callback
 * URLs. shouldStartLoad passes each one to handleCallback, which parses it and dispatches by
 * scheme to a handler. The handler updates the focused field, the caret numbers or the content
 * size, then tells the delegate. Keyboard notifications are observed only while the view has a
 * superview; they set the scroll view's insets and scroll the caret into view.
 */
#include "editor/kn_editor_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "editor/kn_editor_callback.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/web/web_view.h"

namespace {

using graphics::Rect;

// The height the page is pushed down by. The head strip starts at y 5 and is 60 high, so it ends
// exactly at 65, which is where pageFrame puts the web view's top.
constexpr double kStripHeight = 65;

// The value of the first item named `name`, undecoded; none when there is no such item.
std::optional<std::string> rawItem(const KNEditorCallback& callback, std::string_view name) {
  // Only the first item with a matching key counts; later items with the same key are ignored.
  for (const auto& [key, value] : callback.items) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The decoded value of the first item named `name`; none when absent or not decodable.
std::optional<std::string> decodedItem(const KNEditorCallback& callback, std::string_view name) {
  std::optional<std::string> raw = rawItem(callback, name);
  // An absent item gives none without calling decode. For a present item, the result is whatever
  // decode returns.
  return raw ? KNEditorCallback::decode(*raw) : std::nullopt;
}

// Text with no leading number reads as 0 through strtod, so this always yields a value, never
// none.
std::optional<double> floatOf(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The head button's ground: the colour #e6e6e6, drawn as a 1 x 1 image.
graphics::ImagePtr headGround() {
  graphics::Canvas canvas(graphics::Size{1, 1});
  canvas.fillRect(Rect(0.1, 0.1, 1, 1), graphics::Color::fromRGBA8(230, 230, 230));
  return canvas.snapshot();
}

// The web view's frame in an editor view of `frame`: below the head strip.
Rect pageFrame(const Rect& frame) { return Rect(0, kStripHeight, frame.width(), frame.height() - kStripHeight); }

// Both the prepared-view lookup and the page load use this path, so create finds a view made by
// preparePage only through this same file.
std::filesystem::path pageFile() { return foundation::resourcesFolder() / "editor" / "editor.html"; }

}  // namespace

std::shared_ptr<KNEditorView> KNEditorView::create(const Rect& frame) {
  // A prepared view is not told to load the file again. Without one, a fresh web view is made at
  // the page frame and loads the page itself.
  if (std::shared_ptr<web::WebView> prepared = web::WebView::takePrepared(pageFile())) {
    return make(frame, std::move(prepared), false);
  }
  return make(frame, web::makeWebView(pageFrame(frame)), true);
}

std::shared_ptr<KNEditorView> KNEditorView::create(const Rect& frame, std::shared_ptr<web::WebView> webView) {
  return make(frame, std::move(webView), true);
}

void KNEditorView::preparePage() {
  // The editor fills the screen below its navigation bar, its page below the head strip: prepared at
  // the screen's size, the page is laid out once more only by the difference.
  const foundation::ScreenSize screen = foundation::mainScreenSize();
  web::WebView::prepare(pageFile(), pageFrame(Rect(0, 0, screen.width, screen.height)));
}

std::shared_ptr<KNEditorView> KNEditorView::make(const Rect& frame, std::shared_ptr<web::WebView> webView,
                                                 bool loadPage) {
  // The handlers below capture only a weak pointer, so the page's reports do not keep the view
  // alive. Once the view is gone, navigations are refused and the other reports are dropped.
  auto view = std::make_shared<KNEditorView>(frame, std::move(webView));
  std::weak_ptr<KNEditorView> weak = view;
  web::WebView& page = *view->webView_;
  page.setNavigationHandler([weak](const web::Navigation& navigation) {
    auto self = weak.lock();
    return self ? self->shouldStartLoad(navigation) : false;
  });
  page.setLoadFinishedHandler([weak] {
    auto self = weak.lock();
    if (self && self->delegate_.editorViewDidFinishLoading) self->delegate_.editorViewDidFinishLoading(*self);
  });
  page.scrollView().setContentSizeObserver([weak](graphics::Size size) {
    if (auto self = weak.lock()) self->contentSizeChanged(size);
  });
  view->headView_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    auto self = weak.lock();
    if (self && self->delegate_.editorHeadViewClick) self->delegate_.editorHeadViewClick();
  });
  // Loading starts only after every handler is installed.
  if (loadPage) page.loadFile(pageFile());
  return view;
}

KNEditorView::KNEditorView(const Rect& frame, std::shared_ptr<web::WebView> webView)
    : ui::View(frame), webView_(std::move(webView)) {
  // The strip is added before the web view. The two do not overlap, because the page frame starts
  // at 65, the strip's bottom edge.
  buildHeadStrip();
  webView_->setFrame(pageFrame(frame));
  webView_->setBackgroundColor(std::nullopt);
  webView_->scrollView().setBounces(true);
  webView_->setUsesGUIFixes(true);
  webView_->layoutIfNeeded();
  addSubview(webView_);
}

KNEditorView::~KNEditorView() = default;

void KNEditorView::buildHeadStrip() {
  // The strip is sized by the screen's width floored to whole points, not by this view's frame,
  // and layoutSubviews never resizes it. On a 375-point screen the head button is 355 wide, the
  // arrow sits at x 327, and the label is 292 wide.
  const double screenWidth = std::floor(foundation::mainScreenSize().width);
  headStrip_ = ui::View::create(Rect(0, 5, screenWidth, 60));
  headView_ = ui::Button::create(Rect(10, 10, screenWidth - 20, 40));
  headView_->setBackgroundImage(headGround(), ui::ControlStates::Normal);
  headView_->layer().cornerRadius = 2;
  const double buttonWidth = headView_->bounds().width();
  auto mark = std::make_shared<ui::ImageView>(Rect(10, 10, 20, 20));
  mark->setImage(graphics::bundleImage("memo_mark"));
  auto arrow = std::make_shared<ui::ImageView>(Rect(buttonWidth - 28, 15, 18, 10));
  arrow->setImage(graphics::bundleImage("arrowDropDown"));
  headLabel_ = std::make_shared<ui::Label>(Rect(40, 0, buttonWidth - 63, 40));
  headLabel_->setText("请选择/创建便签集");
  headLabel_->setTextColor(graphics::Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1});
  headView_->addSubview(mark);
  headView_->addSubview(arrow);
  headView_->addSubview(headLabel_);
  headStrip_->addSubview(headView_);
  addSubview(headStrip_);
}

void KNEditorView::layoutSubviews() {
  // Only the web view follows the bounds; the head strip keeps its first frame.
  webView_->setFrame(pageFrame(bounds()));
  webView_->layoutIfNeeded();
}

// The page's commands give no value anybody needs: none waits for the page.
void KNEditorView::run(const std::string& script) { webView_->runScript(script); }

// --- Fields ---------------------------------------------------------------------------------------

std::string KNEditorView::title() const { return titleField_ ? titleField_->html() : std::string(); }
// Like title, this gives an empty string until the page has reported its content field through
// handleNewField.
std::string KNEditorView::contents() const { return contentField_ ? contentField_->html() : std::string(); }

void KNEditorView::blur() {
  if (titleField_) titleField_->blur();
  if (contentField_) contentField_->blur();
  // No field keeps the focus: the keyboard goes down now, before the caller shows what it would cover
  // (the set pop-up's buttons lie where the keys were). The page's focus-out reports come later and
  // find nothing to resign.
  focusedField_.reset();
  webView_->resignFirstResponder();
}

void KNEditorView::enableEditing() {
  // Fields the page has not yet reported are skipped here; disableEditing works the same way.
  if (titleField_) titleField_->enableEditing();
  if (contentField_) contentField_->enableEditing();
}

void KNEditorView::disableEditing() {
  if (titleField_) titleField_->disableEditing();
  if (contentField_) contentField_->disableEditing();
}

// The page holds the saved range. The fullscreen video handlers pair these two calls so the
// selection comes back after playback.
void KNEditorView::saveSelection() { run("RTQEditor.backupRange();"); }
void KNEditorView::restoreSelection() { run("RTQEditor.restoreRange();"); }
void KNEditorView::endEditing() { webView_->endEditing(); }

// --- Scrolling --------------------------------------------------------------------------------------

void KNEditorView::refreshVisibleViewportAndContentSize(std::function<void(KNEditorView&)> then) {
  // The viewport refresh is queued before the height query, so the page handles it first.
  run("RTQEditor.refreshVisibleViewportSize();");
  // Asked without waiting: the answer comes as a report of the page, in order with the others, so a
  // key typed meanwhile is not held up behind it.
  std::weak_ptr<KNEditorView> weak = std::static_pointer_cast<KNEditorView>(shared_from_this());
  webView_->evaluateScriptLater("$(document.body).height();", [weak, then = std::move(then)](const std::string& height) {
    auto self = weak.lock();
    if (!self) return;
    // Text that is not a number gives 0. contentSizeChanged compares later size reports against
    // this value.
    self->lastEditorHeight_ = std::strtoll(height.c_str(), nullptr, 10);
    // The width is the view's own, so only the height follows the page. `then` runs after the new
    // size is set, for example to scroll the caret within the new height.
    self->webView_->scrollView().setContentSize(graphics::Size{self->bounds().width(), double(self->lastEditorHeight_)});
    if (then) then(*self);
  });
}

void KNEditorView::contentSizeChanged(graphics::Size size) {
  // A report of the height last read from the page does nothing. Any other height is put back at
  // once and the page is asked again, and when that answer matches, the cycle stops.
  if (size.height == double(lastEditorHeight_)) return;
  webView_->scrollView().setContentSize(graphics::Size{bounds().width(), double(lastEditorHeight_)});
  // The body's height is read once the page has settled its layout; the step holds the view until it ran.
  auto self = std::static_pointer_cast<KNEditorView>(shared_from_this());
  foundation::RunLoop::main().postAfter(std::chrono::milliseconds(10),
                                        [self] { self->refreshVisibleViewportAndContentSize(); });
}

void KNEditorView::scrollToCaretAnimated(bool animated) {
  // Without both numbers from the last input or selection report, there is no caret to scroll to.
  if (!caretYOffset_ || !lineHeight_) return;
  web::ScrollModel& scroll = webView_->scrollView();
  const graphics::EdgeInsets& in = scroll.contentInset();
  const graphics::Point offset = scroll.contentOffset();
  const double width = scroll.boundsSize().width - (in.left + in.right);
  const double visibleHeight = scroll.boundsSize().height - (in.top + in.bottom);
  const double y = *caretYOffset_;
  const double line = *lineHeight_;
  // A caret line lying wholly inside the visible band needs no scroll. For example, y 300 with a
  // line of 20 is already visible while 200 to 600 is shown.
  if (y >= offset.y && y + line <= offset.y + visibleHeight) return;
  // The target band is half the visible height and starts at the caret, but it is clamped so it
  // does not pass the content's end. With content 1000, visible height 400 and caret y 900, top is
  // min(900, 800) = 800, so the band 800 to 1000 is requested.
  const double top = std::min(y, scroll.contentSize().height - visibleHeight / 2);
  scroll.scrollRectToVisible(Rect(0, top, width, visibleHeight / 2), animated);
}

void KNEditorView::applyKeyboardInset(const Rect& endFrame) {
  // Converting from no view turns the keyboard's window-based end frame into this view's
  // coordinates.
  const Rect inView = convertRectFrom(endFrame, nullptr);
  // If the keyboard's top is at or above this view's top, no inset is applied.
  if (inView.y() <= 0) return;
  // Only the bottom is inset, by the part the keyboard covers. Bounds 600 high with the keyboard's
  // top at 380 give an inset of 220.
  const graphics::EdgeInsets insets{0, 0, bounds().height() - inView.y(), 0};
  webView_->scrollView().setContentInset(insets);
  webView_->scrollView().setScrollIndicatorInsets(insets);
}

void KNEditorView::didMoveToSuperview() {
  // Leaving the superview drops every observer, so a detached editor stops reacting to the
  // keyboard.
  if (!superview()) {
    keyboardObservers_.clear();
    return;
  }
  // Moving to another superview keeps the existing observers, so each notification is still
  // handled only once.
  if (!keyboardObservers_.empty()) return;
  std::weak_ptr<KNEditorView> weak = std::static_pointer_cast<KNEditorView>(shared_from_this());
  auto& center = foundation::NotificationCenter::defaultCenter();
  keyboardObservers_.push_back(center.addObserver(ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
    auto self = weak.lock();
    // A will-show notification that carries no keyboard info is ignored.
    const auto* info = std::any_cast<ui::KeyboardNotificationInfo>(&n.object);
    if (self && info) self->keyboardWillShow(info->frameEnd);
  }));
  keyboardObservers_.push_back(center.addObserver(ui::kKeyboardDidShowNotification, [weak](const foundation::Notification&) {
    if (auto self = weak.lock()) self->keyboardDidShow();
  }));
  keyboardObservers_.push_back(center.addObserver(ui::kKeyboardWillHideNotification, [weak](const foundation::Notification&) {
    if (auto self = weak.lock()) self->keyboardWillHide();
  }));
}

void KNEditorView::keyboardWillShow(const Rect& endFrame) {
  // The end frame is kept in lastKeyboardFrame_ as well as turned into insets.
  lastKeyboardFrame_ = endFrame;
  applyKeyboardInset(endFrame);
}

// This runs after the will-show insets are in place, so the caret is measured against the reduced
// visible height.
void KNEditorView::keyboardDidShow() { scrollToCaretAnimated(false); }

void KNEditorView::keyboardWillHide() {
  // Empty insets give the page its whole height back.
  webView_->scrollView().setContentInset({});
  webView_->scrollView().setScrollIndicatorInsets({});
}

// --- Commands ---------------------------------------------------------------------------------------

namespace {

// Arguments are joined with a comma and a space and inserted as given, so text values must pass
// through lit first. call("f", {A, B}) gives RTQEditor.f(A, B); and an empty list gives
// RTQEditor.f();
std::string call(const char* function, std::initializer_list<std::string> arguments) {
  std::string script = std::string("RTQEditor.") + function + "(";
  bool first = true;
  for (const std::string& argument : arguments) {
    if (!first) script += ", ";
    script += argument;
    first = false;
  }
  return script + ");";
}

// Ids, URLs and titles reach the page as script string literals made by the web layer.
std::string lit(const std::string& text) { return web::jsStringLiteral(text); }

}  // namespace

// Width and height are sent as string literals, not as script numbers.
void KNEditorView::insertLocalImage_uniqueId_width_height(const std::string& url, const std::string& uniqueId,
                                                          int width, int height) {
  // The page matches the exact text: a space after the first comma only.
  run("RTQEditor.insertLocalImage_WithSize(" + lit(uniqueId) + ", " + lit(url) + "," + lit(std::to_string(width)) +
      "," + lit(std::to_string(height)) + ");");
}

void KNEditorView::removeImage(const std::string& uniqueId) { run(call("removeImage", {lit(uniqueId)})); }

void KNEditorView::insertInProgressVideoWithID_usingPosterImage(const std::string& videoId,
                                                                const std::string& posterUrl) {
  run(call("insertInProgressVideoWithIDUsingPosterImage", {lit(videoId), lit(posterUrl)}));
}

void KNEditorView::setProgress_onVideo(double progress, const std::string& videoId) {
  char number[64];
  // %f writes six decimals, so 0.5 becomes 0.500000, and the number is inserted unquoted as a
  // script number.
  std::snprintf(number, sizeof number, "%f", progress);
  run(call("setProgressOnVideo", {lit(videoId), number}));
}

void KNEditorView::replaceLocalVideoWithID_forRemoteVideo_remotePoster_filmnest(
    const std::string& videoId, const std::string& videoUrl, const std::string& posterUrl,
    const std::optional<std::string>& filmnest) {
  // An absent filmnest id is sent as an empty script string, so the page always receives four
  // arguments.
  run(call("replaceLocalVideoWithRemoteVideo", {lit(videoId), lit(videoUrl), lit(posterUrl), lit(filmnest.value_or(""))}));
}

void KNEditorView::unmarkVideoFailedUpload(const std::string& videoId) {
  run(call("unmarkVideoUploadFailed", {lit(videoId)}));
}

void KNEditorView::removeVideo(const std::string& videoId) { run(call("removeVideo", {lit(videoId)})); }

void KNEditorView::setFilmnest_source_poster(const std::string& filmnestId, const std::string& source,
                                             const std::string& poster) {
  run(call("setFilmnestLinks", {lit(filmnestId), lit(source), lit(poster)}));
}

void KNEditorView::insertLink_title(const std::string& url, const std::string& title) {
  // The URL is normalized before it is quoted. The delegate hears of the change at once, since run
  // does not wait for the page.
  run("RTQEditor.insertLink(" + lit(normalizeURL(url)) + "," + lit(title) + ");");
  if (delegate_.editorTextDidChange) delegate_.editorTextDidChange(*this);
}

void KNEditorView::updateLink_title(const std::string& url, const std::string& title) {
  run("RTQEditor.updateLink(" + lit(normalizeURL(url)) + "," + lit(title) + ");");
  if (delegate_.editorTextDidChange) delegate_.editorTextDidChange(*this);
}

void KNEditorView::removeLink() { run("RTQEditor.unlink();"); }

std::string KNEditorView::normalizeURL(const std::string& url) {
  return url.find("://") == std::string::npos ? "http://" + url : url;
}

// --- Reports of the page ------------------------------------------------------------------------------

bool KNEditorView::shouldStartLoad(const web::Navigation& navigation) {
  // A tapped link never loads, whatever its URL.
  if (navigation.type == web::NavigationType::LinkClicked) return false;
  // A recognised callback is consumed and its load cancelled; any other URL is allowed to load.
  return !handleCallback(navigation.url);
}

bool KNEditorView::handleCallback(const std::string& url) {
  using Handler = void (KNEditorView::*)(const KNEditorCallback&);
  // The table is built once, on first use.
  static const std::map<std::string, Handler, std::less<>> kHandlers = {
      {"callback-focus-in", &KNEditorView::handleFocusIn},
      {"callback-focus-out", &KNEditorView::handleFocusOut},
      {"callback-input", &KNEditorView::handleInput},
      {"callback-link-tap", &KNEditorView::handleLinkTap},
      {"callback-image-tap", &KNEditorView::handleImageTap},
      {"callback-video-tap", &KNEditorView::handleVideoTap},
      {"callback-log", &KNEditorView::handleLog},
      {"callback-log-error", &KNEditorView::handleLogError},
      {"callback-new-field", &KNEditorView::handleNewField},
      {"callback-selection-changed", &KNEditorView::handleSelectionChanged},
      {"callback-selection-style", &KNEditorView::handleSelectionStyle},
      {"callback-dom-loaded", &KNEditorView::handleDomLoaded},
      {"callback-image-replaced", &KNEditorView::handleImageReplaced},
      {"callback-video-replaced", &KNEditorView::handleVideoReplaced},
      {"callback-video-fullscreen-started", &KNEditorView::handleVideoFullscreenStarted},
      {"callback-video-fullscreen-ended", &KNEditorView::handleVideoFullscreenEnded},
      {"callback-filmnest-info-request", &KNEditorView::handleFilmnestInfoRequest},
      {"callback-media-removed", &KNEditorView::handleMediaRemoved},
  };
  std::optional<KNEditorCallback> callback = KNEditorCallback::parse(url);
  // A parse failure or an unknown scheme returns false, which lets shouldStartLoad allow the load.
  if (!callback) return false;
  auto it = kHandlers.find(callback->scheme);
  if (it == kHandlers.end()) return false;
  // A handler may end the last outside reference to this view.
  auto keepAlive = shared_from_this();
  (this->*(it->second))(*callback);
  return true;
}

void KNEditorView::useAccessoryOfFocusedField() {
  // With no focused field, the custom accessory is cleared.
  KNEditorFieldPtr field = focusedField();
  webView_->setCustomInputAccessoryView(field ? field->inputAccessoryView() : nullptr);
}

void KNEditorView::handleFocusIn(const KNEditorCallback& callback) {
  // Only id items change the focus. An unknown id keeps the previous field, and the accessory is
  // refreshed after each id item.
  for (const auto& [name, value] : callback.items) {
    if (name != "id") continue;
    if (value == kTitleFieldId) {
      focusedField_ = titleField_;
    } else if (value == kContentFieldId) {
      focusedField_ = contentField_;
    }
    useAccessoryOfFocusedField();
  }
  // A field being edited makes the web view the keyboard's first responder: the keyboard comes up with
  // the field's accessory (the editor toolbar) on top.
  if (focusedField()) webView_->becomeFirstResponder();
  // The delegate hears of every focus-in report, with null when no known field has the focus.
  if (delegate_.editorView_fieldFocused) delegate_.editorView_fieldFocused(*this, focusedField());
}

void KNEditorView::handleFocusOut(const KNEditorCallback&) {
  // The focus is cleared first, so a focus-in for the other field that arrives before the page's
  // answer keeps the keyboard up.
  focusedField_.reset();
  // The keyboard goes down only when no field has the focus any more. Moving from the question to the
  // answer reports the question's focus-out first, and the answer's focus-in may come turns of the run
  // loop later (each report is a navigation of its own); resigning meanwhile would blur the answer too.
  // The page answers after it handled the move.
  std::weak_ptr<KNEditorView> weak = std::static_pointer_cast<KNEditorView>(shared_from_this());
  webView_->askWhetherEditing([weak](bool editing) {
    auto self = weak.lock();
    if (self && !editing && !self->focusedField()) self->webView_->resignFirstResponder();
  });
  // The delegate is told of the loss at once, before the page's answer arrives.
  if (delegate_.editorView_fieldFocused) delegate_.editorView_fieldFocused(*this, nullptr);
}

void KNEditorView::handleInput(const KNEditorCallback& callback) {
  // Clearing these means a report without offsets leaves scrollToCaretAnimated nothing to do,
  // instead of reusing an old caret position.
  caretYOffset_.reset();
  lineHeight_.reset();
  for (const auto& [name, value] : callback.items) {
    if (name == "id") {
      if (value == kTitleFieldId) {
        if (delegate_.editorTitleDidChange) delegate_.editorTitleDidChange(*this);
      } else if (value == kContentFieldId) {
        if (delegate_.editorTextDidChange) delegate_.editorTextDidChange(*this);
      }
      // The accessory is refreshed on every input report that carries a field id.
      useAccessoryOfFocusedField();
    } else if (name == "yOffset") {
      caretYOffset_ = floatOf(value);
    } else if (name == "height") {
      lineHeight_ = floatOf(value);
    }
  }
  // The caret is scrolled to within the content's new height.
  refreshVisibleViewportAndContentSize([](KNEditorView& self) { self.scrollToCaretAnimated(false); });
}

void KNEditorView::handleLinkTap(const KNEditorCallback& callback) {
  if (!delegate_.editorView_linkTapped_title) return;
  delegate_.editorView_linkTapped_title(*this, decodedItem(callback, "url"), decodedItem(callback, "title"));
}

void KNEditorView::handleImageTap(const KNEditorCallback& callback) {
  if (!delegate_.editorView_imageTapped_url_imageMeta) return;
  // The meta item is decoded first, and an absent one reaches the parser as none.
  const KNImageMeta meta = KNImageMeta::imageMetaFromJSONString(decodedItem(callback, "meta"));
  delegate_.editorView_imageTapped_url_imageMeta(*this, decodedItem(callback, "id"), decodedItem(callback, "url"), meta);
}

void KNEditorView::handleVideoTap(const KNEditorCallback& callback) {
  if (!delegate_.editorView_videoTapped_url) return;
  delegate_.editorView_videoTapped_url(*this, decodedItem(callback, "id"), decodedItem(callback, "url"));
}

// Plain log reports are consumed, so their load is cancelled, but nothing is printed.
void KNEditorView::handleLog(const KNEditorCallback&) {}

void KNEditorView::handleLogError(const KNEditorCallback& callback) {
  // Missing url, line or msg items print as empty text.
  foundation::debugLogf("WebEditor error:\r\n  In file: %s\r\n  In line: %s\r\n  %s",
                        decodedItem(callback, "url").value_or("").c_str(),
                        decodedItem(callback, "line").value_or("").c_str(),
                        decodedItem(callback, "msg").value_or("").c_str());
}

void KNEditorView::handleNewField(const KNEditorCallback& callback) {
  KNEditorFieldPtr field;
  // The id is compared undecoded. A missing or unknown id creates no field, but the delegate is
  // still called, with a null field.
  const std::optional<std::string> id = rawItem(callback, "id");
  if (id == kTitleFieldId) {
    // A second report for the same id replaces the earlier field.
    titleField_ = field = std::make_shared<KNEditorField>(*id, webView_);
  } else if (id == kContentFieldId) {
    contentField_ = field = std::make_shared<KNEditorField>(*id, webView_);
  }
  if (delegate_.editorView_fieldCreated) delegate_.editorView_fieldCreated(*this, field);
}

void KNEditorView::handleSelectionChanged(const KNEditorCallback& callback) {
  caretYOffset_.reset();
  lineHeight_.reset();
  for (const auto& [name, value] : callback.items) {
    if (name == "yOffset") {
      caretYOffset_ = floatOf(value);
    } else if (name == "height") {
      lineHeight_ = floatOf(value);
    }
  }
  // Unlike handleInput, this does not refresh the height; the caret is scrolled to within the
  // current content size.
  scrollToCaretAnimated(false);
}

void KNEditorView::handleSelectionStyle(const KNEditorCallback& callback) {
  if (!delegate_.editorView_stylesForCurrentSelection) return;
  // The styles come from the URL's resource specifier, not from its named items.
  delegate_.editorView_stylesForCurrentSelection(*this, KNEditorCallback::styleList(callback.resourceSpecifier));
}

void KNEditorView::handleDomLoaded(const KNEditorCallback&) {
  // The fields are told before the delegate, so the delegate sees fields that have already handled
  // the load.
  if (titleField_) titleField_->handleDOMLoaded();
  if (contentField_) contentField_->handleDOMLoaded();
  if (delegate_.editorViewDidFinishLoadingDOM) delegate_.editorViewDidFinishLoadingDOM(*this);
}

void KNEditorView::handleImageReplaced(const KNEditorCallback& callback) {
  if (delegate_.editorView_imageReplaced) delegate_.editorView_imageReplaced(*this, decodedItem(callback, "id"));
}

void KNEditorView::handleVideoReplaced(const KNEditorCallback& callback) {
  if (delegate_.editorView_videoReplaced) delegate_.editorView_videoReplaced(*this, decodedItem(callback, "id"));
}

void KNEditorView::handleVideoFullscreenStarted(const KNEditorCallback&) {
  // The selection is saved before editing ends, so handleVideoFullscreenEnded can restore it.
  saveSelection();
  endEditing();
}

void KNEditorView::handleVideoFullscreenEnded(const KNEditorCallback&) { restoreSelection(); }

void KNEditorView::handleFilmnestInfoRequest(const KNEditorCallback& callback) {
  if (delegate_.editorView_filmnestInfoRequest) {
    delegate_.editorView_filmnestInfoRequest(*this, decodedItem(callback, "id"));
  }
}

void KNEditorView::handleMediaRemoved(const KNEditorCallback& callback) {
  if (delegate_.editorView_mediaRemoved) delegate_.editorView_mediaRemoved(*this, decodedItem(callback, "id"));
}
