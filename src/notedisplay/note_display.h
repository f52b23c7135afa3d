// The note display every note-showing screen shares: the rendered-text memory of a text view, and the
// screen's answers to its text views (views for links, attachments and coloured text blocks) and to its
// note image views (the image tap that opens the zoomable image viewer).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editor/lv_image_view.h"
#include "notedisplay/note_render_options.h"
#include "platform/html/link_button.h"
#include "platform/html/text_view.h"
#include "platform/html/web_video_view.h"
#include "platform/ui/image_viewer.h"
#include "platform/ui/view_controller.h"

// The 64-bit hash under which a text view remembers the HTML text it rendered (the standard library's
// hash of the bytes, eight at a time; never stored). Hashing a 4 MB note takes about a millisecond:
// lists hash a note's texts once and keep the hashes with their rows (library/detail_cell.h).
uint64_t noteHtmlHash(std::string_view htmlText);
// How many texts of more than RenderedNoteText::kBackgroundBytes noteHtmlHash has hashed in this process.
uint64_t longNoteHtmlHashes();

// One text view of a note cell (question or answer) and the hash of the HTML it last rendered (0 before
// the first rendering). The view is made on first use; the hash survives cell reuse.
//
// Parsing a long text takes longer than a frame (a 4 MB note some 100 ms). Once renderLongTextsInBackground
// was called, a text of more than kBackgroundBytes of HTML is parsed on a background queue: the view shows
// no text until the parse is done, then gets the whole text on the main run loop (and lays it out
// incrementally, see text_view.h), and the handler is called. A parse whose text was replaced meanwhile
// is dropped.
class RenderedNoteText {
 public:
  static constexpr size_t kBackgroundBytes = 64 * 1024;

  // Renders `htmlText` with `options` into the view, unless its hash equals the remembered one: then
  // nothing happens and the options are not used. Returns whether it rendered (or started to).
  bool setHtmlString(const std::string& htmlText, const NoteRenderOptions& options);
  // The same with the text's hash given. REQUIRES: hash == noteHtmlHash(htmlText).
  bool setHtmlString(const std::string& htmlText, uint64_t hash, const NoteRenderOptions& options);
  // The same taking the text: a long one goes to its parse without a copy on the main thread.
  bool setHtmlString(std::string&& htmlText, uint64_t hash, const NoteRenderOptions& options);
  uint64_t renderedHash() const { return hash_; }
  const std::shared_ptr<html::AttributedTextView>& textView();

  // From now on, long texts are parsed off the main thread; `rendered` is called on the main run loop
  // each time the view got such a text.
  void renderLongTextsInBackground(std::function<void()> rendered);
  // Whether a text is being parsed in the background (the view shows none meanwhile).
  bool rendering() const { return background_ && background_->pending; }
  // Drops the parse under way, if any: the view goes on showing no text, and the text is rendered
  // again when set again. Returns whether a parse was dropped.
  bool dropRendering();

 private:
  // Shared with the parse under way, which holds it weakly: it lives as long as this object.
  struct Background {
    std::function<void()> rendered;
    uint64_t generation = 0;  // of the text set last; a parse of an older one is dropped
    bool pending = false;
  };

  // Shows a parsed text in the view unless a newer one was set meanwhile (laid out off the main thread
  // first as far as the view is shown, when that is far into it).
  static void deliver(std::shared_ptr<const html::AttributedString> text, std::unique_ptr<html::Layout> laidOut,
                      uint64_t generation, const std::weak_ptr<Background>& weakBackground,
                      const std::weak_ptr<html::AttributedTextView>& weakView);
  // `owned`, if given, holds `htmlText` and may be taken.
  bool update(const std::string& htmlText, std::string* owned, uint64_t hash, const NoteRenderOptions& options);

  std::shared_ptr<html::AttributedTextView> view_;
  uint64_t hash_ = 0;
  std::shared_ptr<Background> background_;
};

// The view shown for an object attachment: a colour swatch with an accessibility label.
class NoteObjectView : public ui::View {
 public:
  using ui::View::View;
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
  bool isAccessibilityElement() const { return accessibilityElement_; }
  void setIsAccessibilityElement(bool element) { accessibilityElement_ = element; }

 private:
  std::string accessibilityLabel_;
  bool accessibilityElement_ = false;
};

class NoteDisplay : public std::enable_shared_from_this<NoteDisplay> {
 public:
  static constexpr double kLinkMinimumHitSide = 25;
  static constexpr double kBlockCornerRadius = 10;

  // `screen` presents the image viewer. A screen on which an image tap does nothing (the search
  // results) passes opensImageViewer false: it does not answer the tap at all.
  static std::shared_ptr<NoteDisplay> create(std::weak_ptr<ui::ViewController> screen, bool opensImageViewer);

  // The delegate to give every text view of the screen, and every note image view it creates.
  std::shared_ptr<html::AttributedTextViewDelegate> textViewDelegate() const { return textViewDelegate_; }
  std::shared_ptr<LVImageViewDelegate> imageViewDelegate() const { return imageViewDelegate_; }
  // The image store the note image views use (none: the shared one). REQUIRES: outlives the views.
  void setImageCache(PVImageCache* cache) { cache_ = cache; }

  // The tap and long-press targets of every link button. No action is settled for them: both are
  // registered on every link button and do nothing unless set.
  std::function<void(html::LinkButton& button)> linkTapped;
  std::function<void(html::LinkButton& button)> linkLongPressed;

  // The viewer the latest image tap presented, if any.
  std::shared_ptr<ui::ImageViewerController> presentedViewer() const { return viewer_.lock(); }

 private:
  NoteDisplay(std::weak_ptr<ui::ViewController> screen, bool opensImageViewer);
  void build(bool opensImageViewer);
  std::shared_ptr<html::LinkButton> linkButton(const graphics::Rect& frame, const html::Link& link);
  ui::ViewPtr attachmentView(const html::Attachment& attachment, const html::AttributedString& text,
                             const graphics::Rect& frame);
  void openViewer(LVImageView& tapped);

  std::weak_ptr<ui::ViewController> screen_;
  PVImageCache* cache_ = nullptr;
  std::shared_ptr<html::AttributedTextViewDelegate> textViewDelegate_;
  std::shared_ptr<LVImageViewDelegate> imageViewDelegate_;
  std::weak_ptr<ui::ImageViewerController> viewer_;
};
