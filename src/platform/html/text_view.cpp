/*
 * AttributedTextView keeps its text, one layout cached for that text object and one width, and the
 * views its delegate placed over link runs and attachments. Setters drop the layout and mark the
 * views stale; layout() remakes the layout when the width or text differs, and layoutSubviews then
 * places views again. A long text is laid out in parts: makeLayout does the first part,
 * layOutSlice continues one slice per main run loop task, adds views for new placements and
 * reports height changes, and drawContent first lays out what the canvas will draw. Texts and
 * layouts past the size limit are freed on a background queue.
 */
#include "platform/html/text_view.h"

#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace html {

using graphics::Rect;

AttributedTextView::AttributedTextView(const Rect& frame) : ui::View(frame) {}

namespace {

// Decides incremental layout and background release: paragraphs of 40 KiB and 30 KiB give 71680
// bytes, over 65536.
size_t textBytes(const AttributedString& text) {
  size_t bytes = 0;
  for (const Paragraph& paragraph : text.paragraphs) bytes += paragraph.text.size();
  return bytes;
}

// Lets go of a text and its layout: a long one on a background queue, since freeing it takes longer
// than a frame (a 4 MB note's some 50 ms). The layout takes the pango lock per paragraph as it goes.
void release(std::shared_ptr<const AttributedString> text, std::unique_ptr<Layout> layout) {
  // With no text, the layout's own text is measured; when neither is given, or the text is short,
  // both are freed here on return.
  const AttributedString* of = text ? text.get() : layout ? &layout->text() : nullptr;
  if (!of || textBytes(*of) <= AttributedTextView::kIncrementalTextBytes) return;
  std::shared_ptr<Layout> shared(std::move(layout));
  foundation::dispatch::async(foundation::dispatch::Priority::Background, [text = std::move(text), shared = std::move(shared)]() mutable {
    // The layout goes before the text it refers to through text().
    shared.reset();
    text.reset();
  });
}

}  // namespace

void AttributedTextView::setAttributedString(std::shared_ptr<const AttributedString> text) {
  // The old text and its old layout go to release() together, so a long one is freed off the main
  // thread.
  release(std::exchange(text_, std::move(text)), std::move(layout_));
  layout_.reset();
  viewsPlaced_ = false;
  setNeedsLayout();
}

void AttributedTextView::setAttributedString(std::shared_ptr<const AttributedString> text,
                                             std::unique_ptr<Layout> laidOut) {
  setAttributedString(std::move(text));
  // Kept only for the very same text object at the current width: a view 320 wide with insets 10
  // and 10 takes a layout made at 300.
  if (!laidOut || !text_ || &laidOut->text() != text_.get() || laidOut->width() != layoutWidth()) {
    release(nullptr, std::move(laidOut));
    return;
  }
  layout_ = std::move(laidOut);
  // The slices carry on from where the other thread stopped.
  if (!layout_->complete()) scheduleSliceLater();
}

void AttributedTextView::setEdgeInsets(const graphics::EdgeInsets& insets) {
  insets_ = insets;
  // Insets change the text width, so the layout is stale.
  layout_.reset();
  viewsPlaced_ = false;
  setNeedsLayout();
}

void AttributedTextView::setDelegate(std::weak_ptr<AttributedTextViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  viewsPlaced_ = false;  // the new delegate places its own views
  setNeedsLayout();
}

const Layout* AttributedTextView::layout() const {
  if (!text_) return nullptr;
  const double width = textWidth(bounds().width());
  // Made lazily from const code; a new layout makes the placed views stale, so the next
  // layoutSubviews replaces them.
  if (!layout_ || layout_->width() != width || &layout_->text() != text_.get()) {
    layout_ = makeLayout(width);
    viewsPlaced_ = false;
  }
  return layout_.get();
}

std::unique_ptr<Layout> AttributedTextView::makeLayout(double width) const {
  // Exactly 65536 bytes is still laid out whole.
  const bool incremental = textBytes(*text_) > kIncrementalTextBytes;
  auto made = std::make_unique<Layout>(text_, width, incremental ? Layout::Extent::Incremental : Layout::Extent::Whole);
  if (incremental) {
    // The first part is laid out at once so the first frame shows text.
    made->layOutTo(kFirstPartHeight);
    scheduleSliceLater();
  }
  return made;
}

void AttributedTextView::scheduleSlice() const {
  if (!layout_ || layout_->complete()) return;
  scheduleSliceLater();
}

void AttributedTextView::scheduleSliceLater() const {
  // At most one slice task is pending; layOutSlice clears the flag before it runs.
  if (sliceScheduled_) return;
  sliceScheduled_ = true;
  // A weak pointer so a pending task neither keeps the view alive nor runs after it is gone.
  std::weak_ptr<const ui::View> weak = weak_from_this();
  foundation::RunLoop::main().post([weak] {
    auto view = std::const_pointer_cast<ui::View>(weak.lock());
    if (view) static_cast<AttributedTextView&>(*view).layOutSlice();
  });
}

void AttributedTextView::layOutSlice() {
  sliceScheduled_ = false;
  // Stops when the layout was dropped, finished, or no longer belongs to the current text.
  if (!layout_ || layout_->complete() || &layout_->text() != text_.get()) return;
  const double before = layout_->size().height;
  layout_->layOutMore(kSliceBytes);
  // Without placed views, placeViews later places them all at once.
  if (viewsPlaced_) placeNewViews();
  if (layout_->size().height != before && heightChanged_) heightChanged_(*this);
  scheduleSlice();
}

