#include "platform/net/transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace net {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One call from send() to its completion. Owned by the transport until it finishes.
struct Transfer {
  HttpCall call;
  Transport::Completion done;
  foundation::PendingWork pending;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_mime, MimeDeleter> mime;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  std::vector<std::string> blocks{1};  // the body as it arrives (see appendBody)
  std::size_t bodyBytes = 0;
  bool headChecked = false;
  bool refused = false;
  char errorText[CURL_ERROR_SIZE] = {};
};

int statusOf(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

std::string contentTypeOf(CURL* easy) {
  char* contentType = nullptr;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
  return contentType ? contentType : "";
}

// Asks the call's acceptReply once; false when the reply is refused.
bool acceptHead(Transfer& t) {
  if (t.headChecked) return !t.refused;
  t.headChecked = true;
  t.refused = t.call.acceptReply && !t.call.acceptReply(statusOf(t.easy.get()), contentTypeOf(t.easy.get()));
  return !t.refused;
}

// The body is kept in blocks so that growing it never copies what it holds: a growing string copies
// itself at each doubling, and the last copy, just short of a large body's end (or of the limit), holds
// the body twice. The first block is reserved from the announced length, within the limit (a plain
// body is then one allocation, never copied); past kBlockBytes more blocks of that size follow, each
// large enough to be mapped and given back on its own, and a body of several blocks is joined once
// at the end, each block freed as soon as it is copied.
constexpr std::size_t kBlockBytes = std::size_t{32} << 20;

void reserveBody(Transfer& t) {
  curl_off_t announced = -1;
  curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced <= 0) return;
  auto room = static_cast<std::size_t>(announced);
  if (t.call.maxBodyBytes != 0) room = std::min(room, t.call.maxBodyBytes);
  t.blocks.front().reserve(room);
}

// Called with the body's bytes as they arrive, inflated. Returning less than was given makes libcurl
// end the transfer with CURLE_WRITE_ERROR.
size_t appendBody(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  const size_t n = size * count;
  const bool first = !t->headChecked;
  if (!acceptHead(*t)) return 0;
  if (t->call.maxBodyBytes != 0 && n > t->call.maxBodyBytes - t->bodyBytes) {
    snprintf(t->errorText, sizeof t->errorText, "reply body over %zu bytes", t->call.maxBodyBytes);
    std::vector<std::string>().swap(t->blocks);  // the part read is of no use: give it back now
    return 0;
  }
  if (first) reserveBody(*t);
  std::string_view bytes(data, n);
  while (!bytes.empty()) {
    std::string& block = t->blocks.back();
    // The first block grows as a string does up to kBlockBytes (small replies stay small); a full
    // block is followed by a new one.
    const std::size_t room = std::max(block.capacity(), kBlockBytes) - block.size();
    if (room == 0) {
      t->blocks.emplace_back().reserve(kBlockBytes);
      continue;
    }
    const std::string_view part = bytes.substr(0, room);
    block.append(part);
    bytes.remove_prefix(part.size());
  }
  t->bodyBytes += n;
  return n;
}

// The body in one string: the first block itself when it is the only one.
std::string joinedBody(Transfer& t) {
  if (t.blocks.empty()) return {};
  if (t.blocks.size() == 1) return std::move(t.blocks.front());
  std::string body;
  body.reserve(t.bodyBytes);
  for (std::string& block : t.blocks) {
    body.append(block);
    std::string().swap(block);
  }
  t.blocks.clear();
  return body;
}

void attachMultipart(Transfer& t) {
  t.mime.reset(curl_mime_init(t.easy.get()));
  for (const MultipartPart& part : t.call.parts) {
    curl_mimepart* field = curl_mime_addpart(t.mime.get());
    curl_mime_name(field, part.name.c_str());
    curl_mime_data(field, part.value.data(), part.value.size());
    if (!part.fileName.empty()) {
      curl_mime_filename(field, part.fileName.c_str());
      curl_mime_type(field, "application/octet-stream");
    }
  }
  curl_easy_setopt(t.easy.get(), CURLOPT_MIMEPOST, t.mime.get());
}

