// HTML (UTF-8 bytes) to the renderer's attributed text.
//
// What it understands: the elements div p br span b strong i em u s strike sub sup font a img h1-h6 ul ol
// li blockquote pre listing xmp plaintext textarea hr table tr td th iframe object center code tt kbd samp; the
// attributes style color size face href src width height align; the CSS properties color,
// background-color and the background shorthand (its colour, the initial transparent when it gives none;
// no image is loaded; an inline element's background lies behind its descendants' text, a block's
// behind its text block), font-size, font-weight, font-style, font-family, text-decoration (an element's
// lines propagate to its descendants, whose own value cannot remove them), text-align, margin and padding
// (the shorthands and each side: left and right as indents, top and bottom as space between blocks),
// line-height, width and height (images), the last valid declaration of a property winning; lengths in
// the absolute units px, pt, pc, in, cm, mm and q (by their CSS ratios to px; a bare number is px), em
// (of the element's own font size, also in the default spacing of its tag; of the parent's in font-size),
// rem and %; named, #rgb, #rrggbb and rgb() colours; every named and numeric character reference. Other
// elements show their content as plain inline text; head, title, script, style, template and the
// fallback content of object show nothing. A br ends its line: alone in a block it makes one empty line,
// as a block's last one it adds none.
//
// Safety: parsing never runs a script, never follows a link and never fetches anything: an image is
// known only from a data: URL in the HTML itself (decoded within the image limits); every other image
// is left for the attachment's view to load. A link whose URL has the scheme javascript, vbscript or
// data (read as a URL parser reads it) is plain text; an img whose source is a script URL or a data:
// URL of anything but a PNG, JPEG or GIF image is left out. Invalid UTF-8 and NUL bytes are replaced
// (U+FFFD), other control characters dropped. Time and memory are linear in the input (see dom.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/html/attributed_string.h"

namespace html {

namespace detail {
class Walker;
}

// One element handed to the block-flush callback: the block about to be emitted, and its children.
// Changes made through it (display, line heights) shape what is emitted. Valid during the call only.
class Element {
 public:
  const std::string& name() const;
  Display display() const;
  void setDisplay(Display display);
  // The point size of the element's font.
  double fontSize() const;
  // Whether the element is an attachment (img, iframe, object) and its display size (zero otherwise).
  bool hasAttachment() const;
  graphics::Size attachmentDisplaySize() const;
  // The style of the paragraph the element makes when displayed as a block.
  ParagraphStyle& paragraphStyle();
  // The child elements, in order (text is not an element).
  std::vector<Element> children() const;

 private:
  friend class detail::Walker;
  Element(detail::Walker* walker, int32_t node) : walker_(walker), node_(node) {}
  detail::Walker* walker_;
  int32_t node_;
};

struct Options {
  // Every absolute font size (and absolute line height) is multiplied by this.
  double textSizeMultiplier = 1;
  // The font size of text without one, before the multiplier.
  double defaultFontSize = 12;
  // Larger attachments are scaled down to fit, keeping their aspect ratio; a side of 0 is unlimited.
  graphics::Size maxImageSize;
  std::string defaultFontFamily = "Times New Roman";
  graphics::Color linkColor = graphics::Color::fromRGBA8(0, 0, 238);
  graphics::Color highlightedLinkColor = graphics::Color::fromRGBA8(255, 0, 0);
  // Called with each block element (the whole fragment first) before its content is emitted.
  std::function<void(Element& block)> willFlushBlock;
};

// The display size of an image whose size is given neither by attributes nor by its data.
inline constexpr graphics::Size kUnknownImageSize{100, 100};
// The display size of an iframe or object without width and height attributes (HTML's default).
inline constexpr graphics::Size kDefaultEmbedSize{300, 150};

// Work done, for tests that show that the time is linear in the input.
struct RenderStats {
  uint64_t operations = 0;
};

AttributedString render(std::string_view html, const Options& options, RenderStats* stats = nullptr);

// `size` scaled down (never up) to fit `limit`, keeping its aspect ratio; a side of `limit` that is 0
// does not limit.
graphics::Size scaledToFit(graphics::Size size, graphics::Size limit);

}  // namespace html
