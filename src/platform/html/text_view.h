// The view that shows the renderer's attributed text.
//
// It lays the text out for its bounds' width less its edge insets; its height does not limit the text
// (everything is drawn, also below the bounds, unless the view clips). sizeThatFits answers the height
// that the text needs at a width. On each new layout (new text or width) it asks its delegate for the
// views to place over link runs and attachments and replaces the views it placed before; while drawing,
// the delegate decides whether each text block's background is drawn by the layout.
//
// A long text (more than kIncrementalTextBytes) is laid out incrementally: its first kFirstPartHeight
// points at once, whatever is drawn before it is drawn, and the rest in slices of kSliceBytes of text,
// one task of the main run loop each, so no step holds the main thread for long. Until the layout is
// complete, sizeThatFits answers its estimate; each time the estimate changes, the height-change
// handler is called (the owner sizes the view and its scroll view again). Views are placed for the
// links and attachments of the part laid out, and added as the layout goes on.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/graphics/geometry.h"
#include "platform/html/attributed_string.h"
#include "platform/html/layout.h"
#include "platform/ui/view.h"

namespace html {

class AttributedTextView;

// Every operation is optional: an empty function is one the delegate does not answer. Frames are in the
// text view's bounds.
struct AttributedTextViewDelegate {
  // The view placed over one link run (a link spans one run per line); none: no view.
  std::function<ui::ViewPtr(AttributedTextView& view, const Link& link, size_t linkRun, const graphics::Rect& frame)>
      viewForLink;
  // The view placed at an attachment; none: no view (the layout then draws the attachment's image, if any).
  std::function<ui::ViewPtr(AttributedTextView& view, const Attachment& attachment, const graphics::Rect& frame)>
      viewForAttachment;
  // Whether the layout draws the block's background itself (not answered: it does).
  std::function<bool(AttributedTextView& view, graphics::Canvas& canvas, const TextBlock& block,
                     const graphics::Rect& frame)>
      shouldDrawBackgroundForTextBlock;
};

class AttributedTextView : public ui::View {
 public:
  explicit AttributedTextView(const graphics::Rect& frame = {});
  static std::shared_ptr<AttributedTextView> create(const graphics::Rect& frame = {}) {
    return std::make_shared<AttributedTextView>(frame);
  }

  const std::shared_ptr<const AttributedString>& attributedString() const { return text_; }
  // Lays out again (on the next layout pass) and replaces the placed views.
  void setAttributedString(std::shared_ptr<const AttributedString> text);
  // The same with a layout of `text` made elsewhere (on another thread, say), shown as far as it went
  // and then continued here; one not of `text` at layoutWidth() is let go of. A long text that arrives
  // in a view scrolled far into it is so laid out off the main thread as far as it is shown.
  void setAttributedString(std::shared_ptr<const AttributedString> text, std::unique_ptr<Layout> laidOut);
  // The width the text is laid out at: the bounds' width less the insets.
  double layoutWidth() const { return textWidth(bounds().width()); }

  const graphics::EdgeInsets& edgeInsets() const { return insets_; }
  void setEdgeInsets(const graphics::EdgeInsets& insets);

  void setDelegate(std::weak_ptr<AttributedTextViewDelegate> delegate);
  std::shared_ptr<AttributedTextViewDelegate> delegate() const { return delegate_.lock(); }

  static constexpr size_t kIncrementalTextBytes = 64 * 1024;
  static constexpr double kFirstPartHeight = 1500;
  static constexpr size_t kSliceBytes = 16 * 1024;

  // The current layout for the bounds' width (made when needed); none without text.
  const Layout* layout() const;
  // Called when the height the text needs changed as an incremental layout went on.
  void setHeightChangeHandler(std::function<void(AttributedTextView& view)> handler) { heightChanged_ = std::move(handler); }
  // The views placed for link runs and attachments, in the order they were asked for.
  const std::vector<ui::ViewPtr>& placedViews() const { return placed_; }

  // The width asked (the bounds' width when not positive) and the height the text needs there, insets
  // included.
  graphics::Size sizeThatFits(graphics::Size size) const override;
  void drawContent(graphics::Canvas& canvas) const override;
  std::string displayedText() const override;

 protected:
  void layoutSubviews() override;

 private:
  double textWidth(double viewWidth) const { return viewWidth - insets_.left - insets_.right; }
  void placeViews();
  // Places views for the link runs and attachments laid out since the last call.
  void placeNewViews();
  // Lays out one more slice of an incomplete layout on the main run loop, then the next.
  void scheduleSlice() const;
  void scheduleSliceLater() const;
  std::unique_ptr<Layout> makeLayout(double width) const;
  void layOutSlice();

  std::shared_ptr<const AttributedString> text_;
  graphics::EdgeInsets insets_;
  std::weak_ptr<AttributedTextViewDelegate> delegate_;
  mutable std::unique_ptr<Layout> layout_;
  mutable bool viewsPlaced_ = false;  // the placed views belong to the current layout
  std::vector<ui::ViewPtr> placed_;
  std::vector<bool> viewedAttachments_;  // by attachment index: a placed view shows it
  bool hasLinkViews_ = false;            // link runs have views, which show their text
  size_t placedAttachments_ = 0;         // placements of the layout that views were asked for
  size_t placedLinkRuns_ = 0;
  mutable bool sliceScheduled_ = false;
  std::function<void(AttributedTextView& view)> heightChanged_;
};

}  // namespace html
