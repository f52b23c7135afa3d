#include "library/note_text_heights.h"

#include <functional>

#include "notedisplay/note_display.h"
#include "platform/html/layout.h"

NoteTextHeights& NoteTextHeights::shared() {
  static NoteTextHeights heights;
  return heights;
}

size_t NoteTextHeights::KeyHash::operator()(const Key& key) const {
  // The text's hash already spreads well; the rest tells apart the few widths and option sets in use.
  size_t h = size_t(key.hash);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(key.length);
  mix(std::hash<double>{}(key.width));
  mix(std::hash<double>{}(key.maxImageWidth));
  mix(std::hash<double>{}(key.maxImageHeight));
  return h;
}

double NoteTextHeights::heightOf(const std::string& htmlText, double textWidth, const NoteRenderOptions& options) {
  using Callback = void (*)(html::Element&);
  const Callback* callback = options.willFlushBlock.target<Callback>();
  const bool comparable = !options.willFlushBlock || callback;
  Key key{noteHtmlHash(htmlText),
          htmlText.size(),
          textWidth,
          options.maxImageSize.width,
          options.maxImageSize.height,
          options.textSizeMultiplier,
          options.defaultFontFamily,
          options.linkColor,
          options.highlightedLinkColor,
          callback ? *callback : nullptr};
  if (comparable) {
    if (auto found = heights_.find(key); found != heights_.end()) return found->second;
  }
  ++measurements_;
  const double height = html::sizeThatFits(renderNoteHtml(htmlText, options), textWidth).height;
  if (comparable) {
    if (heights_.size() >= kCapacity) heights_.clear();
    heights_.emplace(std::move(key), height);
  }
  return height;
}