// Prepares the easy handle of `t`; every pointer handed to libcurl lives in `t`.
void prepare(Transfer& t) {
  t.easy.reset(curl_easy_init());
  CURL* easy = t.easy.get();
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(easy, CURLOPT_URL, t.call.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.call.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  if (t.call.maxBodyBytes != 0) {
    // Refuses at once a reply whose Content-Length is over the limit.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.call.maxBodyBytes));
  }
  // gzip only, as a phone asks: offered every coding libcurl knows, a server may pick a costlier one.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  // No "Expect: 100-continue" round trip before larger bodies.
  t.headers.reset(curl_slist_append(nullptr, "Expect:"));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers.get());
  if (t.call.method == HttpMethod::Get) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (t.call.parts.empty()) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.call.formBody.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.call.formBody.size()));
  } else {
    attachMultipart(t);
  }
}

HttpResponse outcome(Transfer& t, CURLcode result) {
  HttpResponse response;
  // A reply without a body has not been through acceptHead yet.
  if (result == CURLE_OK) acceptHead(t);
  if (t.refused) {
    response.refused = true;
    response.status = statusOf(t.easy.get());
    response.contentType = contentTypeOf(t.easy.get());
    return response;
  }
  if (result != CURLE_OK) {
    response.transportError = t.errorText[0] ? t.errorText : curl_easy_strerror(result);
    return response;
  }
  response.status = statusOf(t.easy.get());
  response.contentType = contentTypeOf(t.easy.get());
  response.body = joinedBody(t);
  return response;
}

}  // namespace

struct Transport::Impl {
  explicit Impl(int limit) : maxInFlight(limit) {
    initCurlOnce();
    multi = curl_multi_init();
    thread = std::thread([this] { loop(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
    for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi, easy);
    running.clear();
    curl_multi_cleanup(multi);
  }

  void loop() {
    for (;;) {
      if (!admitWaiting()) return;
      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      // A finished transfer frees a slot: admit the next waiting call now rather than after the poll.
      if (finishDone() > 0) continue;
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  // Moves waiting calls into libcurl while fewer than maxInFlight run. Returns false when stopping.
  bool admitWaiting() {
    std::deque<std::unique_ptr<Transfer>> admitted;
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      while (inFlight < maxInFlight && !waiting.empty()) {
        admitted.push_back(std::move(waiting.front()));
        waiting.pop_front();
        ++inFlight;
      }
    }
    for (auto& transfer : admitted) {
      prepare(*transfer);
      CURL* easy = transfer->easy.get();
      running.emplace(easy, std::move(transfer));
      curl_multi_add_handle(multi, easy);
    }
    return true;
  }

  // Hands every finished transfer to the main loop. Returns how many finished.
  int finishDone() {
    int finished = 0;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      CURLcode result = message->data.result;
      auto node = running.extract(easy);
      assert(!node.empty());
      curl_multi_remove_handle(multi, easy);
      complete(std::move(node.mapped()), result);
      ++finished;
    }
    return finished;
  }

  void complete(std::unique_ptr<Transfer> transfer, CURLcode result) {
    struct Finished {
      Completion done;
      HttpResponse response;
      foundation::PendingWork pending;
    };
    auto finished = std::make_shared<Finished>(
        Finished{std::move(transfer->done), outcome(*transfer, result), std::move(transfer->pending)});
    {
      std::lock_guard lock(mutex);
      --inFlight;
    }
    foundation::RunLoop::main().post([finished] { finished->done(std::move(finished->response)); });
  }

  const int maxInFlight;
  CURLM* multi = nullptr;
  mutable std::mutex mutex;
  // Guarded by `mutex`.
  std::deque<std::unique_ptr<Transfer>> waiting;
  int inFlight = 0;
  bool stopping = false;
  // Network thread only.
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  std::thread thread;
};

Transport::Transport(int maxInFlight) : impl_(std::make_unique<Impl>(maxInFlight)) { assert(maxInFlight >= 1); }

Transport::~Transport() = default;

void Transport::send(HttpCall call, Completion done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->call = std::move(call);
  transfer->done = std::move(done);
  transfer->pending = foundation::PendingWork(&foundation::RunLoop::main());
  {
    std::lock_guard lock(impl_->mutex);
    impl_->waiting.push_back(std::move(transfer));
  }
  curl_multi_wakeup(impl_->multi);
}

int Transport::inFlightCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->inFlight;
}

int Transport::waitingCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->waiting.size();
}

}  // namespace net
