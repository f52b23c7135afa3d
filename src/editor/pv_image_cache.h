// The on-phone store of note images: a memory cache, and one JPEG file per key below one folder of the
// Caches directory.
//
// Keys and files. A key whose "/"-separated components are all safe — not empty, not "." or "..", no
// NUL or backslash, at most kMaxComponentBytes bytes — whose whole length is at most kMaxKeyBytes, and
// whose first component is not the reserved folder kHashedFolder, is stored at "<folder>/<key>": its
// slashes become folder levels (a note image key gives "<month>/memo/<digest>.jpg"). Any other key is
// stored at "<folder>/<kHashedFolder>/<SHA-256 of the key, hex>", so no key reaches outside the folder.
// A key stored as a file takes the place of a folder that keys below it need ("202603" and
// "202603/memo/<digest>.jpg"), and the other way round: when a safe key's place is taken so, its file
// goes to the hashed name instead, and a read looks there when the usual place holds no file. So no key
// blocks another, whatever the order they were stored in.
//
// A read takes only a readable regular file: a folder, a FIFO, a device or a broken link reads as
// nothing, and no read throws (the upload pass reads on a pool thread).
//
// Files are written whole or not at all (a temporary file renamed over the old one), one at a time on
// the store's serial I/O queue; a reader never sees half a file. Clean-ups run on the same queue.
//
// Threads: every operation may be called from any thread. The memory cache is guarded by a mutex;
// reads of files run on the caller's thread. Completions run on the main run loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"

class PVImageCache {
 public:
  static constexpr size_t kMaxComponentBytes = 255;
  static constexpr size_t kMaxKeyBytes = 1024;
  static constexpr std::string_view kHashedFolder = "hashed";
  // Files older than this (seconds) are deleted by a clean-up.
  static constexpr int64_t kMaxCacheAge = 604800;

  // Called on the main thread with the path of the file just written.
  using StoreCompletion = std::function<void(const std::filesystem::path& file)>;

  // The one instance of the application, namespace "default"; made on first use. Its folder is fixed
  // then, from the settings of that moment.
  static PVImageCache& sharedImageCache();

  // The application's Caches directory: the setting CACHES, or "<data folder>/Caches".
  static std::filesystem::path cachesDirectory();
  // The name of the store folder of namespace `ns` inside the Caches directory.
  static std::string folderName(std::string_view ns);

  // A store over "<Caches directory>/<folderName(ns)>".
  static std::unique_ptr<PVImageCache> initWithNamespace(std::string_view ns);
  // A store over `diskCachePath`. Observes the application's memory warning (clearMemory), its move
  // to the background (backgroundCleanDisk) and its termination: a clean-up finished before the
  // observer returns, so it still finds the pending uploads in the object store, which the application
  // closes only after posting that notification.
  explicit PVImageCache(std::filesystem::path diskCachePath);
  ~PVImageCache();
  PVImageCache(const PVImageCache&) = delete;
  PVImageCache& operator=(const PVImageCache&) = delete;

  const std::filesystem::path& diskCachePath() const;

  // Keeps `image` under `key`: at once in the memory cache (a read right after the call finds it),
  // and, when `toDisk`, as a JPEG at quality 0.5 written on the I/O queue. `completion` runs on the
  // main thread with the file's path only when the file was written. Nothing happens for a missing
  // image or an empty key.
  void storeImage_forKey_toDisk_complectBlock(const graphics::ImagePtr& image, const std::string& key, bool toDisk,
                                              StoreCompletion completion);

  // The memory cache's entry, else the file decoded (then kept in the memory cache, unless an image
  // was stored under `key` while the file was read: that newer image stays and is returned); none
  // when there is no readable, decodable file.
  graphics::ImagePtr imageFromDiskCacheForKey(const std::string& key);
  graphics::ImagePtr imageFromMemoryCacheForKey(const std::string& key) const;

  // The usual file of `key`'s image, and the folder of that file (see "Keys and files" for when the
  // file is elsewhere).
  std::filesystem::path defaultCachePathForKey(std::string_view key) const;
  std::filesystem::path getImageDirPath(std::string_view key) const;
  // Whether `key` is used as a relative path as it stands.
  static bool isSafeKey(std::string_view key);

  // Tests: runs on the reading thread after a read found a file's bytes, before they are decoded.
  void setAfterFileReadForTesting(std::function<void()> hook);

  void clearMemory();
  // Deletes, on the I/O queue, every file (not folder; hidden entries skipped) whose modification time
  // is at or before now minus kMaxCacheAge — except the file of an image whose upload is still pending
  // (an UploadImage record with is_upload NO): that file is the only copy. When no object store is set
  // up, pending uploads cannot be known and nothing is deleted. Temporary files left by writes that
  // never finished are deleted whatever their age. `completion` runs on the main thread.
  void cleanDisk();
  void cleanDiskWithCompletionBlock(std::function<void()> completion);
  // REQUIRES: main thread. The clean-up inside a background task of the platform, ended when the
  // clean-up's completion runs or when the platform's time runs out, whichever comes first.
  void backgroundCleanDisk();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::vector<foundation::ObserverToken> observers_;
};
