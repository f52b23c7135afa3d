/*
 * Tests the image store, which keeps images in a memory cache and as JPEG files below a namespaced
 * folder under Caches. Safe keys map directly to nested paths, while unsafe keys go to a hashed
 * file inside that folder. Reads check memory first, then read and decode the file and keep the
 * result in memory. A disk clean-up deletes files that are old or left over from unfinished
 * writes, but asks the data store's UploadImage records which images still wait for upload. The
 * fixture opens that store before building the cache and closes it after draining pending work.
 * Application notifications are tied to clearing memory and cleaning the disk.
 */
#include "editor/pv_image_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <iterator>
#include <thread>
#include <vector>

#include "model/data_model.h"
#include "model/upload_image.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/background_task.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store.h"
#include "support/environment_fixture.h"
#include "support/jpeg_tables.h"

namespace fs = std::filesystem;
using graphics::Color;
using graphics::Image;

namespace {

// A key made only of plain segments, so it counts as safe and maps to the nested folders
// 202603/memo.
constexpr const char* kKey = "202603/memo/0123456789abcdef0123456789abcdef01234567.jpg";
// Seven days: a file of exactly this age is deleted by a clean-up.
constexpr std::chrono::seconds kSevenDays{604800};

class PVImageCacheTest : public testsupport::AppTest {
 protected:
  PVImageCacheTest() {
    // The data store must exist before the cache, because the clean-up reads UploadImage records
    // from it.
    setUpDataStore();
    cache_ = PVImageCache::initWithNamespace("test");
  }
  ~PVImageCacheTest() override {
    // Posted completions and queued writes must finish before the store is torn down.
    runUntilIdle();
    store::cleanUp();
  }

  // Stores `image` under `key` and returns the path the completion reported, if it ran.
  std::optional<fs::path> store(const graphics::ImagePtr& image, const std::string& key) {
    // The result stays empty when the completion never runs, which the tests rely on for a null
    // image, an empty key or a failed write.
    std::optional<fs::path> reported;
    cache_->storeImage_forKey_toDisk_complectBlock(image, key, true, [&](const fs::path& file) {
      // Completions are delivered on the main thread, even though the write happens elsewhere.
      EXPECT_TRUE(foundation::RunLoop::isMainThread());
      reported = file;
    });
    runUntilIdle();
    return reported;
  }

  void clean() {
    bool done = false;
    // The clean-up reports through its completion on the run loop, so the assertion proves it ran
    // within one runUntilIdle.
    cache_->cleanDiskWithCompletionBlock([&] { done = true; });
    runUntilIdle();
    ASSERT_TRUE(done);
  }

  // Writes a file below the store folder with a modification time `age` before now.
  fs::path fileAged(const std::string& relative, std::chrono::seconds age) {
    fs::path file = cache_->diskCachePath() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    // The age is measured from the fixture clock. For example, kSevenDays gives a file whose
    // timestamp is exactly 604800 s before clock().now().
    auto when = std::chrono::file_clock::from_sys(clock().now() - age);
    fs::last_write_time(file, when);
    return file;
  }

  void addUploadRecord(const std::string& key, bool uploaded) {
    auto record = store::mainContext().create<UploadImage>();
    record->image_name = key;
    record->is_upload = uploaded;
    // The record is saved into the parent context, so a clean-up on another context can see it.
    store::mainContext().saveIntoParent();
  }

  std::vector<fs::path> allFiles() const {
    std::vector<fs::path> files;
    // Folders are skipped, so an empty result means no file and no temporary file remains, even
    // when folders are left behind.
    for (const auto& e : fs::recursive_directory_iterator(cache_->diskCachePath())) {
      if (!e.is_directory()) files.push_back(e.path());
    }
    return files;
  }

  // The two images differ in size, so after clearMemory a decoded file shows by its size which
  // image it held.
  static graphics::ImagePtr red() { return Image::filled(40, 30, Color::fromRGBA8(220, 20, 20)); }
  static graphics::ImagePtr blue() { return Image::filled(20, 10, Color::fromRGBA8(20, 20, 220)); }

