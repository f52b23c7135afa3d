#include "platform/html/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/foundation/text.h"
#include "platform/html/css.h"
#include "platform/html/dom.h"
#include "platform/html/text_cleaning.h"

namespace html {

using detail::Node;

namespace detail {
namespace {

constexpr double kListIndent = 24;       // points per list level; the marker hangs in it
constexpr double kBlockPadding = 6;      // inside a block with a background colour
// The background of a text control (CSS's Field system colour).
constexpr graphics::Color kFieldColor = graphics::Color::white();
constexpr double kMinFontSize = 1;
constexpr double kMaxFontSize = 400;
constexpr size_t kMaxFamilies = 8;
// The fixed-pitch faces the application installs. The generic "monospace" alone does not do: fontconfig
// binds it weakly, so any family named after it in a list (the CJK fallback) wins over it.
constexpr const char* kFixedPitchFaces = "DejaVu Sans Mono, Liberation Mono";
// How far sub and sup move their text's baseline, as fractions of their own font size.
constexpr double kSuperscriptRise = 0.5;
constexpr double kSubscriptDrop = 0.3;
constexpr size_t kMaxColumns = 64;
constexpr size_t kMaxDataUrlBytes = 64u << 20;
// Longer paragraphs are split: a pango layout's coordinates end at about two million points, and the
// cost of laying out one paragraph should not depend on hostile input.
constexpr size_t kMaxParagraphBytes = 16 * 1024;
constexpr size_t kMaxParagraphAttachments = 512;
// A run of ASCII without a space longer than this ends its paragraph: pango breaks such a word into lines
// at a cost that grows with the square of its length.
constexpr size_t kMaxUnbrokenAscii = 1024;

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool isBlockTag(std::string_view name) {
  return isOneOf(name, {"body", "div", "p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "blockquote", "pre",
                        "table", "thead", "tbody", "tfoot", "tr", "td", "th", "center", "dl", "dt", "dd", "section",
                        "article", "header", "footer", "address", "figure", "caption", "listing", "xmp", "plaintext", "textarea"});
}

// Elements of preformatted text: white space kept, lines broken at line feeds.
bool isPreformatted(std::string_view name) { return isOneOf(name, {"pre", "listing", "xmp", "plaintext"}); }

// Elements whose text is set in a fixed-pitch face.
bool isMonospace(std::string_view name) {
  return isPreformatted(name) || isOneOf(name, {"code", "tt", "kbd", "samp", "textarea"});
}

bool isHidden(std::string_view name) {
  return isOneOf(name, {"head", "title", "script", "style", "template", "meta", "link", "noscript"});
}

bool isSerifFamily(std::string_view family) {
  const std::string lowered = css::lower(family);
  return lowered == "serif" || lowered.find("times") != std::string::npos || lowered.find("georgia") != std::string::npos ||
         (lowered.find("serif") != std::string::npos && lowered.find("sans") == std::string::npos) ||
         lowered.find("song") != std::string::npos || lowered.find("宋") != std::string::npos ||
         lowered.find("mincho") != std::string::npos || lowered.find("garamond") != std::string::npos;
}

// A family list from CSS or a face attribute: names unquoted and stripped of anything but letters,
// digits, spaces, "-" and "_" (and non-ASCII letters), at most kMaxFamilies of at most 64 bytes, then the
// CJK family that matches the first one's kind, so that Chinese text always finds a font of its kind.
// The generic monospace stands for the fixed-pitch faces.
std::string familyList(std::string_view written) {
  std::vector<std::string> families;
  while (!written.empty() && families.size() < kMaxFamilies) {
    const size_t comma = written.find(',');
    std::string_view one = css::trim(written.substr(0, comma));
    written = comma == std::string_view::npos ? std::string_view() : written.substr(comma + 1);
    std::string clean;
    for (char c : one) {
      const auto u = static_cast<unsigned char>(c);
      if (std::isalnum(u) || c == ' ' || c == '-' || c == '_' || u >= 0x80) clean.push_back(c);
    }
    clean = std::string(css::trim(clean));
    if (clean.empty() || clean.size() > 64) continue;
    const std::string lowered = css::lower(clean);
    if (lowered == "sans-serif" || lowered == "serif" || lowered == "monospace") clean = lowered;
    families.push_back(clean);
  }
  if (families.empty()) return {};
  std::string list;
  for (const std::string& family : families) list += (family == "monospace" ? kFixedPitchFaces : family) + std::string(", ");
  if (families.front() == "monospace") list += "Noto Sans Mono CJK SC, monospace";
  else list += isSerifFamily(families.front()) ? "Noto Serif CJK SC, serif" : "Noto Sans CJK SC, sans-serif";
  return list;
}

std::optional<double> parseNumber(std::string_view text) {
  const auto length = css::parseLength(text);
  if (!length || length->unit == css::Length::Unit::Em) return std::nullopt;
  return length->value;
}

// The image of a "data:image/..." URL; none for any other URL or undecodable data.
graphics::ImagePtr imageFromDataUrl(std::string_view url) {
  if (url.size() > kMaxDataUrlBytes || css::lower(url.substr(0, 11)) != "data:image/") return nullptr;
  const auto bytes = foundation::dataUrlBytes(url);
  if (!bytes) return nullptr;
  return graphics::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

// Whether an href may make a link: neither a script URL nor a data: URL (a document made by the note).
bool isLinkableUrl(std::string_view href) {
  const std::string scheme = urlScheme(preparedUrl(href));
  return scheme != "javascript" && scheme != "vbscript" && scheme != "data";
}

// Whether an image may keep `src` as its content URL: not a script URL, and of data: URLs only those of
// the raster types an image view shows (PNG, JPEG, GIF); an SVG document or a data: URL without an image
// type is no picture.
bool isImageUrl(std::string_view src) {
  const std::string url = preparedUrl(src);
  const std::string scheme = urlScheme(url);
  if (scheme == "javascript" || scheme == "vbscript") return false;
  if (scheme != "data") return true;
  // The media type: what stands before the first "," and before its parameters, trimmed.
  std::string_view type = std::string_view(url).substr(5);
  type = type.substr(0, type.find(','));
  type = type.substr(0, type.find(';'));
  const std::string lowered = css::lower(css::trim(type));
  return lowered == "image/png" || lowered == "image/jpeg" || lowered == "image/jpg" || lowered == "image/gif";
}

// An img whose source is no picture shows nothing at all.
bool isDroppedImage(const Node& element) {
  if (element.name != "img") return false;
  const std::string* src = element.attribute("src");
  return src != nullptr && !isImageUrl(*src);
}

}  // namespace

// The style an element computes from its parent's and its own tag and attributes.
struct Computed {
  RunStyle run;
  ParagraphStyle paragraph;  // the paragraph style of a paragraph this element makes as a block
  // Top and bottom margins and padding: a fixed part and (percentages) a fraction of the laid-out width.
  WidthSpace::Term marginTop;
  WidthSpace::Term marginBottom;
  // The element's own padding: top and bottom space it as margins do but keep them from collapsing
  // through; left and right are in the paragraph's indents (fixed parts and fractions of the width) and
  // inside a background.
  WidthSpace::Term paddingTop;
  WidthSpace::Term paddingBottom;
  double paddingHead = 0;
  double paddingTail = 0;
  double paddingHeadFraction = 0;
  double paddingTailFraction = 0;
  std::optional<graphics::Color> blockBackground;
  std::optional<graphics::Size> attachmentSize;  // display size, for img, iframe and object
  graphics::Size originalSize;                   // before scaling down (attachments)
  graphics::ImagePtr image;                      // the image of a data: URL (img)
};

class Walker {
 public:
  Walker(Tree tree, const Options& options) : tree_(std::move(tree)), options_(options), computed_(tree_.nodes.size()) {
    out_.linkColor = options.linkColor;
    out_.highlightedLinkColor = options.highlightedLinkColor;
  }

