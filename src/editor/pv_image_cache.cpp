#include "editor/pv_image_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/upload_image.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/background_task.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/store/store.h"

namespace fs = std::filesystem;

namespace {

constexpr double kJpegQuality = 0.5;

std::string sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

bool isSafeComponent(std::string_view c) {
  return !c.empty() && c != "." && c != ".." && c.size() <= PVImageCache::kMaxComponentBytes &&
         c.find('\0') == std::string_view::npos && c.find('\\') == std::string_view::npos;
}

std::vector<std::string_view> components(std::string_view key) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t slash = key.find('/', start);
    out.push_back(key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

// The usual file of `key` in the store folder `folder` (see "Keys and files" in the header).
fs::path fileForKey(const fs::path& folder, std::string_view key) {
  if (PVImageCache::isSafeKey(key)) return folder / fs::path(key);
  return folder / PVImageCache::kHashedFolder / sha256Hex(key);
}

// Where `key`'s file goes when its usual place is taken; the usual file itself for an unsafe key.
fs::path displacedFileForKey(const fs::path& folder, std::string_view key) {
  return folder / PVImageCache::kHashedFolder / sha256Hex(key);
}

// Whether the place of `file` (below `folder`) is taken by the other kind of entry: `file` is a folder,
// or an entry on the way to it is not a folder. A key stored as a file ("202603") takes the place of
// the folders of the keys below it ("202603/memo/<digest>.jpg"), and the other way round.
bool placeTaken(const fs::path& folder, const fs::path& file) {
  std::error_code ec;
  if (fs::is_directory(fs::status(file, ec))) return true;
  fs::path above = folder;
  const fs::path relative = file.lexically_relative(folder);
  for (auto part = relative.begin(); part != relative.end() && std::next(part) != relative.end(); ++part) {
    above /= *part;
    auto status = fs::status(above, ec);
    if (fs::exists(status) && !fs::is_directory(status)) return true;
  }
  return false;
}

// The name prefix of the temporary files of writeAtomically.
constexpr std::string_view kTemporaryPrefix = ".tmp-";

// Writes `bytes` to a temporary file in `file`'s folder, flushes it and renames it over `file`.
bool writeAtomically(const fs::path& file, std::span<const uint8_t> bytes) {
  std::string temporary = (file.parent_path() / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// Memory asked for without letting the allocator itself throw: a refused request becomes
// std::bad_alloc here. (The throwing operator new of some allocators, a sanitizer's among them, ends
// the program instead of throwing; their non-throwing form answers null when told to.)
template <class T>
struct RefusableAllocator {
  using value_type = T;
  RefusableAllocator() = default;
  template <class U>
  RefusableAllocator(const RefusableAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    if (void* memory = ::operator new(n * sizeof(T), std::nothrow)) return static_cast<T*>(memory);
    throw std::bad_alloc();
  }
  void deallocate(T* memory, std::size_t) { ::operator delete(memory); }
  friend bool operator==(const RefusableAllocator&, const RefusableAllocator&) = default;
};

using FileBytes = std::vector<uint8_t, RefusableAllocator<uint8_t>>;

// The bytes of `file` when it is a readable regular file; nothing for anything else (a folder, a FIFO,
// a device, a dangling link), on any read error, or when it is too large to hold. Never blocks on a
// FIFO and never throws.
std::optional<FileBytes> readRegularFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<FileBytes> bytes;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    try {
      bytes.emplace();
      bytes->reserve(size_t(status.st_size));
      uint8_t buffer[64 * 1024];
      for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          bytes.reset();
          break;
        }
        if (n == 0) break;
        bytes->insert(bytes->end(), buffer, buffer + n);
      }
    } catch (const std::bad_alloc&) {  // a file too large to hold is no image this store can read
      bytes.reset();
    }
  }
  ::close(fd);
  return bytes;
}

