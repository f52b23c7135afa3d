// The bytes of the object store, one file per key in one folder.
//
// A key is a relative path of plain components ("202603/memo/<digest>.jpg"): letters, digits,
// ".", "_" and "-", separated by single "/", none of them "." or "..". Files are named by the
// SHA-256 of their key, so no key can reach outside the folder whatever its text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// Creates the folder (and its parents) and makes it owner-only (mode 0700).
void makePrivateFolder(const std::filesystem::path& folder);

class ObjectFiles {
 public:
  // Creates the folder, owner-only; the files are owner-only too (mode 0600).
  explicit ObjectFiles(std::filesystem::path folder);

  static bool validKey(std::string_view key);

  // Writes the bytes atomically (a temporary file renamed over the old one). REQUIRES: validKey.
  bool put(std::string_view key, std::string_view bytes);
  std::optional<std::string> get(std::string_view key) const;
  // The object's file opened for reading (a descriptor the caller closes) and its size; none when the
  // key has no object.
  struct OpenFile {
    int fd;
    std::size_t size;
  };
  std::optional<OpenFile> open(std::string_view key) const;

 private:
  std::filesystem::path fileFor(std::string_view key) const;

  std::filesystem::path folder_;
};

}  // namespace devserver