  AttributedString run(uint64_t* operations) {
    Computed root;
    root.run.fontFamily = familyList(options_.defaultFontFamily);
    if (root.run.fontFamily.empty()) root.run.fontFamily = "serif";
    root.run.fontSize = clampSize(options_.defaultFontSize * options_.textSizeMultiplier);
    root.paragraph.display = Display::Block;
    computed_[0] = std::make_unique<Computed>(std::move(root));
    walk();
    flush();
    if (operations) *operations = tree_.operations + visits_;
    return std::move(out_);
  }

  // --- Element support ---------------------------------------------------------------------------
  const Node& node(int32_t index) const { return tree_.nodes[size_t(index)]; }
  Computed& computedOf(int32_t index) {
    if (!computed_[size_t(index)]) computed_[size_t(index)] = std::make_unique<Computed>(compute(index));
    return *computed_[size_t(index)];
  }

 private:
  struct BlockContext {
    int32_t node;
    int textBlock = -1;  // index into out_.blocks while open
  };
  struct ListContext {
    bool ordered = false;
    int counter = 0;
    int depth = 0;
  };
  struct TableContext {
    int row = -1;
    int column = -1;
    int columns = 1;
  };

  static double clampSize(double size) {
    return std::isfinite(size) ? std::clamp(size, kMinFontSize, kMaxFontSize) : kMinFontSize;
  }

  // --- Computing styles ----------------------------------------------------------------------------

  Computed compute(int32_t index) {
    ++visits_;
    const Node& element = node(index);
    // computed_ never grows, so the parent's entry stays where it is while the child is computed.
    const Computed& parent = computedOf(element.parent);
    Computed c = parent;
    const std::string& name = element.name;
    c.run.attachment = -1;
    // A fixed line height is inherited as a length, but the line of an attachment made a block is as high
    // as the attachment (or as its own line-height).
    if (name == "img" || name == "iframe" || name == "object") c.paragraph.minimumLineHeight = c.paragraph.maximumLineHeight = 0;
    c.paragraph.hangingIndent = 0;
    c.paragraph.spacingBefore = 0;
    c.marginTop = c.marginBottom = c.paddingTop = c.paddingBottom = WidthSpace::Term{};
    c.paddingHead = c.paddingTail = c.paddingHeadFraction = c.paddingTailFraction = 0;
    c.blockBackground.reset();
    c.attachmentSize.reset();
    c.image.reset();
    c.paragraph.display = isBlockTag(name) ? Display::Block : Display::Inline;
    // An inline box's background lies behind all of its content, so the runs of an inline element carry
    // the background of the inline element around it (kept from the parent) unless it sets its own; a
    // block is outside that box and starts with none.
    if (c.paragraph.display == Display::Block) c.run.background.reset();
    const double base = clampSize(options_.defaultFontSize * options_.textSizeMultiplier);
    // The element's own decoration lines: its tag's, unless its style sets them. Lines are not inherited
    // but propagated: the parent's (its own and those propagated to it) run on under this element's text
    // whatever this element says, and its own add to them.
    Decoration own;
    // The tag's space above and below the element, in em of the element's own font size, which is known
    // only once the font attributes and declarations are read.
    double marginTopEm = 0;
    double marginBottomEm = 0;

    if (name == "b" || name == "strong" || name == "th") c.run.bold = true;
    else if (name == "i" || name == "em" || name == "cite" || name == "var" || name == "dfn") c.run.italic = true;
    else if (name == "u" || name == "ins") own.underline = true;
    else if (name == "s" || name == "strike" || name == "del") own.strikethrough = true;
    else if (name == "center") c.paragraph.alignment = TextAlignment::Center;
    else if (name == "sub" || name == "sup") {
      c.run.baselineShift = name == "sub" ? BaselineShift::Subscript : BaselineShift::Superscript;
      c.run.fontSize = clampSize(parent.run.fontSize * 0.7);
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      static constexpr std::array<double, 6> kScale = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
      c.run.fontSize = clampSize(base * kScale[size_t(name[1] - '1')]);
      c.run.bold = true;
      marginTopEm = marginBottomEm = 0.4;
    } else if (name == "p") {
      marginBottomEm = 0.5;
    } else if (name == "blockquote") {
      c.paragraph.headIndent += 20;
      c.paragraph.tailIndent += 20;
      marginTopEm = marginBottomEm = 0.5;
    } else if (isPreformatted(name)) {
      c.paragraph.preservesWhitespace = true;
      marginTopEm = marginBottomEm = 0.5;
    } else if (name == "textarea") {
      // A multiline text control showing its value: its white space kept (lines wrap), in a box of the
      // field colour.
      c.paragraph.preservesWhitespace = true;
      c.blockBackground = kFieldColor;
    } else if (name == "ul" || name == "ol") {
      c.paragraph.headIndent += kListIndent;
      if (parentListDepth(element.parent) == 0) marginTopEm = marginBottomEm = 0.3;
    } else if (name == "a" && element.attribute("href") != nullptr && isLinkableUrl(*element.attribute("href"))) {
      c.run.color = options_.linkColor;
      own.underline = true;
    }
    if (isMonospace(name)) {
      c.run.monospace = true;
      c.run.fontFamily = familyList("monospace");
    }

    presentationalAttributes(element, c, parent);
    const std::string* style = element.attribute("style");
    const auto declarations = style ? css::parseDeclarations(*style) : std::vector<std::pair<std::string, std::string>>();
    fontSizeDeclarations(declarations, c, parent, base);
    c.marginTop = {marginTopEm * c.run.fontSize, 0};
    c.marginBottom = {marginBottomEm * c.run.fontSize, 0};
    styleDeclarations(declarations, c, parent, base, own);
    c.run.underline = parent.run.underline || own.underline;
    c.run.strikethrough = parent.run.strikethrough || own.strikethrough;
    // A line is drawn in the colour of the element that declares it and keeps that colour under every
    // descendant; one the element declares itself is drawn in its own colour.
    if (own.underline) c.run.underlineColor = c.run.color;
    if (own.strikethrough) c.run.strikethroughColor = c.run.color;
    if (c.paragraph.display == Display::Block && c.blockBackground) {
      c.paragraph.headIndent += kBlockPadding;
      c.paragraph.tailIndent += kBlockPadding;
    }
    // The baseline moves with the element's own size, on top of the moves of every sub and sup around it.
    if (name == "sub") c.run.rise = parent.run.rise - kSubscriptDrop * c.run.fontSize;
    else if (name == "sup") c.run.rise = parent.run.rise + kSuperscriptRise * c.run.fontSize;
    if ((name == "img" && !isDroppedImage(element)) || name == "iframe" || name == "object") attachmentSize(element, c);
    return c;
  }

