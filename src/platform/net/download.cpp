/*
 * Turns a URL and options into a GET call sent on a transport of kMaxDownloadsInFlight slots
 * shared by every download.
 */
#include "platform/net/download.h"

namespace net {
namespace {

Transport& downloadTransport() {
  // A function-local static, made once on first use.
  static Transport transport(kMaxDownloadsInFlight);
  return transport;
}

}  // namespace

void download(std::string url, DownloadOptions options, Transport::Completion done) {
  HttpCall call;
  call.method = HttpMethod::Get;
  call.url = std::move(url);
  call.timeout = options.timeout;
  call.acceptReply = std::move(options.acceptReply);
  call.maxBodyBytes = options.maxBodyBytes;
  downloadTransport().send(std::move(call), std::move(done));
}

}  // namespace net
