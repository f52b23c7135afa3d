// The renderer's attributed text laid out for a width with pango: one pango layout per paragraph, each
// attachment an inline shape of its display size, the height unlimited. The lines of most paragraphs are
// broken by the layout itself from one shaping of their text (the breaks and heights pango's wrapping
// gives, without pango shaping each line again for every break it weighs).
//
// Reports the size, the frame of every link run (one per line a link's text occupies), of every
// attachment and of every text block, and draws through cairo. Frames are in the layout's coordinates
// (origin at its top left). Thread-safe: every pango call holds the platform's one pango lock.
//
// A layout made incremental lays its paragraphs out in order only as far as it is asked (layOutTo,
// layOutMore): a long note shows its first screen without laying out the rest. Each step is exactly a
// step of the whole layout, so the lines, frames and heights of the part laid out are those of the
// whole layout. Until it is complete, size() answers the laid-out height plus an estimate for the rest
// (the laid-out height per byte of text), and the frames reported are those of the part laid out.
// Whatever is drawn is laid out first. The pango layouts of paragraphs are kept for at most
// kKeptTextBytes of text (the ones made last); the others are made again when drawn.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/html/attributed_string.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace html {

class Layout {
 public:
  struct LinkRun {
    int link = -1;          // index into the text's links
    size_t paragraph = 0;
    graphics::Rect frame;   // the run's part of one line, grown to whole points
  };
  struct AttachmentPlacement {
    int attachment = -1;    // index into the text's attachments
    graphics::Rect frame;   // display size, standing on the line's baseline
  };
  struct BlockPlacement {
    int block = -1;         // index into the text's blocks
    graphics::Rect frame;
  };
  struct DrawOptions {
    // Asked before a text block's background is drawn: true lets the layout fill the frame with the
    // block's colour itself; the function may draw something else instead and answer false. Empty: true.
    std::function<bool(graphics::Canvas& canvas, const TextBlock& block, const graphics::Rect& frame)> shouldDrawBackground;
    // Whether the layout draws an attachment's image (an attachment without an image draws nothing).
    // Empty: every image is drawn.
    std::function<bool(int attachment)> drawsAttachment;
    // Leaves the text of links out (views placed over the link runs show it instead).
    bool hidesLinkText = false;
  };

  enum class Extent { Whole, Incremental };
  // The text of the paragraphs whose pango layouts are kept.
  static constexpr size_t kKeptTextBytes = 512 * 1024;

  // REQUIRES: text is not null. A width that is not positive and finite lays out without wrapping.
  // Whole: everything is laid out at once; Incremental: nothing until asked.
  Layout(std::shared_ptr<const AttributedString> text, double width, Extent extent = Extent::Whole);
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  const AttributedString& text() const { return *text_; }
  const std::shared_ptr<const AttributedString>& sharedText() const { return text_; }
  double width() const { return width_; }
  // The width given and the height of everything (estimated for the rest while not complete).
  graphics::Size size() const { return graphics::Size{width_, complete() ? height_ : estimatedHeight()}; }

  // Whether every paragraph is laid out.
  bool complete() const { return next_ >= text_->paragraphs.size(); }
  // The bottom of the part laid out.
  double laidOutHeight() const { return complete() ? height_ : y_; }
  // Lays out paragraphs in order until the part laid out reaches `y` (or the text ends).
  void layOutTo(double y);
  // Lays out what `canvas` would show of the layout drawn at `origin` (its clip's bottom).
  void layOutToClip(graphics::Canvas& canvas, graphics::Point origin);
  // Lays out at least one more paragraph (a table row as one), and more while less than `bytes` of
  // text were laid out in this call. Returns whether the layout is complete.
  bool layOutMore(size_t bytes);

  const std::vector<LinkRun>& linkRuns() const { return linkRuns_; }
  const std::vector<AttachmentPlacement>& attachments() const { return attachments_; }
  const std::vector<BlockPlacement>& blocks() const { return blocks_; }

  // Draws the text with its top-left corner at `origin`: block backgrounds, table lines and rules, the
  // text, then attachment images. Draws the part laid out (call layOutTo for the part to be drawn
  // first); paragraphs outside the canvas's clip are not drawn.
  void draw(graphics::Canvas& canvas, graphics::Point origin, const DrawOptions& options) const;
  void draw(graphics::Canvas& canvas, graphics::Point origin) const { draw(canvas, origin, DrawOptions()); }
  // The text of one link run drawn alone into an image of its frame's size (transparent elsewhere);
  // `highlighted` draws the link in the text's highlighted link colour. None for an empty frame.
  graphics::ImagePtr imageOfLinkRun(size_t index, bool highlighted) const;

 private:
  struct Laid;
  // Lays out the next paragraph, or the next table row with all its cells.
  void step();
  // The pango layout that draws a laid-out paragraph, made again when it was let go. REQUIRES: the pango
  // lock.
  PangoLayout* pangoLayoutOf(const Laid& laid) const;
  // Draws a paragraph's text with its layout's top-left corner at `at`, the lines that reach between
  // clipTop and clipBottom at least; with a colour, the runs of `link` (every link when -1) in it.
  // REQUIRES: the pango lock.
  void drawText(cairo_t* cr, const Laid& laid, graphics::Point at, double clipTop, double clipBottom, int link,
                const graphics::Color* color) const;
  void keep(size_t laidIndex) const;
  void placeRuns(const Laid& laid);
  void placeBlocks(size_t from);
  double estimatedHeight() const;

  std::shared_ptr<const AttributedString> text_;
  double width_;
  double height_ = 0;  // when complete
  double y_ = 0;       // the bottom of the paragraphs laid out
  size_t next_ = 0;    // the first paragraph not laid out
  size_t laidBytes_ = 0;
  size_t totalBytes_ = 0;
  std::vector<double> paragraphTop_, paragraphBottom_;
  size_t nextBlock_ = 0;             // the first text block not yet placed
  struct OpenBlock {
    size_t placed;        // index into blocks_
    double top, bottom;   // of its paragraphs laid out so far
  };
  std::vector<OpenBlock> openBlocks_;  // the blocks whose paragraphs are not all laid out
  mutable std::vector<Laid> laid_;
  mutable std::deque<size_t> kept_;  // indices into laid_ whose pango layouts are kept, oldest first
  mutable size_t keptBytes_ = 0;
  std::vector<LinkRun> linkRuns_;
  std::vector<AttachmentPlacement> attachments_;
  std::vector<BlockPlacement> blocks_;
  std::vector<graphics::Rect> tableCells_;
  std::vector<graphics::Rect> rules_;
};

// The size that `text` needs at `width` (the width given, the height of the layout).
graphics::Size sizeThatFits(const std::shared_ptr<const AttributedString>& text, double width);

namespace detail {
// Whether layouts made from now on break the lines of the paragraphs they can themselves (the default),
// or leave the wrapping of every paragraph to pango. For tests that compare the two.
void setOwnLineBreaking(bool enabled);
}  // namespace detail

}  // namespace html