  void presentationalAttributes(const Node& element, Computed& c, const Computed& parent) {
    if (const std::string* color = element.attribute("color")) {
      if (auto parsed = parseColor(*color)) c.run.color = *parsed;
    }
    if (element.name == "font") {
      if (const std::string* face = element.attribute("face")) {
        std::string list = familyList(*face);
        if (!list.empty()) c.run.fontFamily = std::move(list);
      }
      if (const std::string* size = element.attribute("size")) c.run.fontSize = fontSizeAttribute(*size, parent.run.fontSize);
    }
    if (const std::string* align = element.attribute("align")) {
      if (c.paragraph.display == Display::Block) {
        if (auto alignment = alignmentOf(*align)) c.paragraph.alignment = *alignment;
      }
    }
  }

  // <font size>: white space, an optional sign, digits (anything after them is ignored); a signed value
  // is relative to 3; the result, clamped to 1..7, picks x-small to xxx-large, as pixels times the text
  // size multiplier. Without digits the size is inherited.
  double fontSizeAttribute(std::string_view written, double inherited) const {
    size_t i = 0;
    while (i < written.size() && (written[i] == ' ' || written[i] == '\t' || written[i] == '\n' || written[i] == '\r' ||
                                  written[i] == '\f'))
      ++i;
    const char sign = i < written.size() && (written[i] == '+' || written[i] == '-') ? written[i] : '\0';
    if (sign != '\0') ++i;
    const size_t digitsStart = i;
    int value = 0;
    for (; i < written.size() && written[i] >= '0' && written[i] <= '9'; ++i) value = std::min(value * 10 + (written[i] - '0'), 1000);
    if (i == digitsStart) return inherited;
    if (sign == '+') value = 3 + value;
    else if (sign == '-') value = 3 - value;
    return clampSize(kAbsoluteSizes[size_t(std::clamp(value, 1, 7))] * options_.textSizeMultiplier);
  }

  // CSS's absolute-size keywords xx-small to xxx-large in CSS pixels: medium is 16px, whatever the note's
  // default size (which is not one of them); <font size> 1..7 are x-small to xxx-large.
  static constexpr std::array<double, 8> kAbsoluteSizes = {9, 10, 13, 16, 18, 24, 32, 48};

  // larger (step 1) and smaller (step -1): the parent's size read as a position on the keyword table
  // (between two entries in proportion; beyond its ends by a factor of 1.2 per step), moved by one entry.
  // A parent at a keyword's size gets the next keyword's size.
  double steppedFontSize(double inherited, int step) const {
    constexpr double kRatio = 1.2;
    const double multiplier = options_.textSizeMultiplier;
    if (!(multiplier > 0) || !std::isfinite(multiplier)) return clampSize(step > 0 ? inherited * kRatio : inherited / kRatio);
    const double pixels = inherited / multiplier;
    const size_t last = kAbsoluteSizes.size() - 1;
    double position;
    if (pixels <= kAbsoluteSizes[0]) {
      position = std::log(pixels / kAbsoluteSizes[0]) / std::log(kRatio);
    } else if (pixels >= kAbsoluteSizes[last]) {
      position = double(last) + std::log(pixels / kAbsoluteSizes[last]) / std::log(kRatio);
    } else {
      size_t k = 0;
      while (kAbsoluteSizes[k + 1] <= pixels) ++k;
      position = double(k) + (pixels - kAbsoluteSizes[k]) / (kAbsoluteSizes[k + 1] - kAbsoluteSizes[k]);
    }
    position += step;
    double result;
    if (position <= 0) {
      result = kAbsoluteSizes[0] * std::pow(kRatio, position);
    } else if (position >= double(last)) {
      result = kAbsoluteSizes[last] * std::pow(kRatio, position - double(last));
    } else {
      const size_t k = size_t(position);
      result = kAbsoluteSizes[k] + (position - double(k)) * (kAbsoluteSizes[k + 1] - kAbsoluteSizes[k]);
    }
    return clampSize(result * multiplier);
  }

  static std::optional<TextAlignment> alignmentOf(std::string_view written) {
    const std::string value = css::lower(css::trim(written));
    if (value == "left" || value == "start") return TextAlignment::Left;
    if (value == "center" || value == "middle") return TextAlignment::Center;
    if (value == "right" || value == "end") return TextAlignment::Right;
    if (value == "justify") return TextAlignment::Justify;
    return std::nullopt;
  }

  // A margin in points: absolute units in CSS pixels (a bare number as pixels), em in the element's
  // font size, rem in the root's; none for a percentage (see horizontalMargin).
  static std::optional<double> marginLength(const css::Length& length, double em, double rootEm) {
    switch (length.unit) {
      case css::Length::Unit::Em: return length.value * em;
      case css::Length::Unit::RootEm: return length.value * rootEm;
      case css::Length::Unit::Percent: return std::nullopt;
      case css::Length::Unit::None: return length.value;
      default: return css::absolutePixels(length);
    }
  }

  // The four sides of margin or padding as last declared; a side never declared is none.
  struct BoxSides {
    std::optional<css::Length> top, right, bottom, left;
  };

  // One side of margin (a length, or auto, which a block's margins compute to 0 with) or padding (a
  // length not negative); none for anything else, which drops the declaration.
  static std::optional<css::Length> boxSide(std::string_view written, bool padding) {
    if (!padding && css::lower(css::trim(written)) == "auto") return css::Length{0, css::Length::Unit::Pixels};
    const auto length = css::parseLength(written);
    if (!length || (padding && length->value < 0)) return std::nullopt;
    return length;
  }

  // The margin or padding shorthand: one to four sides, for top, right, bottom and left; a missing right
  // is the top, a missing bottom the top, a missing left the right. None when any side is invalid.
  static std::optional<BoxSides> boxShorthand(std::string_view written, bool padding) {
    std::vector<css::Length> values;
    while (true) {
      written = css::trim(written);
      if (written.empty()) break;
      if (values.size() == 4) return std::nullopt;
      const size_t end = std::min(written.find_first_of(" \t\n\r\f"), written.size());
      const auto side = boxSide(written.substr(0, end), padding);
      if (!side) return std::nullopt;
      values.push_back(*side);
      written.remove_prefix(end);
    }
    if (values.empty()) return std::nullopt;
    const css::Length& right = values.size() > 1 ? values[1] : values[0];
    return BoxSides{values[0], right, values.size() > 2 ? values[2] : values[0], values.size() > 3 ? values[3] : right};
  }

