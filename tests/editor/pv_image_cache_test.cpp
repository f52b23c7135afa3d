#include "editor/pv_image_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "model/data_model.h"
#include "model/upload_image.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store.h"
#include "support/environment_fixture.h"

namespace fs = std::filesystem;
using graphics::Color;
using graphics::Image;

namespace {

constexpr const char* kKey = "202603/memo/0123456789abcdef0123456789abcdef01234567.jpg";

class PVImageCacheTest : public testsupport::AppTest {
 protected:
  PVImageCacheTest() {
    setUpDataStore();
    cache_ = PVImageCache::initWithNamespace("test");
  }
  ~PVImageCacheTest() override {
    runUntilIdle();
    store::cleanUp();
  }

  // Stores `image` under `key` and returns the path the completion reported, if it ran.
  std::optional<fs::path> store(const graphics::ImagePtr& image, const std::string& key) {
    std::optional<fs::path> reported;
    cache_->storeImage_forKey_toDisk_complectBlock(image, key, true, [&](const fs::path& file) {
      EXPECT_TRUE(foundation::RunLoop::isMainThread());
      reported = file;
    });
    runUntilIdle();
    return reported;
  }

  void clean() {
    bool done = false;
    cache_->cleanDiskWithCompletionBlock([&] { done = true; });
    runUntilIdle();
    ASSERT_TRUE(done);
  }

  // Writes a file below the store folder with a modification time `age` before now.
  fs::path fileAged(const std::string& relative, std::chrono::seconds age) {
    fs::path file = cache_->diskCachePath() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    auto when = std::chrono::file_clock::from_sys(clock().now() - age);
    fs::last_write_time(file, when);
    return file;
  }

  void addUploadRecord(const std::string& key, bool uploaded) {
    auto record = store::mainContext().create<UploadImage>();
    record->image_name = key;
    record->is_upload = uploaded;
    store::mainContext().saveIntoParent();
  }

  std::vector<fs::path> allFiles() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(cache_->diskCachePath())) {
      if (!e.is_directory()) files.push_back(e.path());
    }
    return files;
  }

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
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey), image);  // the very image given

  cache_->clearMemory();
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), nullptr);
  auto fromFile = cache_->imageFromDiskCacheForKey(kKey);
  ASSERT_TRUE(fromFile);
  EXPECT_NE(fromFile, image);
  EXPECT_EQ(fromFile->size(), image->size());
  auto pixel = fromFile->pixelAt(20, 15);
  EXPECT_NEAR(pixel.red, 220, 12);
  EXPECT_NEAR(pixel.blue, 20, 12);
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), fromFile);  // kept after the read
  EXPECT_EQ(allFiles().size(), 1u);                               // no temporary file left
}

TEST_F(PVImageCacheTest, StoringUnderAnExistingKeyReplacesMemoryEntryAndFile) {
  store(red(), kKey);
  auto second = blue();
  store(second, kKey);
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey), second);
  cache_->clearMemory();
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey)->size(), second->size());
  EXPECT_EQ(allFiles().size(), 1u);
}

// A read that finds no memory entry reads the file on its own thread; an image stored meanwhile (on
// the main thread) is newer than that file and must stay in the memory cache. The file is a FIFO here,
// so the read waits, deterministically, until the test has stored the newer image.
TEST_F(PVImageCacheTest, ReadOfTheOlderFileNeverReplacesAnImageStoredDuringTheRead) {
  const auto older = graphics::encodeJpeg(*red(), 0.5);
  const fs::path file = cache_->defaultCachePathForKey(kKey);
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  graphics::ImagePtr read;
  std::thread reader([&] { read = cache_->imageFromDiskCacheForKey(kKey); });
  const int fifo = ::open(file.c_str(), O_WRONLY);  // returns once the reader has opened the file
  ASSERT_GE(fifo, 0);
  auto newer = blue();
  cache_->storeImage_forKey_toDisk_complectBlock(newer, kKey, false, nullptr);
  EXPECT_EQ(::write(fifo, older.data(), older.size()), ssize_t(older.size()));
  ::close(fifo);
  reader.join();
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), newer) << "the older file replaced the newer image";
  EXPECT_EQ(read, newer);
}

TEST_F(PVImageCacheTest, KeyWithoutSlashIsWrittenIntoTheStoreFolder) {
  auto file = store(red(), "plain.jpg");
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, cache_->diskCachePath() / "plain.jpg");
  EXPECT_EQ(cache_->getImageDirPath("plain.jpg"), cache_->diskCachePath());
}

