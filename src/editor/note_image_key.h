// The key of a note image: one text that names the image's file in the image store, its object in the
// cloud object store and, after the image base URL, its address in the note HTML.
#pragma once

#include <string>

class NoteImageKey {
 public:
  NoteImageKey() = delete;

  // A new key of 56 ASCII characters: "yyyyMM" (the current local month), "/memo/", the SHA-1 of the
  // current epoch milliseconds in decimal (40 lowercase hex digits), ".jpg". Two keys made within one
  // millisecond are equal.
  static std::string make();
};