  // A left (head) or right side of a block's margin or padding, added to its indent. A percentage is of
  // the containing block's width: the laid-out width less the parent's indents, each a fixed part and a
  // fraction of that width, so the side adds to both parts of the indent. Negative margins count as none.
  void horizontalSpace(const css::Length& length, bool head, bool padding, Computed& c, const Computed& parent,
                       double base) const {
    double fixed = 0, fraction = 0;
    if (length.unit == css::Length::Unit::Percent) {
      const double share = std::clamp(length.value / 100, 0.0, 1.0);
      const ParagraphStyle& outer = parent.paragraph;
      fixed = -share * (outer.headIndent + outer.tailIndent);
      fraction = share * (1 - outer.headIndentFraction - outer.tailIndentFraction);
    } else if (const auto margin = marginLength(length, c.run.fontSize, base)) {
      fixed = std::clamp(*margin, 0.0, 400.0);
    }
    (head ? c.paragraph.headIndent : c.paragraph.tailIndent) += fixed;
    (head ? c.paragraph.headIndentFraction : c.paragraph.tailIndentFraction) += fraction;
    if (padding) {
      (head ? c.paddingHead : c.paddingTail) += fixed;
      (head ? c.paddingHeadFraction : c.paddingTailFraction) += fraction;
    }
  }

  // A top or bottom side of a block's margin or padding as spacing, replacing the element's own. A
  // percentage is of the containing block's width, as for the left and right sides: a fixed part and a
  // fraction of the laid-out width. Negative margins count as none.
  static void verticalSpace(const std::optional<css::Length>& length, WidthSpace::Term& into, const Computed& c,
                            const Computed& parent, double base) {
    if (!length) return;
    if (length->unit == css::Length::Unit::Percent) {
      const double share = std::clamp(length->value / 100, 0.0, 1.0);
      const ParagraphStyle& outer = parent.paragraph;
      into = {-share * (outer.headIndent + outer.tailIndent), share * (1 - outer.headIndentFraction - outer.tailIndentFraction)};
    } else if (const auto space = marginLength(*length, c.run.fontSize, base)) {
      into = {std::clamp(*space, 0.0, 400.0), 0};
    }
  }

  // Margins and padding of a block, each side as last declared.
  void boxSpace(const BoxSides& margin, const BoxSides& padding, Computed& c, const Computed& parent, double base) const {
    if (c.paragraph.display != Display::Block) return;
    for (const auto& [sides, isPadding] : {std::pair{&margin, false}, std::pair{&padding, true}}) {
      if (sides->left) horizontalSpace(*sides->left, true, isPadding, c, parent, base);
      if (sides->right) horizontalSpace(*sides->right, false, isPadding, c, parent, base);
      verticalSpace(sides->top, isPadding ? c.paddingTop : c.marginTop, c, parent, base);
      verticalSpace(sides->bottom, isPadding ? c.paddingBottom : c.marginBottom, c, parent, base);
    }
  }

  struct Decoration {
    bool underline = false;
    bool strikethrough = false;
  };

  // The font size of a style's declarations. It is read before every other property: em in those is the
  // element's own font size, wherever its declaration stands.
  void fontSizeDeclarations(const std::vector<std::pair<std::string, std::string>>& declarations, Computed& c,
                            const Computed& parent, double base) const {
    for (const auto& [property, value] : declarations) {
      if (property != "font-size") continue;
      if (const auto size = fontSizeProperty(value, parent.run.fontSize, base)) c.run.fontSize = *size;
    }
  }

  // `over` painted over `under` (source-over, straight alpha).
  static graphics::Color paintedOver(const graphics::Color& over, const graphics::Color& under) {
    const double alpha = over.alpha + under.alpha * (1 - over.alpha);
    if (alpha <= 0) return graphics::Color::clear();
    auto channel = [&](double a, double b) { return (a * over.alpha + b * under.alpha * (1 - over.alpha)) / alpha; };
    return graphics::Color{channel(over.red, under.red), channel(over.green, under.green), channel(over.blue, under.blue), alpha};
  }

  // Sets the background colour of a block (as its text block) or of an inline element's text. An inline
  // element's background is painted over the background behind it, the parent's run background: through
  // a transparent one that shows unchanged, with a translucent one it blends. (A block's text block is
  // drawn under the blocks and runs inside it, which blend with it as they are drawn.)
  static void setBackground(Computed& c, const Computed& parent, const graphics::Color& color) {
    const std::optional<graphics::Color> own = color.alpha > 0 ? std::optional(color) : std::nullopt;
    if (c.paragraph.display == Display::Block) c.blockBackground = own;
    else if (own && parent.run.background && own->alpha < 1) c.run.background = paintedOver(*own, *parent.run.background);
    else c.run.background = own ? own : parent.run.background;
  }

  // A word of the background shorthand other than its colour: an image (url() or a generated one, none),
  // a position, size, repeat, attachment or box. None of them is drawn, and no image is loaded.
  static bool isBackgroundWord(std::string_view word) {
    const std::string lowered = css::lower(word);
    if (const size_t open = lowered.find('('); open != std::string::npos) {
      const std::string_view function = std::string_view(lowered).substr(0, open);
      return function == "url" || function.ends_with("gradient") || function.ends_with("image-set") ||
             function == "cross-fade" || function == "image" || function == "element";
    }
    if (isOneOf(lowered, {"none", "repeat", "repeat-x", "repeat-y", "no-repeat", "space", "round", "scroll", "fixed",
                          "local", "left", "right", "top", "bottom", "center", "border-box", "padding-box",
                          "content-box", "text", "auto", "cover", "contain"}))
      return true;
    return css::parseLength(word).has_value();
  }

  // The background-color the background shorthand sets: the colour it gives (in its last layer), else
  // the initial transparent; none for a value that is no background, which drops the declaration.
  static std::optional<graphics::Color> backgroundShorthandColor(std::string_view value) {
    std::optional<graphics::Color> color;
    size_t i = 0;
    while (i < value.size()) {
      const char first = value[i];
      if (first == ',' && color) return std::nullopt;  // a colour only in the last layer
      if (first == ' ' || first == '\t' || first == '\n' || first == '\r' || first == '\f' || first == ',' || first == '/') {
        ++i;
        continue;
      }
      // A word ends at white space, "," or "/" outside parentheses and quotes.
      size_t end = i;
      int depth = 0;
      while (end < value.size()) {
        const char ch = value[end];
        if (ch == '"' || ch == '\'') {
          const size_t close = value.find(ch, end + 1);
          if (close == std::string_view::npos) return std::nullopt;
          end = close + 1;
          continue;
        }
        if (ch == '(') ++depth;
        else if (ch == ')' && --depth < 0) return std::nullopt;
        else if (depth == 0 && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == ',' || ch == '/')) break;
        ++end;
      }
      if (depth != 0) return std::nullopt;
      const std::string_view word = value.substr(i, end - i);
      if (const auto parsed = parseColor(word)) {
        if (color) return std::nullopt;
        color = parsed;
      } else if (!isBackgroundWord(word)) {
        return std::nullopt;
      }
      i = end;
    }
    return color.value_or(graphics::Color::clear());
  }

