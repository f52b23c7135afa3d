// The renderer's attributed text: paragraphs of styled runs, attachments, links and text blocks.
//
// Made by html::render (renderer.h) and laid out by html::Layout (layout.h). A paragraph is one block of
// text (one pango layout); its text is UTF-8, and its runs cover it without gaps, each a byte range with
// one style. A paragraph with empty text is one empty line (a br alone in its block) and has one empty
// run, the style of that line. An attachment sits in its paragraph's text as U+FFFC (the object replacement character)
// in a run of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

namespace html {

inline constexpr std::string_view kAttachmentCharacter = "\xEF\xBF\xBC";  // U+FFFC

enum class BaselineShift { None, Subscript, Superscript };

struct RunStyle {
  std::string fontFamily;  // a family list as fontconfig matches it ("Times New Roman, Noto Serif CJK SC")
  double fontSize = 12;    // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  graphics::Color color = graphics::Color::black();
  // The colours the lines are drawn in: that of the element that declared the line (the innermost one
  // when several did), whatever colour the text under it has. Black where there is no line.
  graphics::Color underlineColor = graphics::Color::black();
  graphics::Color strikethroughColor = graphics::Color::black();
  std::optional<graphics::Color> background;
  BaselineShift baselineShift = BaselineShift::None;  // of the innermost sub or sup around the run
  double rise = 0;  // points the baseline is raised (negative: lowered), summed over every sub and sup around the run
  bool monospace = false;
  int link = -1;        // index into AttributedString::links, or -1
  int attachment = -1;  // index into AttributedString::attachments, or -1
  bool operator==(const RunStyle&) const = default;
};

struct Run {
  size_t start = 0;  // byte offsets into the paragraph's text
  size_t end = 0;
  RunStyle style;
};

// A vertical space that depends on the width W the text is laid out for: a percentage margin or padding
// is of its containing block's width, itself a fixed part and a fraction of W. It is the sum of its
// groups, each the largest of its terms (margins that collapse), a term being max(0, fixed + fraction * W).
struct WidthSpace {
  struct Term {
    double fixed = 0;
    double fraction = 0;
    bool operator==(const Term&) const = default;
  };
  std::vector<std::vector<Term>> groups;
  double at(double width) const;
  bool operator==(const WidthSpace&) const = default;
};

enum class TextAlignment { Left, Center, Right, Justify };
enum class Display { Inline, Block };

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::Left;
  double headIndent = 0;       // from the left edge, points
  double tailIndent = 0;       // from the right edge
  double hangingIndent = 0;    // the first line starts this much left of headIndent (list markers)
  // Parts of the indents that are fractions of the width the text is laid out for (percentage margins):
  // the indents are headIndent + headIndentFraction * width and tailIndent + tailIndentFraction * width.
  double headIndentFraction = 0;
  double tailIndentFraction = 0;
  double spacingBefore = 0;    // space above the paragraph
  // The part of the space above that depends on the laid-out width (AttributedString::widthSpaces), or -1.
  int widthSpacingBefore = -1;
  // Line height: a minimum and a maximum (0: none); when both are set and equal, every line is exactly
  // that high. Otherwise a multiple of the font's natural line height (0: natural).
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  double lineHeightMultiple = 0;
  Display display = Display::Block;
  bool preservesWhitespace = false;
  bool operator==(const ParagraphStyle&) const = default;
};

struct Paragraph {
  std::string text;
  std::vector<Run> runs;
  ParagraphStyle style;
  bool horizontalRule = false;  // an hr: no text, a line across
  // Table cells: paragraphs with the same row (>= 0) are laid out side by side, `column` of `columns`.
  int tableRow = -1;
  int column = 0;
  int columns = 0;
};

struct Link {
  std::string url;         // the href as written (decoded); never followed by the renderer
  std::string identifier;  // the same for every run of one link element
};

enum class AttachmentKind { Image, Iframe, Object };

struct Attachment {
  AttachmentKind kind = AttachmentKind::Image;
  std::string contentUrl;                // src (img, iframe) or data (object)
  graphics::Size displaySize;            // after scaling down to the largest image size
  graphics::Size originalSize;           // from the width and height attributes or the image
  std::vector<std::pair<std::string, std::string>> attributes;  // every kept attribute of the element
  graphics::ImagePtr image;              // an image the renderer already has (a data: URL), else none
  int link = -1;                         // the link the attachment is inside, or -1
  const std::string* attribute(std::string_view name) const {
    for (const auto& [key, value] : attributes) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

// A block element with a background colour. It spans the paragraphs [firstParagraph, endParagraph)
// (a block's paragraphs are always consecutive; blocks nest), between its own left and right edges (its
// paragraphs are indented by its padding on both sides), and reaches `paddingTop` above its first
// paragraph's text and `paddingBottom` below its last one's: the space inside its edges (its padding and
// the margins of what it holds), which is part of the space above its first paragraph and below its last.
struct TextBlock {
  graphics::Color backgroundColor;
  size_t firstParagraph = 0;
  size_t endParagraph = 0;
  double headIndent = 0;
  double tailIndent = 0;
  double headIndentFraction = 0;  // as in ParagraphStyle
  double tailIndentFraction = 0;
  double paddingTop = 0;
  double paddingBottom = 0;
  // The parts of those that depend on the laid-out width (AttributedString::widthSpaces), or -1.
  int widthPaddingTop = -1;
  int widthPaddingBottom = -1;
};

struct AttributedString {
  std::vector<Paragraph> paragraphs;
  std::vector<Attachment> attachments;
  std::vector<Link> links;
  std::vector<TextBlock> blocks;
  std::vector<WidthSpace> widthSpaces;  // the parts of spaces that depend on the laid-out width
  graphics::Color linkColor = graphics::Color::black();
  graphics::Color highlightedLinkColor = graphics::Color::black();

  // The paragraphs' texts joined by "\n" (attachments as U+FFFC).
  std::string plainText() const;
  // `fixed` and the width space `widthSpace` (-1: none) at the laid-out width `width`, at least 0.
  double space(double fixed, int widthSpace, double width) const;
  bool empty() const { return paragraphs.empty(); }
};

}  // namespace html
