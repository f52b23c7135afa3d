// The renderer's attributed text laid out for a width with pango: one pango layout per paragraph, each
// attachment an inline shape of its display size, the height unlimited.
//
// Reports the size, the frame of every link run (one per line a link's text occupies), of every
// attachment and of every text block, and draws through cairo. Frames are in the layout's coordinates
// (origin at its top left). Thread-safe: every pango call holds the platform's one pango lock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/canvas.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/html/attributed_string.h"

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

  // REQUIRES: text is not null. A width that is not positive and finite lays out without wrapping.
  Layout(std::shared_ptr<const AttributedString> text, double width);
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  const AttributedString& text() const { return *text_; }
  const std::shared_ptr<const AttributedString>& sharedText() const { return text_; }
  double width() const { return width_; }
  // The width given and the height of everything laid out.
  graphics::Size size() const { return graphics::Size{width_, height_}; }

  const std::vector<LinkRun>& linkRuns() const { return linkRuns_; }
  const std::vector<AttachmentPlacement>& attachments() const { return attachments_; }
  const std::vector<BlockPlacement>& blocks() const { return blocks_; }

  // Draws the text with its top-left corner at `origin`: block backgrounds, table lines and rules, the
  // text, then attachment images.
  void draw(graphics::Canvas& canvas, graphics::Point origin, const DrawOptions& options) const;
  void draw(graphics::Canvas& canvas, graphics::Point origin) const { draw(canvas, origin, DrawOptions()); }
  // The text of one link run drawn alone into an image of its frame's size (transparent elsewhere);
  // `highlighted` draws the link in the text's highlighted link colour. None for an empty frame.
  graphics::ImagePtr imageOfLinkRun(size_t index, bool highlighted) const;

 private:
  struct Laid;
  void layOut();
  void placeRuns(const Laid& laid);

  std::shared_ptr<const AttributedString> text_;
  double width_;
  double height_ = 0;
  std::vector<Laid> laid_;
  std::vector<LinkRun> linkRuns_;
  std::vector<AttachmentPlacement> attachments_;
  std::vector<BlockPlacement> blocks_;
  std::vector<graphics::Rect> tableCells_;
  std::vector<graphics::Rect> rules_;
};

// The size that `text` needs at `width` (the width given, the height of the layout).
graphics::Size sizeThatFits(const std::shared_ptr<const AttributedString>& text, double width);

}  // namespace html