  // Every declaration of a style but font-size (fontSizeDeclarations), over the tag's defaults in `c`
  // and `own`. Of several declarations of one property the last valid one wins: every declaration sets
  // its property outright (none adds to what an earlier one set), and an invalid one sets nothing.
  void styleDeclarations(const std::vector<std::pair<std::string, std::string>>& declarations, Computed& c,
                         const Computed& parent, double base, Decoration& own) const {
    BoxSides margin, padding;
    const std::string* decoration = nullptr;
    for (const auto& [property, value] : declarations) {
      if (property == "color") {
        if (auto color = parseColor(value)) c.run.color = *color;
      } else if (property == "background-color") {
        if (const auto color = parseColor(value)) setBackground(c, parent, *color);
      } else if (property == "background") {
        if (const auto color = backgroundShorthandColor(value)) setBackground(c, parent, *color);
      } else if (property == "font-weight") {
        const std::string weight = css::lower(value);
        if (weight == "bold" || weight == "bolder") c.run.bold = true;
        else if (weight == "normal" || weight == "lighter") c.run.bold = false;
        else if (auto number = parseNumber(weight)) c.run.bold = *number >= 600;
      } else if (property == "font-style") {
        const std::string styleName = css::lower(value);
        if (styleName == "normal" || styleName == "italic" || styleName.starts_with("oblique")) c.run.italic = styleName != "normal";
      } else if (property == "font-family") {
        std::string list = familyList(value);
        if (!list.empty()) c.run.fontFamily = std::move(list);
      } else if (property == "text-decoration" || property == "text-decoration-line") {
        decoration = &value;
      } else if (property == "text-align") {
        if (auto alignment = alignmentOf(value)) c.paragraph.alignment = *alignment;
      } else if (property == "margin" || property == "padding") {
        if (auto sides = boxShorthand(value, property == "padding")) (property == "margin" ? margin : padding) = *sides;
      } else if (property.starts_with("margin-") || property.starts_with("padding-")) {
        const bool isPadding = property[0] == 'p';
        BoxSides& sides = isPadding ? padding : margin;
        const std::string_view side = std::string_view(property).substr(isPadding ? 8 : 7);
        std::optional<css::Length>* into = side == "top" ? &sides.top : side == "right" ? &sides.right
                                           : side == "bottom" ? &sides.bottom : side == "left" ? &sides.left : nullptr;
        if (into == nullptr) continue;
        if (auto length = boxSide(value, isPadding)) *into = length;
      } else if (property == "line-height") {
        lineHeight(value, c, base);
      }
    }
    if (decoration != nullptr) {  // the element's own lines: those it names (none for "none")
      const std::string lines = css::lower(*decoration);
      own.underline = lines.find("underline") != std::string::npos;
      own.strikethrough = lines.find("line-through") != std::string::npos;
    }
    boxSpace(margin, padding, c, parent, base);
  }

  // The font size a font-size value gives; none for a value that is no size.
  std::optional<double> fontSizeProperty(const std::string& value, double inherited, double base) const {
    const std::string keyword = css::lower(value);
    static constexpr std::string_view kKeywords[] = {"xx-small", "x-small",  "small",    "medium",
                                                     "large",    "x-large",  "xx-large", "xxx-large"};
    for (size_t k = 0; k < std::size(kKeywords); ++k) {
      if (keyword == kKeywords[k]) return clampSize(kAbsoluteSizes[k] * options_.textSizeMultiplier);
    }
    if (keyword == "smaller") return steppedFontSize(inherited, -1);
    if (keyword == "larger") return steppedFontSize(inherited, 1);
    const auto length = css::parseLength(value);
    if (!length || length->value < 0) return std::nullopt;
    switch (length->unit) {
      case css::Length::Unit::Em: return clampSize(inherited * length->value);
      case css::Length::Unit::RootEm: return clampSize(base * length->value);
      case css::Length::Unit::Percent: return clampSize(inherited * length->value / 100);
      case css::Length::Unit::None: return clampSize(length->value * options_.textSizeMultiplier);
      default: return clampSize(css::absolutePixels(*length).value_or(0) * options_.textSizeMultiplier);
    }
  }

  // A bare number is a multiple of the font's line height; a length (em and % of the element's own font
  // size, rem of the root's, absolute units times the text size multiplier) is a fixed height. Either is
  // what nested blocks inherit: a fixed height stays fixed, whatever their own font size. `base` is the
  // root's font size.
  void lineHeight(const std::string& value, Computed& c, double base) const {
    if (css::lower(value) == "normal") {
      c.paragraph.lineHeightMultiple = 0;
      c.paragraph.minimumLineHeight = c.paragraph.maximumLineHeight = 0;
      return;
    }
    const auto length = css::parseLength(value);
    if (!length || length->value <= 0) return;
    if (length->unit == css::Length::Unit::None) {
      c.paragraph.lineHeightMultiple = std::min(length->value, 10.0);
      c.paragraph.minimumLineHeight = c.paragraph.maximumLineHeight = 0;
      return;
    }
    double height = 0;
    switch (length->unit) {
      case css::Length::Unit::Em: height = length->value * c.run.fontSize; break;
      case css::Length::Unit::Percent: height = length->value / 100 * c.run.fontSize; break;
      case css::Length::Unit::RootEm: height = length->value * base; break;
      default: height = css::absolutePixels(*length).value_or(0) * options_.textSizeMultiplier;
    }
    c.paragraph.lineHeightMultiple = 0;
    c.paragraph.minimumLineHeight = c.paragraph.maximumLineHeight = std::min(height, 2000.0);
  }

  // Sets the attachment sizes (and the image of a data: URL) of `c`.
  void attachmentSize(const Node& element, Computed& c) {
    std::optional<double> width, height;
    auto read = [&](const char* name, std::optional<double>& into) {
      if (const std::string* value = element.attribute(name)) {
        const auto length = css::parseLength(*value);
        if (length && (length->unit == css::Length::Unit::None || length->unit == css::Length::Unit::Pixels) &&
            length->value >= 0)
          into = std::min(length->value, 1e6);
      }
    };
    read("width", width);
    read("height", height);
    if (const std::string* style = element.attribute("style")) {
      for (const auto& [property, value] : css::parseDeclarations(*style)) {
        if (property != "width" && property != "height") continue;
        const auto length = css::parseLength(value);
        const auto pixels = length ? css::absolutePixels(*length) : std::nullopt;
        if (pixels && *pixels >= 0) (property == "width" ? width : height) = std::min(*pixels, 1e6);
      }
    }
    graphics::Size natural;
    if (element.name == "img") {
      const std::string* src = element.attribute("src");
      graphics::ImagePtr image = src ? imageFromDataUrl(preparedUrl(*src)) : nullptr;
      natural = image ? image->size() : kUnknownImageSize;
      c.image = std::move(image);
    } else {
      natural = kDefaultEmbedSize;
    }
    graphics::Size size = natural;
    if (width && height) size = {*width, *height};
    else if (width) size = {*width, natural.width > 0 ? *width * natural.height / natural.width : *width};
    else if (height) size = {natural.height > 0 ? *height * natural.width / natural.height : *height, *height};
    c.originalSize = size;
    c.attachmentSize = scaledToFit(size, options_.maxImageSize);
  }

  int parentListDepth(int32_t) const { return int(lists_.size()); }

