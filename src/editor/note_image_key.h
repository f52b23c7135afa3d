// The key of a note image: one text that names the image's file in the image store, its object in the
// cloud object store and, after the image base URL, its address in the note HTML.
#pragma once

#include <string>

class NoteImageKey {
 public:
  NoteImageKey() = delete;

  // Thread-safe. A new key of 56 ASCII characters: "yyyyMM" (the current local month), "/memo/", the
  // SHA-1 of an epoch-milliseconds value in decimal (40 lowercase hex digits), ".jpg". The value is the
  // current epoch milliseconds, or one more than the value of the key made before it in this process
  // when that is not smaller: the values strictly increase, so no two keys of one process are equal,
  // even when made within one millisecond.
  static std::string make();
};