// The files of images whose upload is pending; nullopt when no object store is set up.
std::optional<std::set<fs::path>> pendingUploadFiles(const fs::path& folder) {
  if (!store::isSetUp()) return std::nullopt;
  auto context = store::newContext();
  std::set<fs::path> files;
  for (const auto& record : context->findAll<UploadImage>("is_upload == %@", {false})) {
    if (!record->image_name) continue;
    files.insert(fileForKey(folder, *record->image_name));
    files.insert(displacedFileForKey(folder, *record->image_name));
  }
  return files;
}

bool isExpired(const fs::directory_entry& entry, foundation::TimePoint expiry) {
  std::error_code ec;
  auto modified = entry.last_write_time(ec);
  if (ec) return false;
  return std::chrono::file_clock::to_sys(modified) <= expiry;
}

}  // namespace

struct PVImageCache::State {
  explicit State(fs::path folder) : diskCachePath(std::move(folder)), ioQueue("varnelo.imagecache.io") {}

  const fs::path diskCachePath;
  foundation::dispatch::SerialQueue ioQueue;
  std::function<void()> afterFileReadForTesting;
  mutable std::mutex memoryMutex;
  std::unordered_map<std::string, graphics::ImagePtr> memCache;

  void remember(const std::string& key, graphics::ImagePtr image) {
    std::lock_guard lock(memoryMutex);
    memCache[key] = std::move(image);
  }

  // Keeps `decoded`, read from the file, unless an image was stored under `key` while the file was
  // read: that one is newer than the file. Returns the image the memory cache then holds.
  graphics::ImagePtr rememberRead(const std::string& key, graphics::ImagePtr decoded) {
    std::lock_guard lock(memoryMutex);
    return memCache.try_emplace(key, std::move(decoded)).first->second;
  }

  // Runs on ioQueue.
  std::optional<fs::path> writeFile(const graphics::Image& image, const std::string& key) const {
    std::vector<uint8_t> bytes = graphics::encodeJpeg(image, kJpegQuality);
    if (bytes.empty()) return std::nullopt;
    foundation::ensurePrivateFolder(diskCachePath);
    const fs::path usual = fileForKey(diskCachePath, key);
    const fs::path displaced = displacedFileForKey(diskCachePath, key);
    const bool moved = usual != displaced && placeTaken(diskCachePath, usual);
    const fs::path& file = moved ? displaced : usual;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec || !writeAtomically(file, bytes)) return std::nullopt;
    if (!moved && usual != displaced) fs::remove(displaced, ec);  // an older copy from when the place was taken
    return file;
  }

  // Runs on ioQueue.
  void clean() const {
    auto pending = pendingUploadFiles(diskCachePath);
    if (!pending) return;
    auto expiry = foundation::Clock::current().now() - std::chrono::seconds(kMaxCacheAge);
    std::error_code ec;
    fs::recursive_directory_iterator it(diskCachePath, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const auto& entry = *it;
      const std::string name = entry.path().filename().string();
      std::error_code statusError;
      if (name.starts_with(kTemporaryPrefix) && entry.is_regular_file(statusError)) {
        // Left by a write that never finished (the process ended): writes run on this queue too,
        // so none is under way now. A key may name such a file itself: a pending upload's is kept.
        if (!pending->contains(entry.path())) fs::remove(entry.path(), statusError);
        continue;
      }
      if (name.starts_with('.')) {
        it.disable_recursion_pending();
        continue;
      }
      if (entry.is_directory(statusError) || statusError) continue;
      if (isExpired(entry, expiry) && !pending->contains(entry.path())) fs::remove(entry.path(), statusError);
    }
  }
};

PVImageCache& PVImageCache::sharedImageCache() {
  static const std::unique_ptr<PVImageCache> instance = initWithNamespace("default");
  return *instance;
}

fs::path PVImageCache::cachesDirectory() {
  std::string configured = foundation::setting("CACHES", "");
  return configured.empty() ? foundation::dataFolder() / "Caches" : fs::path(configured);
}

std::string PVImageCache::folderName(std::string_view ns) { return "com.varnelo.ImageCache." + std::string(ns); }

std::unique_ptr<PVImageCache> PVImageCache::initWithNamespace(std::string_view ns) {
  return std::make_unique<PVImageCache>(cachesDirectory() / folderName(ns));
}

