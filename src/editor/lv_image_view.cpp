/*
 * Shows one note image in an image view. When the view joins a superview it takes the picture from
 * the image store under the URL's key, or puts up the placeholder and loads the URL. A data: or
 * file: URL is read on a background queue; any other goes through net::download. Each load takes a
 * new loadGeneration_ value, and a completion whose value is no longer current does nothing, which
 * is how cancelLoading and a newer load silence older replies. Decoded pictures go back into the
 * store.
 */
#include "editor/lv_image_view.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/pv_image_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text.h"
#include "platform/graphics/image.h"
#include "platform/net/download.h"
#include "platform/net/request.h"
#include "platform/ui/gesture.h"

namespace fs = std::filesystem;

namespace {

// One value for every view in the process; 0 means no override, and any positive count replaces
// kDownloadTimeout.
std::atomic<std::chrono::milliseconds::rep>& timeoutOverride() {
  static std::atomic<std::chrono::milliseconds::rep> ms{0};
  return ms;
}

// Only `text` is lowered, so `prefix` must be given in lower case: "DATA:x" matches "data:".
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a "file:" URL ("file:///p" or "file://localhost/p", percent-decoded); none for any
// other form (another host, a relative path, an encoded NUL).
std::optional<fs::path> filePath(std::string_view url) {
  url.remove_prefix(5);  // "file:"
  if (url.substr(0, 2) != "//") return std::nullopt;
  url.remove_prefix(2);
  // Removing nine characters keeps the slash, so "localhost/a" leaves "/a".
  if (startsWithNoCase(url, "localhost/")) url.remove_prefix(9);
  if (url.empty() || url.front() != '/') return std::nullopt;
  // The query and fragment are cut off before decoding, so an encoded "%3F" stays part of the file
  // name.
  url = url.substr(0, url.find_first_of("?#"));
  std::string decoded;
  for (size_t i = 0; i < url.size(); ++i) {
    // A "%" without two hex digits after it is copied as it is; "/a%20b" decodes to "/a b".
    if (url[i] == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0) {
      decoded.push_back(char(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2])));
      i += 2;
    } else {
      decoded.push_back(url[i]);
    }
  }
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return fs::path(decoded);
}

// Whether `path`, with links resolved, names a regular file inside `folder`.
bool isInside(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  // canonical resolves links and "..", so a path such as "<store>/../x" is compared by where it
  // really leads.
  const fs::path file = fs::canonical(path, error);
  if (error || !fs::is_regular_file(file, error)) return false;
  const fs::path root = fs::canonical(folder, error);
  if (error) return false;
  auto f = file.begin();
  // Compared component by component, so "/store2/a" is not inside "/store" although its text
  // begins with it.
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (f == file.end() || *f != *r) return false;
  }
  return f != file.end();
}

// The bytes of a data: URL, or of a file inside `storeFolder`; none when that cannot be read.
std::optional<std::string> readLocalBytes(const std::string& url, const fs::path& storeFolder) {
  if (startsWithNoCase(url, "data:")) return foundation::dataUrlBytes(url);
  const auto path = filePath(url);
  if (!path || !isInside(*path, storeFolder)) {
    foundation::debugLog("LVImageView refused a local image outside the image store");
    return std::nullopt;
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  // The last short read fails but still has a gcount, so its bytes are appended before the loop
  // ends. A file over kMaxDownloadBytes reads as nothing.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, size_t(in.gcount()));
    if (bytes.size() > LVImageView::kMaxDownloadBytes) return std::nullopt;
  }
  return bytes;
}

}  // namespace

LVImageView::LVImageView(const graphics::Rect& frame) : ui::ImageView(frame) {
  setContentMode(graphics::ContentMode::AspectFit);
  setUserInteractionEnabled(false);
  addGestureRecognizer(ui::TapGesture::create([](ui::TapGesture& tap) {
    // The cast fails, and the tap is dropped, when the recogniser sits on a view of another class.
    if (auto view = std::dynamic_pointer_cast<LVImageView>(tap.view())) view->imageTap();
  }));
}

PVImageCache& LVImageView::cache() const { return cache_ ? *cache_ : PVImageCache::sharedImageCache(); }

bool LVImageView::showsPlaceholder() const { return image() && image()->bundleName() == kPlaceholderImage; }

std::string LVImageView::getURL_KEY(const std::string& url) {
  const std::string base = net::imageBaseUrl();
  // With base B, the URL B + "202603/memo/d.jpg" gives the key "202603/memo/d.jpg".
  if (url.starts_with(base)) return url.substr(base.size());
  // A URL holding the base elsewhere than at its start does not come from notes this system writes;
  // it gets the part after the base's first occurrence, like the note images do.
  const size_t found = url.find(base);
  return found == std::string::npos ? url : url.substr(found + base.size());
}