graphics::Size AttributedTextView::sizeThatFits(graphics::Size size) const {
  // A width of zero or less measures at the bounds' width.
  const double width = size.width > 0 ? size.width : bounds().width();
  if (!text_) return graphics::Size{width, insets_.top + insets_.bottom};
  const bool current = layout_ && &layout_->text() == text_.get();
  // Three cases: the cached layout is for this width; it is for the shown width, so a throwaway
  // layout measures; or it is neither, so the new layout replaces it.
  if (current && layout_->width() == textWidth(width)) {
    return graphics::Size{width, layout_->size().height + insets_.top + insets_.bottom};
  }
  if (current && layout_->width() == textWidth(bounds().width())) {
    // Measuring at another width leaves what is shown alone.
    return graphics::Size{width, makeLayout(textWidth(width))->size().height + insets_.top + insets_.bottom};
  }
  // Measured once: the layout made to answer is the one shown when the view takes that width.
  layout_ = makeLayout(textWidth(width));
  viewsPlaced_ = false;
  // const_cast because sizeThatFits is const yet the replaced layout needs a layout pass.
  const_cast<AttributedTextView*>(this)->setNeedsLayout();
  return graphics::Size{width, layout_->size().height + insets_.top + insets_.bottom};
}

void AttributedTextView::layoutSubviews() {
  layout();
  if (!viewsPlaced_) placeViews();
}

void AttributedTextView::placeViews() {
  // Views and counters reset so placeNewViews starts at the first placement of the current layout.
  for (const ui::ViewPtr& view : placed_) view->removeFromSuperview();
  placed_.clear();
  viewedAttachments_.clear();
  hasLinkViews_ = false;
  placedAttachments_ = placedLinkRuns_ = 0;
  layout();
  // Set after layout(), which clears it when it makes a new layout.
  viewsPlaced_ = true;
  placeNewViews();
}

void AttributedTextView::placeNewViews() {
  const Layout* current = layout_.get();
  const auto delegate = delegate_.lock();
  if (!current || !delegate) return;
  // Layout frames start at the text origin; the insets move them into bounds.
  auto shifted = [&](const Rect& frame) { return Rect(frame.x() + insets_.left, frame.y() + insets_.top, frame.width(), frame.height()); };
  if (delegate->viewForAttachment) {
    // resize keeps earlier flags and sets new ones false.
    viewedAttachments_.resize(text_->attachments.size(), false);
    const auto& attachments = current->attachments();
    // The counter persists between calls, so each placement is asked once, even when the delegate
    // returns no view.
    for (; placedAttachments_ < attachments.size(); ++placedAttachments_) {
      const Layout::AttachmentPlacement& placed = attachments[placedAttachments_];
      ui::ViewPtr view = delegate->viewForAttachment(*this, text_->attachments[size_t(placed.attachment)], shifted(placed.frame));
      if (!view) continue;
      viewedAttachments_[size_t(placed.attachment)] = true;
      placed_.push_back(view);
      addSubview(view);
    }
  }
  if (delegate->viewForLink) {
    const auto& runs = current->linkRuns();
    for (; placedLinkRuns_ < runs.size(); ++placedLinkRuns_) {
      const size_t i = placedLinkRuns_;
      ui::ViewPtr view = delegate->viewForLink(*this, text_->links[size_t(runs[i].link)], i, shifted(runs[i].frame));
      if (!view) continue;
      hasLinkViews_ = true;
      placed_.push_back(view);
      addSubview(view);
    }
  }
}

void AttributedTextView::drawContent(graphics::Canvas& canvas) const {
  const Layout* current = layout();
  if (!current) return;
  // An incomplete layout is extended to what the canvas clip reaches before drawing.
  if (!current->complete()) {
    // What is drawn is laid out first (a long text scrolled to before the slices reached it).
    const double before = current->size().height;
    layout_->layOutToClip(canvas, graphics::Point{insets_.left, insets_.top});
    auto* self = const_cast<AttributedTextView*>(this);
    if (viewsPlaced_) self->placeNewViews();
    // Posted rather than called, so the owner resizes the view outside drawing.
    if (current->size().height != before && heightChanged_) foundation::RunLoop::main().post([weak = weak_from_this()] {
      auto view = std::const_pointer_cast<ui::View>(weak.lock());
      auto* textView = static_cast<AttributedTextView*>(view.get());
      if (textView && textView->heightChanged_) textView->heightChanged_(*textView);
    });
  }
  auto* self = const_cast<AttributedTextView*>(this);
  const auto delegate = delegate_.lock();
  Layout::DrawOptions options;
  if (delegate && delegate->shouldDrawBackgroundForTextBlock) {
    options.shouldDrawBackground = [&](graphics::Canvas& c, const TextBlock& block, const Rect& frame) {
      return delegate->shouldDrawBackgroundForTextBlock(*self, c, block, frame);
    };
  }
  // Without placed views, the layout draws every attachment itself.
  if (delegate && delegate->viewForAttachment && viewsPlaced_) {
    // An attachment with a placed view is drawn by that view.
    options.drawsAttachment = [&](int attachment) {
      // An index past the flags has no view, so the layout draws it.
      return size_t(attachment) >= viewedAttachments_.size() || !viewedAttachments_[size_t(attachment)];
    };
  }
  // Link views show their link's text, so the layout leaves it out.
  options.hidesLinkText = viewsPlaced_ && hasLinkViews_;
  current->draw(canvas, graphics::Point{insets_.left, insets_.top}, options);
}

std::string AttributedTextView::displayedText() const { return text_ ? text_->plainText() : std::string(); }

}  // namespace html