PVImageCache::PVImageCache(fs::path diskCachePath) : state_(std::make_shared<State>(std::move(diskCachePath))) {
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(foundation::kApplicationDidReceiveMemoryWarningNotification,
                                          [this](const foundation::Notification&) { clearMemory(); }));
  observers_.push_back(center.addObserver(foundation::kApplicationDidEnterBackgroundNotification,
                                          [this](const foundation::Notification&) { backgroundCleanDisk(); }));
  observers_.push_back(center.addObserver(foundation::kApplicationWillTerminateNotification,
                                          [this](const foundation::Notification&) {
                                            state_->ioQueue.sync([state = state_] { state->clean(); });
                                          }));
}

PVImageCache::~PVImageCache() = default;

const fs::path& PVImageCache::diskCachePath() const { return state_->diskCachePath; }

bool PVImageCache::isSafeKey(std::string_view key) {
  if (key.size() > kMaxKeyBytes) return false;
  auto parts = components(key);
  if (parts.front() == kHashedFolder) return false;
  for (auto part : parts) {
    if (!isSafeComponent(part)) return false;
  }
  return true;
}

fs::path PVImageCache::defaultCachePathForKey(std::string_view key) const {
  return fileForKey(state_->diskCachePath, key);
}

fs::path PVImageCache::getImageDirPath(std::string_view key) const {
  return defaultCachePathForKey(key).parent_path();
}

void PVImageCache::storeImage_forKey_toDisk_complectBlock(const graphics::ImagePtr& image, const std::string& key,
                                                          bool toDisk, StoreCompletion completion) {
  if (!image || key.empty()) return;
  state_->remember(key, image);
  if (!toDisk) return;
  state_->ioQueue.async([state = state_, image, key, completion = std::move(completion)]() mutable {
    auto file = state->writeFile(*image, key);
    if (file && completion) {
      foundation::dispatch::asyncMain([completion = std::move(completion), file = *file] { completion(file); });
    }
  });
}

graphics::ImagePtr PVImageCache::imageFromMemoryCacheForKey(const std::string& key) const {
  std::lock_guard lock(state_->memoryMutex);
  auto it = state_->memCache.find(key);
  return it == state_->memCache.end() ? nullptr : it->second;
}

graphics::ImagePtr PVImageCache::imageFromDiskCacheForKey(const std::string& key) {
  if (auto image = imageFromMemoryCacheForKey(key)) return image;
  if (key.empty()) return nullptr;
  const fs::path usual = fileForKey(state_->diskCachePath, key);
  auto bytes = readRegularFile(usual);
  if (!bytes) {
    const fs::path displaced = displacedFileForKey(state_->diskCachePath, key);
    if (displaced != usual) bytes = readRegularFile(displaced);
  }
  if (!bytes) return nullptr;
  if (state_->afterFileReadForTesting) state_->afterFileReadForTesting();
  auto image = graphics::decodeImage(*bytes);
  return image ? state_->rememberRead(key, std::move(image)) : nullptr;
}

void PVImageCache::setAfterFileReadForTesting(std::function<void()> hook) {
  state_->afterFileReadForTesting = std::move(hook);
}

void PVImageCache::clearMemory() {
  std::lock_guard lock(state_->memoryMutex);
  state_->memCache.clear();
}

void PVImageCache::cleanDisk() { cleanDiskWithCompletionBlock({}); }

void PVImageCache::backgroundCleanDisk() {
  // Ended once, by whichever comes first on the main thread: the clean-up's completion or the expiry.
  auto task = std::make_shared<foundation::BackgroundTaskIdentifier>(foundation::kInvalidBackgroundTask);
  auto end = [task] { foundation::endBackgroundTask(std::exchange(*task, foundation::kInvalidBackgroundTask)); };
  *task = foundation::beginBackgroundTask(end);
  cleanDiskWithCompletionBlock(end);
}

void PVImageCache::cleanDiskWithCompletionBlock(std::function<void()> completion) {
  state_->ioQueue.async([state = state_, completion = std::move(completion)]() mutable {
    state->clean();
    if (completion) foundation::dispatch::asyncMain(std::move(completion));
  });
}
