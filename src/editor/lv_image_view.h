// The note image view: one image of a rendered note question or answer.
//
// When added to a superview it looks its URL's key up in the image store; only when the store has
// nothing does it show the placeholder (the bundle image "image_loading"), download the URL and keep the
// decoded picture in the store under that key, so that each note image is fetched once per store
// lifetime. A tap on a loaded picture (not the placeholder) switches to aspect fill and is reported to
// the delegate.
//
// Downloads: an http(s) URL through the network layer's download transport with a time limit of
// kDownloadTimeout; a reply whose content type does not begin with "image" is cancelled as soon as its
// head arrives. A data: URL is decoded, and a file: URL read, on a global queue; a file is read only when
// it lies inside the image store's folder (after resolving links), any other local path reads as
// nothing. Bytes that do not decode (garbage, or an image over the image layer's limits) leave the view
// empty and tell the delegate a zero size. A running download keeps the view alive until it ends, and a
// second lookup while it runs starts nothing.
//
// Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/ui/image_view.h"

class PVImageCache;
class LVImageView;

// Both operations are optional: an empty function is not answered.
struct LVImageViewDelegate {
  // The held image size after a picture was taken from the store, after the placeholder was put up and
  // after a download finished.
  std::function<void(LVImageView& view, graphics::Size size)> lazyImageView_didChangeImageSize;
  // A loaded picture was tapped.
  std::function<void(LVImageView& view)> tapLazyImageView;
};

class LVImageView : public ui::ImageView {
 public:
  static constexpr std::chrono::milliseconds kDownloadTimeout{10'000};
  static constexpr const char* kPlaceholderImage = "image_loading";
  // Replies longer than this are cancelled (no image within the decode limits needs more).
  static constexpr size_t kMaxDownloadBytes = 64u << 20;

  // Aspect fit, with a tap recogniser; user interaction stays off until the creator switches it on.
  explicit LVImageView(const graphics::Rect& frame = {});
  static std::shared_ptr<LVImageView> initWithFrame(const graphics::Rect& frame) {
    return std::make_shared<LVImageView>(frame);
  }

  // Setting the URL starts nothing by itself.
  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  std::shared_ptr<LVImageViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVImageViewDelegate> delegate) { delegate_ = std::move(delegate); }
  // The store the view reads and writes; none (the default) is the shared one.
  // REQUIRES: a given store outlives the view's downloads.
  void setImageCache(PVImageCache* cache) { cache_ = cache; }

  // Zero at first; -1 by -1 from an accepted reply until its bytes are decoded; then the image's size.
  graphics::Size heldImageSize() const { return held_; }
  bool isLoading() const { return loading_; }
  // Whether the view shows the placeholder.
  bool showsPlaceholder() const;

  // The store key of a URL: its text after the image base URL (the setting the editor's save uses), or
  // the whole text when it does not contain that base URL.
  static std::string getURL_KEY(const std::string& url);

  void loadImageAtURL(const std::string& url);
  // Decodes the bytes (none: reading failed), shows the result, tells the delegate, stores the image.
  void completeDownloadWithData(const std::optional<std::string>& bytes);
  void cancelLoading();
  void imageTap();

  // Tests shorten the download time limit; 0 restores kDownloadTimeout.
  static void setDownloadTimeoutForTesting(std::chrono::milliseconds timeout);

 protected:
  void didMoveToSuperview() override;

 private:
  PVImageCache& cache() const;
  void notifyDelegate();
  void readLocal(const std::string& url);

  std::string url_;
  std::weak_ptr<LVImageViewDelegate> delegate_;
  PVImageCache* cache_ = nullptr;
  graphics::Size held_;
  bool loading_ = false;
  uint64_t loadGeneration_ = 0;  // a cancelled download's late completion is ignored
};