TEST_F(PVImageCacheTest, UnsafeKeysAreStoredUnderHashedNamesInsideTheFolder) {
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
    EXPECT_EQ(file->filename().string().size(), 64u);
    EXPECT_TRUE(seen.insert(*file).second) << "two keys share a file";
    cache_->clearMemory();
    EXPECT_TRUE(cache_->imageFromDiskCacheForKey(key));
  }
  EXPECT_FALSE(fs::exists(dataFolder() / "Caches" / "escape.jpg"));
  EXPECT_FALSE(fs::exists(dataFolder() / "escape.jpg"));
  EXPECT_TRUE(PVImageCache::isSafeKey(kKey));
  EXPECT_TRUE(PVImageCache::isSafeKey("a.b/..c/d"));
}

TEST_F(PVImageCacheTest, MissingImageOrKeyDoesNothing) {
  EXPECT_FALSE(store(nullptr, kKey));
  EXPECT_FALSE(store(red(), ""));
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey), nullptr);
  EXPECT_FALSE(fs::exists(cache_->diskCachePath()));
}

TEST_F(PVImageCacheTest, FailedWriteKeepsOldFileRunsNoCompletionAndLeavesNoTemporaryFile) {
  // A folder where the file should go: the rename over it fails.
  fs::create_directories(cache_->defaultCachePathForKey("blocked.jpg"));
  auto image = red();
  EXPECT_FALSE(store(image, "blocked.jpg"));
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey("blocked.jpg"), image);
  EXPECT_TRUE(allFiles().empty());
}

TEST_F(PVImageCacheTest, MissingOrUndecodableFileReadsAsNothing) {
  EXPECT_EQ(cache_->imageFromDiskCacheForKey(kKey), nullptr);
  fileAged("garbage.jpg", std::chrono::seconds(0));
  EXPECT_EQ(cache_->imageFromDiskCacheForKey("garbage.jpg"), nullptr);
}

TEST_F(PVImageCacheTest, CleanUpDeletesFilesAtOrBeforeSevenDaysAndKeepsFolders) {
  using std::chrono::seconds;
  auto expired = fileAged("202602/memo/old.jpg", seconds(PVImageCache::kMaxCacheAge));
  auto young = fileAged("202603/memo/young.jpg", seconds(PVImageCache::kMaxCacheAge - 1));
  auto hidden = fileAged(".hidden", seconds(PVImageCache::kMaxCacheAge * 2));
  auto unfinishedWrite = fileAged("202603/memo/.tmp-a1B2c3", seconds(0));
  clean();
  EXPECT_FALSE(fs::exists(expired));
  EXPECT_TRUE(fs::is_directory(expired.parent_path()));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(hidden));
  EXPECT_FALSE(fs::exists(unfinishedWrite)) << "a crashed write's temporary file is never removed";
}

TEST_F(PVImageCacheTest, CleanUpKeepsImagesWhoseUploadIsPending) {
  auto age = std::chrono::seconds(PVImageCache::kMaxCacheAge * 3);
  auto pending = fileAged("202602/memo/pending.jpg", age);
  auto pendingLikeTemporary = fileAged("202602/memo/.tmp-pend01", age);
  auto uploaded = fileAged("202602/memo/uploaded.jpg", age);
  addUploadRecord("202602/memo/pending.jpg", false);
  addUploadRecord("202602/memo/.tmp-pend01", false);
  addUploadRecord("202602/memo/uploaded.jpg", true);
  clean();
  EXPECT_TRUE(fs::exists(pending));
  EXPECT_TRUE(fs::exists(pendingLikeTemporary));
  EXPECT_FALSE(fs::exists(uploaded));
}

TEST_F(PVImageCacheTest, CleanUpDeletesNothingWhenPendingUploadsCannotBeKnown) {
  auto old = fileAged("old.jpg", std::chrono::seconds(PVImageCache::kMaxCacheAge * 3));
  store::cleanUp();
  clean();
  EXPECT_TRUE(fs::exists(old));
  setUpDataStore();
}

TEST_F(PVImageCacheTest, ApplicationNotificationsClearMemoryAndCleanTheDisk) {
  auto& center = foundation::NotificationCenter::defaultCenter();
  store(red(), kKey);
  center.post(foundation::kApplicationDidReceiveMemoryWarningNotification);
  EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), nullptr);

  auto old = fileAged("old.jpg", std::chrono::seconds(PVImageCache::kMaxCacheAge));
  center.post(foundation::kApplicationWillTerminateNotification);
  EXPECT_FALSE(fs::exists(old));  // finished before the post returned

  old = fileAged("old.jpg", std::chrono::seconds(PVImageCache::kMaxCacheAge));
  center.post(foundation::kApplicationDidEnterBackgroundNotification);
  runUntilIdle();
  EXPECT_FALSE(fs::exists(old));
}

}  // namespace
