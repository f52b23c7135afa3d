/*
 * Converts a NoteRenderOptions into the renderer's html::Options and parses note HTML with them.
 * The default block-flush callback reshapes each block as the renderer flushes it. renderNoteHtml
 * builds the renderer options again on every parse, so the colour names are parsed each time.
 */
#include "notedisplay/note_render_options.h"

#include "platform/html/css.h"

void promoteTallInlineImages(html::Element& block) {
  for (html::Element& child : block.children()) {
    if (child.display() != html::Display::Inline) continue;
    const double height = child.hasAttachment() ? child.attachmentDisplaySize().height : 0;
    // Example: an attachment 60 high at font size 20 is above 40, so it becomes a block whose
    // minimum and maximum line heights are both 60.
    if (height > 2 * child.fontSize()) {
      child.setDisplay(html::Display::Block);
      child.paragraphStyle().minimumLineHeight = height;
      child.paragraphStyle().maximumLineHeight = height;
    }
  }
}

NoteRenderOptions NoteRenderOptions::withMaxImageSize(graphics::Size size) {
  NoteRenderOptions options;
  options.maxImageSize = size;
  return options;
}

html::Options NoteRenderOptions::rendererOptions() const {
  html::Options options;
  options.textSizeMultiplier = textSizeMultiplier;
  options.maxImageSize = maxImageSize;
  options.defaultFontFamily = defaultFontFamily;
  // parseColor fails on an unknown name, and that falls back to black. The highlighted colour
  // falls back to whatever linkColor resolved to.
  options.linkColor = html::parseColor(linkColor).value_or(graphics::Color::black());
  options.highlightedLinkColor = html::parseColor(highlightedLinkColor).value_or(options.linkColor);
  options.willFlushBlock = willFlushBlock;
  return options;
}

std::shared_ptr<const html::AttributedString> renderNoteHtml(const std::string& htmlText,
                                                             const NoteRenderOptions& options) {
  return std::make_shared<const html::AttributedString>(html::render(htmlText, options.rendererOptions()));
}
