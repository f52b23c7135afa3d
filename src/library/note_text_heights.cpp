/*
 * Keeps note heights in a main-thread memory keyed by the text's hash and length, the width, and
 * each option value. Long texts are measured off the main thread. heightOf checks the finished
 * heights first and then the pending estimates. A long text that is not known gets a length-based
 * estimate in pending_ plus a background layout; its result later moves into heights_ on the main
 * thread and kMeasuredNotification is posted. Short texts, and every text whose options cannot be
 * compared, are laid out synchronously, and only the comparable ones are stored.
 */
#include "library/note_text_heights.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "notedisplay/note_display.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/html/layout.h"

NoteTextHeights& NoteTextHeights::shared() {
  static NoteTextHeights heights;
  return heights;
}

size_t NoteTextHeights::KeyHash::operator()(const Key& key) const {
  // The text's hash already spreads well; the rest tells apart the few widths and option sets in use.
  size_t h = size_t(key.hash);
  // Each field is folded in with a shift-and-add step, so field order matters. The multiplier, the
  // strings and the callback are not hashed: keys that differ only in those share a bucket but are
  // still told apart by operator==.
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(key.length);
  mix(std::hash<double>{}(key.width));
  mix(std::hash<double>{}(key.maxImageWidth));
  mix(std::hash<double>{}(key.maxImageHeight));
  return h;
}

double NoteTextHeights::heightOf(const std::string& htmlText, double textWidth, const NoteRenderOptions& options) {
  return heightOf(htmlText, noteHtmlHash(htmlText), textWidth, options);
}

double NoteTextHeights::heightOf(const std::string& htmlText, uint64_t hash, double textWidth,
                                 const NoteRenderOptions& options) {
  using Callback = void (*)(html::Element&);
  const Callback* callback = options.willFlushBlock.target<Callback>();
  // Options are comparable when there is no callback or when the callback wraps a plain function
  // pointer; a capturing callable has nothing that can be put in the key.
  const bool comparable = !options.willFlushBlock || callback;
  Key key{hash,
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
    // A pending key returns its estimate, so a long text that is asked for again while it is being
    // measured starts no second job.
    if (auto found = pending_.find(key); found != pending_.end()) return found->second;
    // Long texts whose options are not comparable skip this branch and are laid out synchronously,
    // because an estimate for them could never be replaced later.
    if (htmlText.size() > kLongTextBytes) {
      const double estimate = estimatedHeight(htmlText, textWidth, options);
      pending_.emplace(key, estimate);
      measureInBackground(key, htmlText, options);
      return estimate;
    }
  }
  ++measurements_;
  const double height = html::sizeThatFits(renderNoteHtml(htmlText, options), textWidth).height;
  if (comparable) {
    if (heights_.size() >= kCapacity) heights_.clear();
    heights_.emplace(std::move(key), height);
  }
  return height;
}

double NoteTextHeights::estimatedHeight(const std::string& htmlText, double textWidth, const NoteRenderOptions& options) {
  // Chinese text at the default size: about three bytes of HTML a character, a character a font size
  // wide, lines 1.3 font sizes high.
  const double fontSize = 12 * std::max(0.1f, options.textSizeMultiplier);
  const double perLine = std::max(1.0, std::floor(textWidth / fontSize));
  // With multiplier 1 and width 300, fontSize is 12 and perLine is 25; a 90000-byte text counts as
  // 30000 characters, which is 1200 lines, giving 1200 × 15.6 = 18720 points.
  return std::ceil(double(htmlText.size()) / 3 / perLine) * fontSize * 1.3;
}

void NoteTextHeights::measureInBackground(const Key& key, const std::string& htmlText, const NoteRenderOptions& options) {
  // The layout is counted when the job starts, not when it finishes.
  ++measurements_;
  // The lambda copies the key, the text and the options, so the job does not depend on the
  // caller's objects.
  foundation::dispatch::async(foundation::dispatch::Priority::Default, [key, htmlText, options] {
    const double height = html::sizeThatFits(renderNoteHtml(htmlText, options), key.width).height;
    foundation::dispatch::asyncMain([key, height] {
      NoteTextHeights& heights = shared();
      // A zero erase count means clear() ran while the job was working; the result is dropped so
      // the cleared memory is not refilled.
      if (heights.pending_.erase(key) == 0) return;  // cleared meanwhile
      if (heights.heights_.size() >= kCapacity) heights.heights_.clear();
      heights.heights_.emplace(key, height);
      // The notification is posted after the height is stored, so lists that reload on it read the
      // measured height.
      foundation::NotificationCenter::defaultCenter().post(kMeasuredNotification);
    });
  });
}
