// The heights note HTML texts need, measured once per text, width and option set.
//
// A list of notes asks every row's height on each reload, and a reload happens each time its screen
// comes back; measuring means parsing the HTML and laying it out, the costly step. The heights are kept
// under the text's hash (noteHtmlHash) and byte length, the width, and the option values, so a text is
// laid out once however often its row is asked for. Layout depends on nothing else: images are laid
// out at the size their markup gives (or the renderer's default), never at the size they load with.
//
// An option set whose block-flush callback is not a plain function (a capturing callable) cannot be
// compared, so texts measured with it are not kept.
//
// A long text (more than kLongTextBytes of HTML, which takes more than a frame to lay out) is measured
// on a background queue: until its height is known, heightOf answers an estimate from its length, and
// when it is known, kMeasuredNotification is posted on the main thread (lists reload their rows).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "notedisplay/note_render_options.h"

class NoteTextHeights {
 public:
  // At most this many heights are kept; the memory starts again when it is full.
  static constexpr size_t kCapacity = 1u << 18;

  static constexpr size_t kLongTextBytes = 64 * 1024;
  static constexpr const char* kMeasuredNotification = "NoteTextHeightsMeasured";

  static NoteTextHeights& shared();

  // The height the text, rendered with `options`, needs when laid out at `textWidth` points.
  double heightOf(const std::string& htmlText, double textWidth, const NoteRenderOptions& options);
  // The same with the text's hash given (a list keeps it with its row, so that a long text is not hashed
  // again for each question). REQUIRES: hash == noteHtmlHash(htmlText).
  double heightOf(const std::string& htmlText, uint64_t hash, double textWidth, const NoteRenderOptions& options);

  // How many texts have been laid out to answer heightOf (not answered from the memory).
  uint64_t measurements() const { return measurements_; }
  void clear() {
    heights_.clear();
    pending_.clear();
  }

 private:
  struct Key {
    uint64_t hash;
    size_t length;
    double width;
    double maxImageWidth, maxImageHeight;
    float textSizeMultiplier;
    std::string fontFamily, linkColor, highlightedLinkColor;
    void (*willFlushBlock)(html::Element&);
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };

  static double estimatedHeight(const std::string& htmlText, double textWidth, const NoteRenderOptions& options);
  void measureInBackground(const Key& key, const std::string& htmlText, const NoteRenderOptions& options);

  std::unordered_map<Key, double, KeyHash> heights_;
  std::unordered_map<Key, double, KeyHash> pending_;  // long texts being measured: their estimates
  uint64_t measurements_ = 0;
};