  // --- Walking --------------------------------------------------------------------------------------

  // Depth first without recursion: a node is entered, its children walked, then it is left.
  void walk() {
    enterBlock(0);
    std::vector<std::pair<int32_t, bool>> stack;  // (node, children done)
    pushChildren(stack, 0);
    while (!stack.empty()) {
      auto [index, done] = stack.back();
      stack.pop_back();
      ++visits_;
      if (done) {
        leave(index);
        forget(index);
        continue;
      }
      const Node& n = node(index);
      if (n.isText()) {
        textIn(n.parent, n.text);
        continue;
      }
      if (!enter(index)) {
        forget(index);
        continue;
      }
      stack.emplace_back(index, true);
      pushChildren(stack, index);
    }
    leaveBlock(0);
  }

  // A node's style is needed only while it is open (its children compute theirs from it): kept for
  // the open path alone, the memory stays that of the deepest path, not of the whole tree.
  void forget(int32_t index) { computed_[size_t(index)].reset(); }

  // Pushes the children so that the first is on top. (Finding the previous sibling would need links
  // we do not keep; children are few per push in total, each pushed once.)
  void pushChildren(std::vector<std::pair<int32_t, bool>>& stack, int32_t index) {
    const size_t mark = stack.size();
    for (int32_t child = node(index).firstChild; child != Node::kNone; child = node(child).next) {
      stack.emplace_back(child, false);
    }
    std::reverse(stack.begin() + ptrdiff_t(mark), stack.end());
  }

  // Returns whether the children are to be walked.
  bool enter(int32_t index) {
    const Node& n = node(index);
    const std::string& name = n.name;
    if (isHidden(name) || isDroppedImage(n)) return false;
    Computed& c = computedOf(index);
    if (name == "a") {
      if (const std::string* href = n.attribute("href"); href != nullptr && isLinkableUrl(*href)) {
        c.run.link = int(out_.links.size());
        out_.links.push_back(Link{*href, "link-" + std::to_string(out_.links.size() + 1)});
      }
    }
    if (name == "br") {
      pendingSpace_ = false;
      appendText("\n", c.run);
      return false;
    }
    if (name == "hr") {
      flush();
      Paragraph rule;
      rule.horizontalRule = true;
      rule.style = currentParagraphStyle();
      takeSpacing(rule.style, 0.5 * c.run.fontSize);
      pendingSpacing_ = 0.5 * c.run.fontSize;
      out_.paragraphs.push_back(std::move(rule));
      return false;
    }
    if (c.attachmentSize) {
      attachment(index, c);
      return false;
    }
    if (c.paragraph.display == Display::Block) {
      enterBlock(index);
      return name != "object";
    }
    return true;
  }

  void leave(int32_t index) {
    if (computedOf(index).paragraph.display == Display::Block) leaveBlock(index);
  }

  void enterBlock(int32_t index) {
    flush();
    Computed& c = computedOf(index);
    const std::string& name = node(index).name;
    collapseMargin(c.marginTop);
    BlockContext block{index};
    if (!c.blockBackground) {
      keepSpacing(c.paddingTop);
    } else {
      block.textBlock = int(out_.blocks.size());
      TextBlock made;
      made.backgroundColor = *c.blockBackground;
      made.firstParagraph = out_.paragraphs.size();
      // The background covers the block's padding.
      made.headIndent = c.paragraph.headIndent - kBlockPadding - c.paddingHead;
      made.tailIndent = c.paragraph.tailIndent - kBlockPadding - c.paddingTail;
      made.headIndentFraction = c.paragraph.headIndentFraction - c.paddingHeadFraction;
      made.tailIndentFraction = c.paragraph.tailIndentFraction - c.paddingTailFraction;
      out_.blocks.push_back(made);
      // The block's top edge lies below the margins met so far (they collapse no further) and above its
      // padding (and the margins of what it holds), which its background covers.
      keepSpacing({}, true);
      openingBlocks_.push_back(OpeningBlock{size_t(block.textBlock), keptSpacing_, keptGroups_.size()});
      keepSpacing(c.paddingTop);
      keepSpacing({kBlockPadding, 0});
    }
    blocks_.push_back(block);
    if (name == "ul" || name == "ol") {
      ListContext list{name == "ol", 0, int(lists_.size())};
      if (const std::string* start = node(index).attribute("start")) list.counter = std::atoi(start->substr(0, 9).c_str()) - 1;
      lists_.push_back(list);
    } else if (name == "li") {
      startListItem(c);
    } else if (name == "table") {
      tables_.push_back(TableContext{-1, -1, countColumns(index)});
    } else if (name == "tr" && !tables_.empty()) {
      tables_.back().row = nextRow_++;
      tables_.back().column = -1;
    } else if ((name == "td" || name == "th") && !tables_.empty()) {
      TableContext& table = tables_.back();
      if (table.row < 0) table.row = nextRow_++;
      table.column = std::min(table.column + 1, table.columns - 1);
    }
    if (options_.willFlushBlock) willFlush(index);
  }

  void leaveBlock(int32_t index) {
    flush();
    const std::string& name = node(index).name;
    const Computed& c = computedOf(index);
    const bool hasTextBlock = !blocks_.empty() && blocks_.back().textBlock >= 0;
    if (hasTextBlock) {
      // Up to the block's bottom edge: the trailing margins of what it holds, then its padding.
      keepSpacing({}, true);
      keepSpacing(c.paddingBottom);
      keepSpacing({kBlockPadding, 0});
    } else {
      keepSpacing(c.paddingBottom);
    }
    if (name == "ul" || name == "ol") {
      if (!lists_.empty()) lists_.pop_back();
    } else if (name == "table") {
      if (!tables_.empty()) tables_.pop_back();
    } else if ((name == "tr") && !tables_.empty()) {
      tables_.back().row = -1;
    }
    if (!blocks_.empty()) {
      const BlockContext block = blocks_.back();
      blocks_.pop_back();
      if (block.textBlock >= 0) {
        TextBlock& made = out_.blocks[size_t(block.textBlock)];
        made.endParagraph = out_.paragraphs.size();
        // All that was kept since its last paragraph lies inside it.
        made.paddingBottom = keptSpacing_;
        made.widthPaddingBottom = widthSpace(0);
        // An empty block draws nothing; blocks nested in it were empty too and are gone already.
        if (made.endParagraph == made.firstParagraph && size_t(block.textBlock) + 1 == out_.blocks.size()) {
          out_.blocks.pop_back();
          std::erase_if(openingBlocks_, [&](const OpeningBlock& opening) { return opening.block == size_t(block.textBlock); });
        }
      }
    }
    collapseMargin(c.marginBottom);
  }

  void willFlush(int32_t index) {
    // Compute the children first: the callback reads and changes their computed styles.
    Element block(this, index);
    options_.willFlushBlock(block);
  }