void LVImageView::setDownloadTimeoutForTesting(std::chrono::milliseconds timeout) { timeoutOverride() = timeout.count(); }

void LVImageView::didMoveToSuperview() {
  // The loading_ test is what keeps a second lookup from starting another load while one runs.
  if (url_.empty() || loading_ || !superview()) return;
  const std::string key = getURL_KEY(url_);
  if (graphics::ImagePtr stored = cache().imageFromDiskCacheForKey(key)) {
    setImage(stored);
    held_ = stored->size();
    notifyDelegate();
    return;
  }
  // held_ is left as it is here, so the delegate hears zero on a first load and the previous size
  // otherwise.
  setImageNamed(kPlaceholderImage);
  notifyDelegate();
  loadImageAtURL(url_);
}

void LVImageView::loadImageAtURL(const std::string& url) {
  loading_ = true;
  // The value captured below is compared on the main thread. A later load or cancelLoading changes
  // it, and the older completion then returns at once.
  const uint64_t generation = ++loadGeneration_;
  // The view stays alive until its download ends (the completion holds it).
  auto self = std::static_pointer_cast<LVImageView>(shared_from_this());
  if (startsWithNoCase(url, "file:") || startsWithNoCase(url, "data:")) {
    const fs::path folder = cache().diskCachePath();
    // The worker hands its reference to the view over to the main thread, so the view never dies on it.
    foundation::dispatch::async(foundation::dispatch::Priority::Default, [self, url, folder, generation]() mutable {
      auto bytes = std::make_shared<std::optional<std::string>>(readLocalBytes(url, folder));
      foundation::dispatch::asyncMain([self = std::move(self), bytes, generation] {
        if (generation != self->loadGeneration_) return;
        self->loading_ = false;
        self->completeDownloadWithData(*bytes);
      });
    });
    return;
  }
  net::DownloadOptions options;
  const auto override = timeoutOverride().load();
  options.timeout = override > 0 ? std::chrono::milliseconds(override) : kDownloadTimeout;
  options.maxBodyBytes = kMaxDownloadBytes;
  options.acceptReply = [](int, const std::string& contentType) { return startsWithNoCase(contentType, "image"); };
  net::download(url, std::move(options), [self, generation](net::HttpResponse response) {
    if (generation != self->loadGeneration_) return;
    if (response.refused) {
      self->cancelLoading();  // not an image: the placeholder stays
      return;
    }
    self->loading_ = false;
    if (!response.arrived()) {
      foundation::debugLogf("LVImageView download failed: %s", response.transportError.c_str());
      return;  // the placeholder stays; the next lookup tries again
    }
    self->held_ = graphics::Size{-1, -1};
    self->completeDownloadWithData(std::move(response.body));
  });
}

void LVImageView::completeDownloadWithData(const std::optional<std::string>& bytes) {
  graphics::ImagePtr decoded;
  // Missing bytes leave `decoded` null, so the view is cleared and the delegate hears a zero size.
  if (bytes) decoded = graphics::decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  setImage(decoded);
  held_ = decoded ? decoded->size() : graphics::Size{};
  notifyDelegate();
  if (!decoded) {
    foundation::debugLogf("LVImageView could not decode the image of %s", url_.c_str());
    return;
  }
  // The key comes from url_, not from the URL passed to loadImageAtURL.
  if (!url_.empty()) {
    cache().storeImage_forKey_toDisk_complectBlock(decoded, getURL_KEY(url_), true, [](const fs::path&) {
      foundation::debugLog("LVImageView stored a downloaded image");
    });
  }
}

void LVImageView::cancelLoading() {
  loading_ = false;
  // Changing the generation makes a completion already under way return at once.
  ++loadGeneration_;
}

void LVImageView::imageTap() {
  // Taps on an empty view or on the placeholder change nothing and are not reported.
  if (!image() || showsPlaceholder()) return;
  setContentMode(graphics::ContentMode::AspectFill);
  if (auto delegate = delegate_.lock(); delegate && delegate->tapLazyImageView) delegate->tapLazyImageView(*this);
}

void LVImageView::notifyDelegate() {
  if (auto delegate = delegate_.lock(); delegate && delegate->lazyImageView_didChangeImageSize) {
    delegate->lazyImageView_didChangeImageSize(*this, held_);
  }
}
