// The heights of rendered note HTML, measured once.
//
// A list of notes asks the height of every row when it reloads, and each height needs the row's HTML
// rendered and laid out. The cache remembers each answer under the FNV-1a hash of the HTML (as
// noteHtmlHash), the width and the render options, so a reload, a scroll back or a second screen
// showing the same text measures nothing again. Options whose block-flush callback is not a plain
// function cannot be told apart: they are measured every time and never remembered.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "library/note_render_options.h"

class NoteHeightCache {
 public:
  // Remembered heights beyond this many are dropped all at once (a bound, not a working-set size).
  static constexpr size_t kCapacity = 50000;

  // The one cache of the application.
  static NoteHeightCache& shared();

  // The height the HTML needs at `width` (a fresh text view without insets), from memory when known.
  double heightOf(const std::string& htmlText, double width, const NoteRenderOptions& options);

  // How many times the HTML was really rendered and measured since the cache was made or cleared.
  size_t measurements() const { return measurements_; }
  size_t size() const { return heights_.size(); }
  void clear();

 private:
  struct Key {
    uint64_t textHash;
    uint64_t shapeHash;  // width and options
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const { return size_t(key.textHash ^ (key.shapeHash * 0x9e3779b97f4a7c15ull)); }
  };

  std::unordered_map<Key, double, KeyHash> heights_;
  size_t measurements_ = 0;
};

// The height of the HTML rendered with the options at `width`, measured now (what the cache remembers).
double measureNoteHtmlHeight(const std::string& htmlText, double width, const NoteRenderOptions& options);
