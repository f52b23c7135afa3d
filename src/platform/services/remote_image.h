// Remote images: a loader that fetches and decodes an image by URL, and the image view extension that
// shows a placeholder until the image has arrived.
//
// A load fails (and the view keeps its placeholder) for a URL that is not http or https, a transport
// error or a status other than 2xx, a body over the size limit, a reply slower than the time limit, and
// bytes that do not decode as an image within the image layer's limits.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/image.h"

namespace net {
class Transport;
}
namespace ui {
class ImageView;
}

namespace services {

class RemoteImageLoader {
 public:
  // The image, or none when the load failed.
  using Completion = std::function<void(graphics::ImagePtr)>;

  virtual ~RemoteImageLoader() = default;

  // The loader of the process: the installed one, else an HttpImageLoader made on first use.
  static RemoteImageLoader& shared();
  static void install(std::shared_ptr<RemoteImageLoader> loader);

  // Main thread. `done` runs on the main run loop, never inside the call.
  virtual void load(const std::string& url, Completion done) = 0;
};

// Through our HTTP layer (a GET on a transport of its own); decoding runs off the main thread.
class HttpImageLoader final : public RemoteImageLoader {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{10'000};
  static constexpr std::size_t kDefaultMaxBytes = 10 * 1024 * 1024;

  explicit HttpImageLoader(std::chrono::milliseconds timeLimit = kDefaultTimeLimit,
                           std::size_t maxBytes = kDefaultMaxBytes);
  ~HttpImageLoader() override;

  void load(const std::string& url, Completion done) override;

 private:
  std::chrono::milliseconds timeLimit_;
  std::size_t maxBytes_;
  std::unique_ptr<net::Transport> transport_;
};

// Answers from a table the test fills; a URL not in the table fails. Every asked URL is recorded.
class ScriptedImageLoader final : public RemoteImageLoader {
 public:
  void set(const std::string& url, graphics::ImagePtr image) { images_[url] = std::move(image); }
  void load(const std::string& url, Completion done) override;
  const std::vector<std::string>& requested() const { return requested_; }

 private:
  std::map<std::string, graphics::ImagePtr> images_;
  std::vector<std::string> requested_;
};

// Shows `placeholder` in `view` at once, then the image at `url` when it has loaded. A failed load keeps
// the placeholder; a later call for the same view replaces this one (its answer is then ignored). The
// view is held weakly. Main thread.
void setImageWithUrl(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                     graphics::ImagePtr placeholder, RemoteImageLoader& loader = RemoteImageLoader::shared());

}  // namespace services