  std::unique_ptr<PVImageCache> cache_;
};

TEST_F(PVImageCacheTest, FolderIsANamespacedFolderOfTheCachesDirectory) {
  EXPECT_EQ(PVImageCache::cachesDirectory(), dataFolder() / "Caches");
  EXPECT_EQ(cache_->diskCachePath(), dataFolder() / "Caches" / PVImageCache::folderName("test"));
}

TEST_F(PVImageCacheTest, StoredImageIsReadBackFromMemoryThenAsJpegFile) {
  auto image = red();
  auto file = store(image, kKey);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, cache_->diskCachePath() / "202603" / "memo" / "0123456789abcdef0123456789abcdef01234567.jpg");
  EXPECT_EQ(cache_->getImageDirPath(kKey), cache_->diskCachePath() / "202603" / "memo");
  // Right after a store, the read returns the very object from memory, without touching the file.
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey), image);  // the very image given

  cache_->clearMemory();
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), nullptr);
  auto fromFile = cache_->imageFromDiskCacheForKey(kKey);
  ASSERT_TRUE(fromFile);
  // A read from the file produces a new, decoded object. JPEG is lossy, so pixels are compared
  // within 12 of their original values.
  EXPECT_NE(fromFile, image);
  EXPECT_EQ(fromFile->size(), image->size());
  auto pixel = fromFile->pixelAt(20, 15);
  EXPECT_NEAR(pixel.red, 220, 12);
  EXPECT_NEAR(pixel.blue, 20, 12);
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), fromFile);  // kept after the read
  EXPECT_EQ(allFiles().size(), 1u);                               // no temporary file left

  std::ifstream in(*file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first quantization table in the file must match the table for quality 0.5.
  EXPECT_EQ(testsupport::firstQuantizationEntries(bytes), testsupport::kQuality50Entries) << "not a JPEG at 0.5";
}

TEST_F(PVImageCacheTest, StoringUnderAnExistingKeyReplacesMemoryEntryAndFile) {
  store(red(), kKey);
  auto second = blue();
  store(second, kKey);
  // Storing again replaces both the memory entry and the file, leaving a single file.
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey), second);
  cache_->clearMemory();
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey)->size(), second->size());
  EXPECT_EQ(allFiles().size(), 1u);
}

// A read that finds no memory entry reads the file on its own thread; an image stored meanwhile (on
// another thread) is newer than that file and must stay in the memory cache.
TEST_F(PVImageCacheTest, ReadOfTheOlderFileNeverReplacesAnImageStoredDuringTheRead) {
  store(red(), kKey);
  cache_->clearMemory();
  auto newer = blue();
  // The hook runs after the file has been read but before its image enters memory. Storing the
  // newer image there makes the read's result lose to the newer image, and the read returns the
  // newer one.
  cache_->setAfterFileReadForTesting(
      [&] { cache_->storeImage_forKey_toDisk_complectBlock(newer, kKey, false, nullptr); });
  auto read = cache_->imageFromDiskCacheForKey(kKey);
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), newer) << "the older file replaced the newer image";
  EXPECT_EQ(read, newer);
}

TEST_F(PVImageCacheTest, KeyWithoutSlashIsWrittenIntoTheStoreFolder) {
  auto file = store(red(), "plain.jpg");
  ASSERT_TRUE(file);
  // A key without a slash becomes a file directly in the store folder, and that folder is its
  // directory.
  EXPECT_EQ(*file, cache_->diskCachePath() / "plain.jpg");
  EXPECT_EQ(cache_->getImageDirPath("plain.jpg"), cache_->diskCachePath());
}

TEST_F(PVImageCacheTest, UnsafeKeysAreStoredUnderHashedNamesInsideTheFolder) {
  // These are rejected as unsafe: absolute paths, dot and dot-dot segments, empty segments, a
  // backslash, a trailing slash, a NUL, an overly long name, a long key with a slash, and a key
  // that starts with the hashed folder's own name.
  const std::string unsafe[] = {
      "/etc/passwd",  "../escape.jpg", "a/../../escape.jpg", "a//b.jpg",           "a\\b.jpg",
      "a/./b.jpg",    "dir/",          "hashed/x.jpg",       std::string("a\0b", 3), std::string(256, 'k'),
      std::string(1025, 'k').replace(100, 1, "/"),
  };
  fs::path hashed = cache_->diskCachePath() / PVImageCache::kHashedFolder;
  std::set<fs::path> seen;
  for (const auto& key : unsafe) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(PVImageCache::isSafeKey(key));
    auto image = red();
    auto file = store(image, key);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path(), hashed);
    // Every unsafe key maps to a 64-character name in kHashedFolder, distinct for each key and
    // still readable from disk.
    EXPECT_EQ(file->filename().string().size(), 64u);
    EXPECT_TRUE(seen.insert(*file).second) << "two keys share a file";
    cache_->clearMemory();
    EXPECT_TRUE(cache_->imageFromDiskCacheForKey(key));
  }
  // Neither dot-dot key creates a file outside the store folder.
  EXPECT_FALSE(fs::exists(dataFolder() / "Caches" / "escape.jpg"));
  EXPECT_FALSE(fs::exists(dataFolder() / "escape.jpg"));
  EXPECT_TRUE(PVImageCache::isSafeKey(kKey));
  // A segment is rejected only when it is exactly . or .., so names such as "a.b" and "..c" pass.
  EXPECT_TRUE(PVImageCache::isSafeKey("a.b/..c/d"));
}

