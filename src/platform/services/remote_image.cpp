/*
 * Fetches images for the process's loader and routes each answer to the view that asked.
 * HttpImageLoader sends a GET through its own transport with its time and size limits, decodes a
 * 2xx body on a dispatch queue and posts the image to the main run loop; a URL that is not http or
 * https fails on a later turn of that loop. setImageWithUrl gives each call a number and records
 * it per view in pendingLoads, so only the newest call's answer can reach the view.
 */
#include "platform/services/remote_image.h"

#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/request.h"
#include "platform/services/installable.h"
#include "platform/net/transport.h"
#include "platform/ui/image_view.h"

namespace services {
namespace {

bool isHttpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Posted rather than called, so `done` never runs inside load().
void failLater(RemoteImageLoader::Completion done) {
  foundation::RunLoop::main().post([done = std::move(done)] { done(nullptr); });
}

// The load each view waits for; a view's entry is replaced by a newer call and removed by its answer.
std::map<const ui::ImageView*, uint64_t>& pendingLoads() {
  // Keyed by the view's address; an entry is removed only by the callback of the load it names.
  static std::map<const ui::ImageView*, uint64_t> loads;
  return loads;
}

}  // namespace

RemoteImageLoader& RemoteImageLoader::shared() {
  return Installable<RemoteImageLoader>::get([] { return std::make_shared<HttpImageLoader>(); });
}

void RemoteImageLoader::install(std::shared_ptr<RemoteImageLoader> loader) {
  Installable<RemoteImageLoader>::install(std::move(loader));
}

HttpImageLoader::HttpImageLoader(std::chrono::milliseconds timeLimit, std::size_t maxBytes)
    : timeLimit_(timeLimit), maxBytes_(maxBytes), transport_(std::make_unique<net::Transport>(net::kMaxRequestsInFlight)) {}

HttpImageLoader::~HttpImageLoader() = default;

void HttpImageLoader::load(const std::string& url, Completion done) {
  if (!isHttpUrl(url)) {
    failLater(std::move(done));
    return;
  }
  net::HttpCall call;
  call.method = net::HttpMethod::Get;
  call.url = url;
  call.timeout = timeLimit_;
  call.maxBodyBytes = maxBytes_;
  transport_->send(std::move(call), [done = std::move(done)](net::HttpResponse response) mutable {
    // No response at all, or any status outside 200..299, ends the load with no image; a 304, for
    // example, fails here.
    if (!response.arrived() || response.status < 200 || response.status > 299) {
      foundation::debugLogf("remote image not loaded: %s",
                            response.arrived() ? ("HTTP " + std::to_string(response.status)).c_str()
                                               : response.transportError.c_str());
      done(nullptr);
      return;
    }
    // The body is moved into the decoding task, which runs off the transport's callback.
    foundation::dispatch::async(foundation::dispatch::Priority::Default,
                                [done = std::move(done), body = std::move(response.body)] {
                                  graphics::ImagePtr image = graphics::decodeImage(std::span<const uint8_t>(
                                      reinterpret_cast<const uint8_t*>(body.data()), body.size()));
                                  // A body that does not decode gives a null image, which `done`
                                  // receives as a failed load.
                                  foundation::RunLoop::main().post([done, image] { done(image); });
                                });
  });
}

void ScriptedImageLoader::load(const std::string& url, Completion done) {
  // Recorded before the lookup, so requested() also lists URLs that fail.
  requested_.push_back(url);
  auto it = images_.find(url);
  graphics::ImagePtr image = it == images_.end() ? nullptr : it->second;
  foundation::RunLoop::main().post([done = std::move(done), image] { done(image); });
}

void setImageWithUrl(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                     graphics::ImagePtr placeholder, RemoteImageLoader& loader) {
  // Numbers start at 1 and rise with every call, across all views.
  static uint64_t nextLoad = 1;
  const uint64_t load = nextLoad++;
  const ui::ImageView* key = view.get();
  // Overwrites an earlier call's number: if one view gets loads 3 then 4, the answer to 3 finds 4
  // here and is dropped, leaving 4's entry in place.
  pendingLoads()[key] = load;
  view->setImage(std::move(placeholder));
  std::weak_ptr<ui::ImageView> weak = view;
  // The raw key is only looked up in the map, never dereferenced; the view itself is reached
  // through the weak pointer.
  loader.load(url, [weak, key, load](graphics::ImagePtr image) {
    auto it = pendingLoads().find(key);
    if (it == pendingLoads().end() || it->second != load) return;
    pendingLoads().erase(it);
    auto view = weak.lock();
    // The entry is already erased, so a failed load or a destroyed view leaves the placeholder and
    // nothing pending.
    if (view && image) view->setImage(std::move(image));
  });
}

}  // namespace services