  int countColumns(int32_t table) const {
    size_t most = 1;
    auto countRow = [&](int32_t row) {
      size_t cells = 0;
      for (int32_t cell = node(row).firstChild; cell != Node::kNone; cell = node(cell).next) {
        if (node(cell).name == "td" || node(cell).name == "th") ++cells;
      }
      most = std::max(most, cells);
    };
    for (int32_t child = node(table).firstChild; child != Node::kNone; child = node(child).next) {
      const std::string& name = node(child).name;
      if (name == "tr") countRow(child);
      else if (name == "thead" || name == "tbody" || name == "tfoot") {
        for (int32_t row = node(child).firstChild; row != Node::kNone; row = node(row).next) {
          if (node(row).name == "tr") countRow(row);
        }
      }
    }
    return int(std::min(most, kMaxColumns));
  }

  void startListItem(const Computed& c) {
    std::string marker = "\xE2\x80\xA2";  // •
    if (!lists_.empty()) {
      ListContext& list = lists_.back();
      ++list.counter;
      if (list.ordered) marker = std::to_string(list.counter) + ".";
      else if (list.depth % 3 == 1) marker = "\xE2\x97\xA6";  // ◦
      else if (list.depth % 3 == 2) marker = "\xE2\x96\xAA";  // ▪
    }
    RunStyle style = c.run;
    style.link = -1;
    appendText(marker + "\t", style);
    current_.style.hangingIndent = kListIndent;
    atLineStart_ = true;
  }

  void attachment(int32_t index, const Computed& c) {
    const Node& n = node(index);
    Attachment made;
    made.kind = n.name == "img" ? AttachmentKind::Image : n.name == "iframe" ? AttachmentKind::Iframe : AttachmentKind::Object;
    const std::string* url = n.attribute(made.kind == AttachmentKind::Object ? "data" : "src");
    if (url) made.contentUrl = *url;
    made.displaySize = *c.attachmentSize;
    made.originalSize = c.originalSize;
    made.attributes = n.attributes;
    made.image = c.image;
    made.link = c.run.link;
    RunStyle style = c.run;
    style.attachment = int(out_.attachments.size());
    out_.attachments.push_back(std::move(made));
    if (c.paragraph.display == Display::Block) {
      flush();
      ParagraphStyle paragraph = currentParagraphStyle();
      paragraph.minimumLineHeight = c.paragraph.minimumLineHeight;
      paragraph.maximumLineHeight = c.paragraph.maximumLineHeight;
      paragraph.lineHeightMultiple = 0;
      appendText(kAttachmentCharacter, style);
      current_.style = paragraph;
      flush();
      return;
    }
    appendText(kAttachmentCharacter, style);
  }

  // --- Emitting text --------------------------------------------------------------------------------

  const Computed& innermostBlock() { return computedOf(blocks_.empty() ? 0 : blocks_.back().node); }

  ParagraphStyle currentParagraphStyle() {
    ParagraphStyle style = innermostBlock().paragraph;
    style.spacingBefore = 0;
    style.hangingIndent = 0;
    return style;
  }

  // Sets the space above the paragraph `style` begins: what padding kept, then the margins met since (and
  // `atLeast`), collapsed to the largest. The text blocks that start with the paragraph reach up to their
  // top edges in it.
  void takeSpacing(ParagraphStyle& style, double atLeast) {
    collapseMargin({atLeast, 0});
    keepSpacing({}, true);
    style.spacingBefore = keptSpacing_;
    style.widthSpacingBefore = widthSpace(0);
    for (const OpeningBlock& opening : openingBlocks_) {
      TextBlock& block = out_.blocks[opening.block];
      block.paddingTop = keptSpacing_ - opening.keptAbove;
      block.widthPaddingTop = widthSpace(opening.groupsAbove);
    }
    openingBlocks_.clear();
    keptSpacing_ = pendingSpacing_ = 0;
    keptGroups_.clear();
  }

  // A margin met: it collapses with those met since the last padding or block edge, the largest counting.
  void collapseMargin(const WidthSpace::Term& margin) {
    if (margin.fraction == 0) pendingSpacing_ = std::max(pendingSpacing_, margin.fixed);
    else pendingTerms_.push_back(margin);
  }

  // A padding between margins: the margins before it no longer collapse with those after it. A block's
  // edge (`edge`) separates them too, without padding.
  void keepSpacing(const WidthSpace::Term& padding, bool edge = false) {
    if (padding.fixed <= 0 && padding.fraction <= 0 && !edge) return;
    if (pendingTerms_.empty()) {
      keptSpacing_ += pendingSpacing_;
    } else {
      pendingTerms_.push_back({pendingSpacing_, 0});
      keptGroups_.push_back(std::move(pendingTerms_));
      pendingTerms_.clear();
    }
    pendingSpacing_ = 0;
    if (padding.fraction == 0) keptSpacing_ += std::max(0.0, padding.fixed);
    else keptGroups_.push_back({padding});
  }

  // The kept spaces that depend on the width, from the group `from` on, as a width space of the text;
  // -1 when there are none.
  int widthSpace(size_t from) {
    if (from >= keptGroups_.size()) return -1;
    out_.widthSpaces.push_back(WidthSpace{{keptGroups_.begin() + ptrdiff_t(from), keptGroups_.end()}});
    return int(out_.widthSpaces.size() - 1);
  }

  // Appends after the pending collapsed space, if any. A paragraph that grows too long (in bytes or
  // attachments) is ended and the text goes on in a new one.
  void appendText(std::string_view content, const RunStyle& style) {
    while (!content.empty()) {
      if (current_.text.empty() && current_.runs.empty()) current_.style = currentParagraphStyle();
      if (pendingSpace_) appendRaw(" ", pendingSpaceStyle_);
      pendingSpace_ = false;
      const size_t room = kMaxParagraphBytes > current_.text.size() ? kMaxParagraphBytes - current_.text.size() : 0;
      if (room < 4) {  // no room for a whole character
        split();
        continue;
      }
      size_t take = std::min(content.size(), room);
      while (take < content.size() && take > 1 && (static_cast<unsigned char>(content[take]) & 0xC0) == 0x80) --take;
      appendRaw(content.substr(0, take), style);
      atLineStart_ = content[take - 1] == '\n';
      content.remove_prefix(take);
      if (style.attachment >= 0) ++attachmentsInParagraph_;
      if (current_.text.size() >= kMaxParagraphBytes || attachmentsInParagraph_ >= kMaxParagraphAttachments) split();
    }
  }

  // A word of text: ASCII stretches longer than kMaxUnbrokenAscii end their paragraph.
  void appendWord(std::string_view word, const RunStyle& style) {
    size_t ascii = unbrokenAscii_;
    size_t start = 0;
    for (size_t i = 0; i < word.size(); ++i) {
      ascii = static_cast<unsigned char>(word[i]) < 0x80 ? ascii + 1 : 0;
      if (ascii >= kMaxUnbrokenAscii) {
        appendText(word.substr(start, i + 1 - start), style);
        split();
        start = i + 1;
        ascii = 0;
      }
    }
    appendText(word.substr(start), style);
    unbrokenAscii_ = ascii;
  }

  // Ends an overlong paragraph where it stands; the next text starts a new one.
  void split() {
    const bool lineStart = atLineStart_;
    flush();
    atLineStart_ = lineStart;
  }