TEST_F(PVImageCacheTest, MissingImageOrKeyDoesNothing) {
  EXPECT_FALSE(store(nullptr, kKey));
  EXPECT_FALSE(store(red(), ""));
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey), nullptr);
  // Neither call creates the store folder at all.
  EXPECT_FALSE(fs::exists(cache_->diskCachePath()));
}

TEST_F(PVImageCacheTest, FailedWriteRunsNoCompletionAndLeavesNoTemporaryFile) {
  // A folder where the (hashed) file of an unsafe key should go: the rename over it fails.
  const std::string key = "../blocked.jpg";
  // A folder created at the key's hashed path makes the final rename fail.
  fs::create_directories(cache_->defaultCachePathForKey(key));
  auto image = red();
  EXPECT_FALSE(store(image, key));
  // The memory entry is still set even when the disk write fails. allFiles staying empty shows
  // that the temporary file was removed.
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(key), image);
  EXPECT_TRUE(allFiles().empty());
}

// A key stored as a file takes the place of the folder of the keys below it, and the other way round.
TEST_F(PVImageCacheTest, KeyStoredAsAFileAndKeysBelowItNeverBlockEachOther) {
  const std::string below = kKey;
  // Each middle folder of kKey is stored as a key of its own, in both orders. Each time, one key
  // needs a file where the other needs a folder.
  for (const std::string above : {"202603", "202603/memo"}) {
    for (bool aboveFirst : {true, false}) {
      SCOPED_TRACE(above + (aboveFirst ? ", stored first" : ", stored second"));
      fs::remove_all(cache_->diskCachePath());
      const std::string first = aboveFirst ? above : below, second = aboveFirst ? below : above;
      auto firstImage = red(), secondImage = blue();
      EXPECT_TRUE(store(firstImage, first));
      EXPECT_TRUE(store(secondImage, second)) << "the second key could not be written";
      cache_->clearMemory();
      auto firstRead = cache_->imageFromDiskCacheForKey(first);
      auto secondRead = cache_->imageFromDiskCacheForKey(second);
      ASSERT_TRUE(firstRead && secondRead);
      EXPECT_EQ(firstRead->size(), firstImage->size());
      EXPECT_EQ(secondRead->size(), secondImage->size());
      // Stored again: each still reads back as its own newest image.
      EXPECT_TRUE(store(firstImage, second));
      EXPECT_TRUE(store(secondImage, first));
      cache_->clearMemory();
      EXPECT_EQ(cache_->imageFromDiskCacheForKey(second)->size(), firstImage->size());
      EXPECT_EQ(cache_->imageFromDiskCacheForKey(first)->size(), secondImage->size());
    }
  }
}

// A read gives nothing for a missing file, an undecodable file, a folder, a FIFO, a link to a
// device and a broken link.
TEST_F(PVImageCacheTest, ReadOfAnythingButAReadableRegularFileGivesNothing) {
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey), nullptr);  // missing
  fileAged("garbage.jpg", std::chrono::seconds(0));
  EXPECT_EQ(cache_->imageFromDiskCacheForKey("garbage.jpg"), nullptr);  // undecodable

  // A folder: the key names the month folder of a stored note image.
  store(red(), kKey);
  EXPECT_EQ(cache_->imageFromDiskCacheForKey("202603"), nullptr);
  EXPECT_EQ(cache_->imageFromDiskCacheForKey("202603/memo"), nullptr);
  // A FIFO (a read must not wait for a writer), a device and a broken link.
  ASSERT_EQ(::mkfifo((cache_->diskCachePath() / "fifo.jpg").c_str(), 0600), 0);
  EXPECT_EQ(cache_->imageFromDiskCacheForKey("fifo.jpg"), nullptr);
  fs::create_symlink("/dev/zero", cache_->diskCachePath() / "device.jpg");
  EXPECT_EQ(cache_->imageFromDiskCacheForKey("device.jpg"), nullptr);
  fs::create_symlink(cache_->diskCachePath() / "nowhere.jpg", cache_->diskCachePath() / "broken.jpg");
  EXPECT_EQ(cache_->imageFromDiskCacheForKey("broken.jpg"), nullptr);
}

