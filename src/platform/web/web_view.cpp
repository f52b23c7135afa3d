/*
 * Keeps a web view's scroll state and the queue of reports between the page and the application,
 * and turns editing keys into scripts. ScrollModel clamps moves to the range its insets and sizes
 * allow and forwards changes to any backend set. Navigations, finished loads and scroll reports
 * reach their handlers through one queue, drained only when no evaluation, delivery, preparation
 * or hand-over is under way. A page may be loaded ahead into one process-wide slot and taken by
 * its file. jsStringLiteral quotes text for splicing into the scripts.
 */
#include "platform/web/web_view.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/graphics/canvas.h"
#include "platform/ui/gesture.h"
#include "platform/ui/pasteboard.h"

namespace web {

// --- ScrollModel ----------------------------------------------------------------------------------

void ScrollModel::setContentOffset(graphics::Point offset, bool animated) {
  // The offset is stored as given, without clamping; callers such as scrollBy and
  // scrollRectToVisible clamp before calling.
  contentOffset_ = offset;
  if (backend_.scrollTo) backend_.scrollTo(offset, animated);
}

void ScrollModel::setContentInset(const graphics::EdgeInsets& insets) {
  // Equal insets are ignored, so the backend hears only real changes.
  if (insets == contentInset_) return;
  contentInset_ = insets;
  if (backend_.applyInsets) backend_.applyInsets(insets);
}

void ScrollModel::setBounces(bool bounces) {
  if (bounces == bounces_) return;
  bounces_ = bounces;
  if (backend_.applyBounces) backend_.applyBounces(bounces);
}

// Insets let the content move past its origin: a left inset of 10 gives a minimum x of -10.
graphics::Point ScrollModel::minimumOffset() const { return {-contentInset_.left, -contentInset_.top}; }

graphics::Point ScrollModel::maximumOffset() const {
  const graphics::Point low = minimumOffset();
  // Example: content height 1000, bottom inset 20 and bounds height 600 give a maximum y of 420;
  // content shorter than the bounds falls back to the minimum, so the maximum is never below it.
  return {std::max(low.x, contentSize_.width + contentInset_.right - boundsSize_.width),
          std::max(low.y, contentSize_.height + contentInset_.bottom - boundsSize_.height)};
}

void ScrollModel::scrollRectToVisible(const graphics::Rect& rect, bool animated) {
  // One axis: the smallest move that brings [start, start + length) into [offset, offset + visible),
  // preferring the start of the rectangle when it is longer than the visible part.
  const auto axis = [](double offset, double visible, double start, double length, double minOffset,
                       double maxOffset) {
    double target = offset;
    // Example: with offset 0 and visible 500, a rect starting at 600 of length 100 ends past 500,
    // so the target is 200; a rect of length 600 is longer than visible, so the target is its
    // start.
    if (start < offset || length > visible) {
      target = start;
    } else if (start + length > offset + visible) {
      target = start + length - visible;
    }
    return std::clamp(target, minOffset, maxOffset);
  };
  const graphics::EdgeInsets& in = contentInset_;
  // The visible part excludes the insets on both sides, which the offset range already accounts
  // for.
  const double visibleWidth = boundsSize_.width - in.left - in.right;
  const double visibleHeight = boundsSize_.height - in.top - in.bottom;
  const graphics::Point low = minimumOffset(), high = maximumOffset();
  graphics::Point target{
      axis(contentOffset_.x, visibleWidth, rect.x(), rect.width(), low.x, high.x),
      axis(contentOffset_.y, visibleHeight, rect.y(), rect.height(), low.y, high.y),
  };
  // Nothing moves, so the backend is not called.
  if (target == contentOffset_) return;
  setContentOffset(target, animated);
}

// Returns false when the clamped target equals the current offset, e.g. at the bottom edge a
// positive y delta clamps back to where it was.
bool ScrollModel::scrollBy(graphics::Point delta) {
  const graphics::Point low = minimumOffset(), high = maximumOffset();
  const graphics::Point target{std::clamp(contentOffset_.x + delta.x, low.x, high.x),
                               std::clamp(contentOffset_.y + delta.y, low.y, high.y)};
  if (target == contentOffset_) return false;
  setContentOffset(target, false);
  return true;
}

void ScrollModel::pageReported(graphics::Size contentSize, graphics::Point contentOffset) {
  // The page's offset is taken without calling the backend, so a report is not echoed back as a
  // scroll.
  contentOffset_ = contentOffset;
  // Compared with the last reported size rather than contentSize_, so the observer fires only when
  // the page's own size changes.
  const bool changed = contentSize != reportedSize_;
  reportedSize_ = contentSize;
  if (!changed) return;
  contentSize_ = contentSize;
  if (observer_) observer_(contentSize);
}

// --- WebView ----------------------------------------------------------------------------------------

WebView::WebView(const graphics::Rect& frame) : ui::View(frame) { scroll_.setBoundsSize(frame.size); }

WebView::~WebView() = default;

std::string WebView::evaluateScript(std::string_view script) {
  std::string result;
  // Reports that arrive while evaluate runs are queued and delivered after it returns.
  holdingReports([&] { result = evaluate(script); });
  return result;
}

void WebView::evaluatePageScriptLater(std::string_view script, std::function<void(const std::string&)> answer) {
  // The script is evaluated now; its answer goes through the report queue, so it runs at once when
  // nothing holds the queue and otherwise after the held reports before it.
  deliver([answer = std::move(answer), value = evaluateScript(script)] { answer(value); });
}

// --- Key input ---------------------------------------------------------------------------------------

void WebView::editingCommand(std::string_view command, std::string_view value) {
  // Both arguments are quoted by jsStringLiteral, so any text can be passed as the command's
  // value.
  runPlatformScript("document.execCommand(" + jsStringLiteral(command) + ", false, " + jsStringLiteral(value) + ");");
  caretMayHaveMoved();
}

void WebView::insertText(std::string_view utf8) {
  // Committing text ends any marked text; empty text only clears it.
  marked_.clear();
  if (!utf8.empty()) editingCommand("insertText", utf8);
}

void WebView::deleteBackward() { editingCommand("delete"); }
void WebView::deleteForward() { editingCommand("forwardDelete"); }

// Marked text is only remembered here; the second argument is ignored and nothing reaches the
// page.
void WebView::setMarkedText(std::string_view utf8, size_t) { marked_ = std::string(utf8); }

void WebView::moveCaret(ui::CaretMove move, bool extendSelection) {
  struct Step {
    const char* direction;
    const char* granularity;
  };
  // Indexed by the value of ui::CaretMove, so this table must keep the enumerators' order.
  static constexpr Step kSteps[] = {
      {"backward", "character"},        {"forward", "character"},        {"backward", "line"},
      {"forward", "line"},              {"backward", "lineboundary"},    {"forward", "lineboundary"},
      {"backward", "documentboundary"}, {"forward", "documentboundary"},
  };
  const Step& step = kSteps[static_cast<size_t>(move)];
  runPlatformScript(std::string("window.getSelection().modify(\"") + (extendSelection ? "extend" : "move") + "\", \"" +
                    step.direction + "\", \"" + step.granularity + "\");");
  caretMayHaveMoved();
}

void WebView::selectAll() { editingCommand("selectAll"); }

void WebView::copy() {
  const std::string selected = evaluatePlatformScript("window.getSelection().toString();");
  // With no selection the pasteboard is left as it was.
  if (!selected.empty()) ui::Pasteboard::general().setString(selected);
}

void WebView::cut() {
  const std::string selected = evaluatePlatformScript("window.getSelection().toString();");
  if (selected.empty()) return;
  ui::Pasteboard::general().setString(selected);
  editingCommand("delete");
}

void WebView::paste() {
  if (const auto text = ui::Pasteboard::general().string()) insertText(*text);
}

void WebView::pressReturn() { editingCommand("insertParagraph"); }

const char* WebView::caretQueryScript() {
  // Answers "left top width height" of the first selection range, space-separated, or empty text
  // when nothing is selected.
  return "(function () { var s = window.getSelection(); if (!s || !s.rangeCount) return ''; "
         "var r = s.getRangeAt(0).getBoundingClientRect(); return [r.left, r.top, r.width, r.height].join(' '); })();";
}

const char* WebView::editingQueryScript() {
  return "(function () { var e = document.activeElement; "
         "return !!e && (e.isContentEditable || e.tagName === 'TEXTAREA' || e.tagName === 'INPUT'); })();";
}

void WebView::askWhetherEditing(std::function<void(bool)> answer) {
  // Only the text "true" counts as editing; empty or any other text answers false.
  evaluateScriptLater(editingQueryScript(), [answer = std::move(answer)](const std::string& value) { answer(value == "true"); });
}

// Hold counts nesting, so an inner evaluation's drain returns early until the outermost one ends;
// the destructor also undoes the count when work throws.
void WebView::holdingReports(const std::function<void()>& work) const {
  struct Hold {
    const WebView& view;
    explicit Hold(const WebView& v) : view(v) { ++view.evaluating_; }
    ~Hold() { --view.evaluating_; }
  };
  {
    Hold hold(*this);
    work();
  }
  // Runs after the hold is released, so reports held during the evaluation are handed over now.
  drain();
}

void WebView::deliver(std::function<void()> report) {
  queued_.push_back(std::move(report));
  drain();
}

void WebView::drain() const {
  // A report queued by a running handler is only appended here; the outer loop picks it up, so
  // handlers never nest.
  if (evaluating_ > 0 || delivering_ || preparing_ || handingOver_) return;
  delivering_ = true;
  // A handler may drop the last reference to this view; keep it alive until the queue is empty.
  std::shared_ptr<const View> self = weak_from_this().lock();
  // Re-checks the queue each pass, so reports queued by handlers run in the same drain.
  while (!queued_.empty()) {
    std::function<void()> report = std::move(queued_.front());
    queued_.pop_front();
    report();
  }
  delivering_ = false;
}

void WebView::deliverNavigation(Navigation navigation, std::function<void(bool)> decide) {
  // While preparing, a URL beginning with file: is allowed at once; any other is refused now and
  // queued for the navigation handler, whose answer is then ignored.
  if (preparing_) {
    // Nobody is there to answer yet: the page loads its own file, and anything else it asks for is a
    // report for the taker, refused now.
    const bool local = navigation.url.starts_with("file:");
    decide(local);
    if (!local) {
      queued_.push_back([this, navigation = std::move(navigation)] {
        if (navigationHandler_) navigationHandler_(navigation);
      });
    }
    return;
  }
  deliver([this, navigation = std::move(navigation), decide = std::move(decide)] {
    // Without a handler every navigation is allowed.
    decide(navigationHandler_ ? navigationHandler_(navigation) : true);
  });
}

void WebView::deliverLoadFinished() {
  // Remembered for the taker besides being queued, which preparing_ holds until hand-over.
  if (preparing_) preparedLoadFinished_ = true;
  deliver([this] {
    if (loadFinishedHandler_) loadFinishedHandler_();
  });
}

void WebView::deliverScrollReport(graphics::Size contentSize, graphics::Point contentOffset) {
  deliver([this, contentSize, contentOffset] { scroll_.pageReported(contentSize, contentOffset); });
}

// --- A page prepared ahead of need --------------------------------------------------------------------

namespace {

struct KeptPage {
  std::filesystem::path file;
  std::shared_ptr<WebView> view;
};

KeptPage& keptPage() {
  static KeptPage* kept = new KeptPage;  // never destroyed: the process may end with a page kept
  return *kept;
}

}  // namespace

void WebView::prepare(const std::filesystem::path& file, const graphics::Rect& frame) {
  KeptPage& kept = keptPage();
  // The same file already kept: nothing to do.
  if (kept.view && kept.file == file) return;
  // The old page is released before the new view is made.
  kept = {};
  std::shared_ptr<WebView> view = makeWebView(frame);
  // Set before loadFile, so the load's own navigations are decided by the preparing rule.
  view->preparing_ = true;
  view->loadFile(file);
  kept = {file, std::move(view)};
}

std::shared_ptr<WebView> WebView::takePrepared(const std::filesystem::path& file) {
  KeptPage& kept = keptPage();
  // A different file leaves the kept page in place for its own taker.
  if (!kept.view || kept.file != file) return nullptr;
  std::shared_ptr<WebView> view = std::exchange(kept, {}).view;
  view->preparing_ = false;
  // Queued reports wait until the next main run-loop turn, giving the taker time to set its
  // handlers; a view dropped by then is skipped.
  view->handingOver_ = true;
  foundation::RunLoop::main().post([weak = std::weak_ptr<View>(view)] {
    const auto page = std::static_pointer_cast<WebView>(weak.lock());
    if (!page) return;
    page->handingOver_ = false;
    page->drain();
  });
  return view;
}

std::shared_ptr<WebView> WebView::prepared() { return keptPage().view; }

void WebView::discardPrepared() { keptPage() = {}; }

void WebView::layoutSubviews() {
  // Only a size change resizes the page, so repeated layouts with equal bounds cost nothing.
  if (scroll_.boundsSize() == bounds().size) return;
  scroll_.setBoundsSize(bounds().size);
  resizePage(bounds().size);
}

// --- Touches --------------------------------------------------------------------------------------

void WebView::touchBegan(const ui::Touch& touch) {
  touchAt_ = touch.locationIn(this);
  pointPage(PointerPhase::Pressed, *touchAt_);
}

void WebView::touchMoved(const ui::Touch& touch) {
  // Moves, ends and cancels without a began touch are ignored.
  if (!touchAt_) return;
  touchAt_ = touch.locationIn(this);
  pointPage(PointerPhase::Moved, *touchAt_);
}

void WebView::touchEnded(const ui::Touch& touch) {
  if (!touchAt_) return;
  touchAt_.reset();
  pointPage(PointerPhase::Released, touch.locationIn(this));
  caretMayHaveMoved();
}

void WebView::touchCancelled(const ui::Touch&) {
  if (!touchAt_) return;
  const graphics::Point last = *touchAt_;
  touchAt_.reset();
  // A cancelled touch is released where it was last seen.
  pointPage(PointerPhase::Released, last);
  caretMayHaveMoved();
}

bool WebView::scrollByWheel(graphics::Point delta) { return scroll_.scrollBy(delta); }

// --- jsStringLiteral ----------------------------------------------------------------------------------

namespace {

// Decodes one UTF-8 code point at `i`; advances `i`. Invalid or overlong sequences give U+FFFD and
// advance by one byte.
char32_t nextCodePoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // Example: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut short by the end of the text gives U+FFFD.
  if (i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (0xC0 0x80 gives 0, below 0x80), values above 0x10FFFF and UTF-16
  // surrogates.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return cp;
}

// Inputs come from nextCodePoint, so each is at most 0x10FFFF and never a surrogate.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Builds a double-quoted literal; invalid UTF-8 becomes U+FFFD, so the output is always valid
// UTF-8. Example: a"b gives "a\"b".
std::string jsStringLiteral(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Room for the text and both quotes; escapes may grow it further.
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = nextCodePoint(text, i);
    switch (cp) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Angle brackets are escaped so a literal placed in HTML cannot open or close a script
      // element.
      case '<': out += "\\x3C"; break;
      case '>': out += "\\x3E"; break;
      // These two are line terminators for older JavaScript string literals.
      case 0x2028: out += "\\u2028"; break;
      case 0x2029: out += "\\u2029"; break;
      default:
        // Other control characters become two hex digits, e.g. 0x01 gives \x01.
        if (cp < 0x20 || cp == 0x7F) {
          out += "\\x";
          out += kHex[cp >> 4];
          out += kHex[cp & 0xF];
        } else {
          appendUtf8(out, cp);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace web