  void appendRaw(std::string_view content, const RunStyle& style) {
    const size_t start = current_.text.size();
    current_.text.append(content);
    if (!current_.runs.empty() && current_.runs.back().end == start && current_.runs.back().style == style &&
        style.attachment < 0) {
      current_.runs.back().end = current_.text.size();
    } else {
      current_.runs.push_back(Run{start, current_.text.size(), style});
    }
  }

  // Removes the paragraph's last byte (a space or a line break). A run left empty goes, but for the
  // paragraph's only run, which stays as the style of its empty line.
  void dropLastByte() {
    current_.text.pop_back();
    Run& last = current_.runs.back();
    last.end = current_.text.size();
    if (last.end <= last.start && current_.runs.size() > 1) current_.runs.pop_back();
  }

  void flush() {
    pendingSpace_ = false;
    atLineStart_ = true;
    attachmentsInParagraph_ = 0;
    unbrokenAscii_ = 0;
    if (current_.text.empty()) {
      current_ = Paragraph{};
      return;
    }
    // Trailing spaces go. A last line break (of a br) ends the paragraph's last line rather than
    // starting another, so it goes too; a paragraph that held nothing but it is still one empty line,
    // in the style of its one remaining (empty) run.
    // Preserved white space keeps its spaces, but its last line break too ends the last line.
    if (!current_.style.preservesWhitespace) {
      while (!current_.text.empty() && current_.text.back() == ' ') dropLastByte();
      if (!current_.text.empty() && current_.text.back() == '\n') dropLastByte();
      while (!current_.text.empty() && current_.text.back() == ' ') dropLastByte();
    } else if (!current_.text.empty() && current_.text.back() == '\n') {
      dropLastByte();
    }
    if (current_.runs.empty()) {
      current_ = Paragraph{};
      return;
    }
    takeSpacing(current_.style, 0);
    if (!tables_.empty() && tables_.back().row >= 0) {
      current_.tableRow = tables_.back().row;
      current_.column = std::max(0, tables_.back().column);
      current_.columns = tables_.back().columns;
    }
    out_.paragraphs.push_back(std::move(current_));
    current_ = Paragraph{};
  }

 public:
  // Called for text nodes with the style of their parent element.
  void textIn(int32_t parent, const std::string& content) {
    const Computed& c = computedOf(parent);
    RunStyle style = c.run;
    if (innermostBlock().paragraph.preservesWhitespace) {
      // (The parser has dropped the line feed right after a pre or listing start tag; every other one stays.)
      std::string normalized;
      for (char ch : content) normalized.push_back(ch == '\r' || ch == '\f' ? '\n' : ch);
      appendText(normalized, style);
      return;
    }
    size_t i = 0;
    while (i < content.size()) {
      const size_t wordEnd = content.find_first_of(" \t\n\r\f", i);
      if (wordEnd != i) {
        const size_t end = wordEnd == std::string::npos ? content.size() : wordEnd;
        appendWord(std::string_view(content).substr(i, end - i), style);
        i = end;
        continue;
      }
      unbrokenAscii_ = 0;
      const size_t next = content.find_first_not_of(" \t\n\r\f", i);
      i = next == std::string::npos ? content.size() : next;
      if (!current_.text.empty() && !atLineStart_ && current_.text.back() != '\t') {
        pendingSpace_ = true;
        pendingSpaceStyle_ = style;
      }
    }
  }

 private:
  Tree tree_;
  const Options& options_;
  std::vector<std::unique_ptr<Computed>> computed_;  // by node: the open elements' styles
  AttributedString out_;
  Paragraph current_;
  std::vector<BlockContext> blocks_;
  std::vector<ListContext> lists_;
  std::vector<TableContext> tables_;
  int nextRow_ = 0;
  double pendingSpacing_ = 0;  // margins, collapsing: the largest counts
  double keptSpacing_ = 0;     // margins and padding that padding keeps apart, added up
  // The parts of those that depend on the laid-out width (percentages): the margins collapsing with
  // pendingSpacing_, and groups kept apart as keptSpacing_ is.
  std::vector<WidthSpace::Term> pendingTerms_;
  std::vector<std::vector<WidthSpace::Term>> keptGroups_;
  // Text blocks whose first paragraph is still to come, with the space kept above their top edges.
  struct OpeningBlock {
    size_t block;
    double keptAbove;
    size_t groupsAbove;
  };
  std::vector<OpeningBlock> openingBlocks_;
  bool pendingSpace_ = false;
  bool atLineStart_ = true;
  RunStyle pendingSpaceStyle_;
  size_t attachmentsInParagraph_ = 0;
  size_t unbrokenAscii_ = 0;
  uint64_t visits_ = 0;
};

}  // namespace detail

const std::string& Element::name() const { return walker_->node(node_).name; }
Display Element::display() const { return walker_->computedOf(node_).paragraph.display; }
void Element::setDisplay(Display display) { walker_->computedOf(node_).paragraph.display = display; }
double Element::fontSize() const { return walker_->computedOf(node_).run.fontSize; }
bool Element::hasAttachment() const { return walker_->computedOf(node_).attachmentSize.has_value(); }
graphics::Size Element::attachmentDisplaySize() const {
  return walker_->computedOf(node_).attachmentSize.value_or(graphics::Size{});
}
ParagraphStyle& Element::paragraphStyle() { return walker_->computedOf(node_).paragraph; }

std::vector<Element> Element::children() const {
  std::vector<Element> found;
  for (int32_t child = walker_->node(node_).firstChild; child != Node::kNone; child = walker_->node(child).next) {
    if (!walker_->node(child).isText()) found.push_back(Element(walker_, child));
  }
  return found;
}

graphics::Size scaledToFit(graphics::Size size, graphics::Size limit) {
  double scale = 1;
  if (limit.width > 0 && size.width > limit.width) scale = std::min(scale, limit.width / size.width);
  if (limit.height > 0 && size.height > limit.height) scale = std::min(scale, limit.height / size.height);
  return scale < 1 ? graphics::Size{size.width * scale, size.height * scale} : size;
}

AttributedString render(std::string_view html, const Options& options, RenderStats* stats) {
  const std::string clean = detail::cleanUtf8(html);
  detail::Walker walker(detail::parseTree(clean), options);
  uint64_t operations = 0;
  AttributedString result = walker.run(&operations);
  if (stats) stats->operations = operations + html.size();
  return result;
}

double WidthSpace::at(double width) const {
  double sum = 0;
  for (const auto& group : groups) {
    double largest = 0;
    for (const Term& term : group) largest = std::max(largest, term.fixed + term.fraction * width);
    sum += largest;
  }
  return sum;
}

double AttributedString::space(double fixed, int widthSpace, double width) const {
  const double part = widthSpace >= 0 && size_t(widthSpace) < widthSpaces.size() ? widthSpaces[size_t(widthSpace)].at(width) : 0;
  return std::max(0.0, fixed + part);
}

std::string AttributedString::plainText() const {
  std::string all;
  for (const Paragraph& paragraph : paragraphs) {
    if (!all.empty()) all.push_back('\n');
    all += paragraph.text;
  }
  return all;
}

}  // namespace html