// A file too large to hold in memory (a sparse one here) reads as nothing; the read must not throw on
// the reading thread. Only where such an allocation is refused rather than promised.
TEST_F(PVImageCacheTest, FileTooLargeToHoldReadsAsNothing) {
  std::ifstream policy("/proc/sys/vm/overcommit_memory");
  int overcommit = 1;
  // Mode 1 lets any allocation succeed, so reading the file would not fail the way this test
  // needs. The test is skipped in that mode and when the file cannot be read.
  if (!(policy >> overcommit) || overcommit == 1) GTEST_SKIP() << "the kernel promises any allocation";
  fs::create_directories(cache_->diskCachePath());
  const fs::path file = cache_->diskCachePath() / "huge.jpg";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // 8 << 40 bytes is 8 TiB. ftruncate sets the length without writing any blocks.
  const bool sized = ::ftruncate(fd, off_t(8) << 40) == 0;  // 8 TiB, no block written
  ::close(fd);
  if (!sized) GTEST_SKIP() << "the file system refuses a file this large";
  EXPECT_EQ(cache_->imageFromDiskCacheForKey("huge.jpg"), nullptr);
}

TEST_F(PVImageCacheTest, CleanUpDeletesFilesAtOrBeforeSevenDaysAndKeepsFolders) {
  using std::chrono::seconds;
  // The boundary is inclusive: exactly seven days is deleted, while one second less is kept.
  auto expired = fileAged("202602/memo/old.jpg", kSevenDays);
  auto young = fileAged("202603/memo/young.jpg", kSevenDays - seconds(1));
  // Hidden files survive even at fourteen days, while a .tmp- file is deleted at age zero.
  auto hidden = fileAged(".hidden", kSevenDays * 2);
  auto unfinishedWrite = fileAged("202603/memo/.tmp-a1B2c3", seconds(0));
  clean();
  EXPECT_FALSE(fs::exists(expired));
  // Only files are removed. The emptied month folder stays.
  EXPECT_TRUE(fs::is_directory(expired.parent_path()));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(hidden));
  EXPECT_FALSE(fs::exists(unfinishedWrite)) << "a crashed write's temporary file is never removed";
}

TEST_F(PVImageCacheTest, CleanUpKeepsImagesWhoseUploadIsPending) {
  auto age = kSevenDays * 3;
  auto pending = fileAged("202602/memo/pending.jpg", age);
  // A pending record protects a file even when its name looks like a temporary file.
  auto pendingLikeTemporary = fileAged("202602/memo/.tmp-pend01", age);
  auto uploaded = fileAged("202602/memo/uploaded.jpg", age);
  addUploadRecord("202602/memo/pending.jpg", false);
  addUploadRecord("202602/memo/.tmp-pend01", false);
  // A record marked as uploaded gives no protection, so that file is deleted as an ordinary old
  // one.
  addUploadRecord("202602/memo/uploaded.jpg", true);
  clean();
  EXPECT_TRUE(fs::exists(pending));
  EXPECT_TRUE(fs::exists(pendingLikeTemporary));
  EXPECT_FALSE(fs::exists(uploaded));
}

TEST_F(PVImageCacheTest, CleanUpDeletesNothingWhenPendingUploadsCannotBeKnown) {
  auto old = fileAged("old.jpg", kSevenDays * 3);
  // With the store closed, pending uploads cannot be known, so the clean-up deletes nothing. The
  // store is reopened so the destructor can close it again.
  store::cleanUp();
  clean();
  EXPECT_TRUE(fs::exists(old));
  setUpDataStore();
}

TEST_F(PVImageCacheTest, ApplicationNotificationsClearMemoryAndCleanTheDisk) {
  auto& center = foundation::NotificationCenter::defaultCenter();
  store(red(), kKey);
  // A memory warning clears the memory cache synchronously, within post().
  center.post(foundation::kApplicationDidReceiveMemoryWarningNotification);
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), nullptr);

  // Termination: finished before the post returns, while the store still knows the pending uploads.
  auto old = fileAged("old.jpg", kSevenDays);
  auto pending = fileAged("pending.jpg", kSevenDays);
  addUploadRecord("pending.jpg", false);
  // Termination cleans the disk before post() returns, while the store can still report the
  // pending upload.
  center.post(foundation::kApplicationWillTerminateNotification);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(pending));

  // The background: the clean-up runs on a worker inside a background task, ended by its completion.
  old = fileAged("old.jpg", kSevenDays);
  const int openBefore = foundation::openBackgroundTaskCount();
  center.post(foundation::kApplicationDidEnterBackgroundNotification);
  // Entering the background opens one background task, and the clean-up's completion ends it once
  // the run loop has drained.
  EXPECT_EQ(foundation::openBackgroundTaskCount(), openBefore + 1);
  runUntilIdle();
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(pending));
  EXPECT_EQ(foundation::openBackgroundTaskCount(), openBefore) << "the background task was never ended";
}

}  // namespace
