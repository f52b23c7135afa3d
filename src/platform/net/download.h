// Downloads: GETs of whole resources (note images), on a transport of their own so that they never wait
// behind, or hold up, the request layer's calls. At most kMaxDownloadsInFlight run at once; later ones
// wait in order. Completions run on the main run loop; a download in flight holds
// foundation::PendingWork.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/net/transport.h"

namespace net {

inline constexpr int kMaxDownloadsInFlight = 4;

struct DownloadOptions {
  std::chrono::milliseconds timeout{60'000};
  // See HttpCall::acceptReply and HttpCall::maxBodyBytes.
  std::function<bool(int status, const std::string& contentType)> acceptReply;
  std::size_t maxBodyBytes = 0;
};

// Thread-safe. GETs `url`; `done` runs on the main run loop with the outcome.
void download(std::string url, DownloadOptions options, Transport::Completion done);

}  // namespace net
