/*
 * Measures the heights of rendered note HTML and keeps them in a single map keyed by the text's
 * hash and by one hash of the width and every layout-relevant option. heightOf computes that shape
 * hash first. When the options cannot be hashed, it measures and returns without storing anything.
 * Otherwise it looks up the key, and on a miss it lays the HTML out in a fresh text view and
 * stores the result. measurements_ counts every real layout, stored or not.
 */
#include "library/note_height_cache.h"

#include <bit>
#include <optional>
#include <string_view>

#include "library/note_display.h"
#include "platform/html/text_view.h"

namespace {

// Folds the eight bytes of `value` into the FNV-1a state, low byte first, so numbers enter the
// hash the same way text bytes do.
uint64_t mix(uint64_t hash, uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    hash ^= (value >> (8 * i)) & 0xff;
    hash *= 1099511628211ull;
  }
  return hash;
}

uint64_t mix(uint64_t hash, std::string_view text) {
  // The length goes in before the bytes, so "ab" followed by "c" and "a" followed by "bc" give
  // different hashes.
  hash = mix(hash, text.size());
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Everything of the options and the width that can change a height; none when the options cannot be
// told apart from others (a block-flush callback that is not a plain function).
std::optional<uint64_t> shapeHash(double width, const NoteRenderOptions& options) {
  using Callback = void (*)(html::Element&);
  uint64_t callback = 0;
  if (options.willFlushBlock) {
    const Callback* function = options.willFlushBlock.target<Callback>();
    if (!function) return std::nullopt;
    // A plain function is identified by its address, so two option sets using the same function
    // share cached heights.
    callback = reinterpret_cast<uintptr_t>(*function);
  }
  uint64_t hash = 14695981039346656037ull;
  // Bit patterns are hashed rather than values, so 0.0 and -0.0 count as different widths.
  hash = mix(hash, std::bit_cast<uint64_t>(width));
  hash = mix(hash, std::bit_cast<uint64_t>(double(options.textSizeMultiplier)));
  hash = mix(hash, std::bit_cast<uint64_t>(options.maxImageSize.width));
  hash = mix(hash, std::bit_cast<uint64_t>(options.maxImageSize.height));
  hash = mix(hash, std::string_view(options.defaultFontFamily));
  hash = mix(hash, std::string_view(options.linkColor));
  hash = mix(hash, std::string_view(options.highlightedLinkColor));
  return mix(hash, callback);
}

}  // namespace

double measureNoteHtmlHeight(const std::string& htmlText, double width, const NoteRenderOptions& options) {
  auto view = html::AttributedTextView::create(graphics::Rect(0, 0, width, 0));
  view->setAttributedString(renderNoteHtml(htmlText, options));
  return view->sizeThatFits(graphics::Size{width, 0}).height;
}

NoteHeightCache& NoteHeightCache::shared() {
  static NoteHeightCache cache;
  return cache;
}

double NoteHeightCache::heightOf(const std::string& htmlText, double width, const NoteRenderOptions& options) {
  const std::optional<uint64_t> shape = shapeHash(width, options);
  if (!shape) {
    ++measurements_;
    return measureNoteHtmlHeight(htmlText, width, options);
  }
  const Key key{noteHtmlHash(htmlText), *shape};
  if (auto found = heights_.find(key); found != heights_.end()) return found->second;
  ++measurements_;
  const double height = measureNoteHtmlHeight(htmlText, width, options);
  // When the map is full, it is wiped whole rather than trimmed; this keeps memory bounded, and
  // the texts asked for next are simply measured again.
  if (heights_.size() >= kCapacity) heights_.clear();
  heights_.emplace(key, height);
  return height;
}

void NoteHeightCache::clear() {
  heights_.clear();
  measurements_ = 0;
}
