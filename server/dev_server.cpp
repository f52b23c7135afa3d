#include "server/dev_server.h"
#include "server/knowledge_library.h"

#include <httplib.h>
#include <netdb.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "server/compression.h"
#include "server/connection_loop.h"
#include "server/crypto.h"
#include "server/fault_book.h"
#include "server/object_files.h"
#include "server/service.h"

namespace devserver {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kApiPrefix = "/api";
constexpr int kWorkerThreads = 16;

// The exchange the calling worker is answering (see HttpServer::answer).
thread_local Exchange* currentExchange = nullptr;

// Ends the connection in the middle of the reply: its head promises a body that never comes, so
// the client sees a transport failure. Closing without sending anything would not do: HTTP clients
// send a request again on their own when a reused connection closes before any byte of the reply.
void dropConnection() {
  if (currentExchange) currentExchange->dropReply = true;
}

// The body of a request, read by the handler itself, so that one limit holds for every kind of
// body (the HTTP library would refuse URL-encoded bodies far below the service's own limit, and
// apply none to multipart ones).
struct Body {
  enum class Outcome { Read, TooLarge, Malformed };
  Outcome outcome = Outcome::Read;
  bool multipart = false;
  // The query's fields, then the body's (URL-encoded fields or multipart parts, a file's bytes
  // included); the first value of a name wins. Empty unless read.
  Form form;
};

Body readBody(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit) {
  Body body;
  body.multipart = req.is_multipart_form_data();
  std::size_t total = 0;
  auto within = [&total, limit](std::size_t size) { return (total += size) <= limit; };
  Form fields;
  bool read = false;
  if (body.multipart) {
    std::string* part = nullptr;  // the value being read; none for a repeated name
    read = reader(
        [&](const httplib::MultipartFormData& header) {
          auto [it, added] = fields.emplace(header.name, std::string());
          part = added ? &it->second : nullptr;
          return within(header.name.size() + header.filename.size() + header.content_type.size());
        },
        [&](const char* data, std::size_t size) {
          if (!within(size)) return false;
          if (part) part->append(data, size);
          return true;
        });
  } else {
    std::string text;
    read = reader([&](const char* data, std::size_t size) {
      if (!within(size)) return false;
      text.append(data, size);
      return true;
    });
    if (read && req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
      httplib::Params params;
      httplib::detail::parse_query_text(text, params);
      for (auto& [name, value] : params) fields.emplace(name, std::move(value));
    }
  }
  if (total > limit) {
    body.outcome = Body::Outcome::TooLarge;
  } else if (!read) {
    body.outcome = Body::Outcome::Malformed;
  } else {
    for (const auto& [name, value] : req.params) body.form.emplace(name, value);
    body.form.merge(fields);
  }
  return body;
}

// Sets the reply's body: gzip-compressed when it is worth it and the client accepts gzip, else as
// it is. (The library never sees the request's Accept-Encoding, so it adds no coding of its own.)
void setReply(httplib::Response& res, std::string body, const std::string& type) {
  if (worthCompressing(type, body.size())) {
    res.set_header("Vary", "Accept-Encoding");
    if (currentExchange && acceptsGzip(currentExchange->acceptEncoding)) {
      body = gzip(body);
      res.set_header("Content-Encoding", "gzip");
    }
  }
  res.set_content(body, type);
}

std::string errorBody(std::string_view message) { return nlohmann::json{{"error", message}}.dump(); }

// The refusal envelope for an error reply the HTTP library or the connection loop made.
std::string libraryRefusal(int status) {
  switch (status) {
    case 404: return Service::refusalText(kNotFound, "未知的接口");
    case 408: return Service::refusalText(kBadRequest, "请求超时");
    case 413: return Service::refusalText(kBadRequest, "请求内容过大");
    case 500: return Service::refusalText(kServerError, "服务器内部错误");
    default: return Service::refusalText(kBadRequest, "请求格式错误");
  }
}

std::string contentTypeOfKey(const std::string& key) {
  auto endsWith = [&key](std::string_view suffix) {
    return key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (endsWith(".jpg") || endsWith(".jpeg")) return "image/jpeg";
  if (endsWith(".png")) return "image/png";
  return "application/octet-stream";
}

std::filesystem::path temporaryFolder() {
  return std::filesystem::temp_directory_path() / ("varnelo-devserver-" + crypto::randomHex(8));
}

// The address and port of one end of a connection.
void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, raw, &size) : ::getsockname(fd, raw, &size)) != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(raw, size, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// A request as the connection loop received it, and the reply the library writes, both in memory.
class ExchangeStream final : public httplib::Stream {
 public:
  explicit ExchangeStream(Exchange& exchange) : exchange_(exchange) {}

  bool is_readable() const override { return read_ < exchange_.request.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, exchange_.request.size() - read_);
    std::memcpy(ptr, exchange_.request.data() + read_, n);
    read_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    exchange_.reply.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(socket(), true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(socket(), false, ip, port); }
  socket_t socket() const override { return exchange_.socket; }

 private:
  Exchange& exchange_;
  std::size_t read_ = 0;
};

// The HTTP library's routing and request parsing, with the connection loop in place of its own
// connection handling (a blocking read per worker, which slow clients could hold for good).
class HttpServer final : public httplib::Server {
 public:
  HttpServer(const ConnectionLoop::Limits& limits, int workers)
      : loop_(limits, workers, [this](Exchange& exchange) { answer(exchange); }, libraryRefusal) {
    new_task_queue = [this] { return new LoopQueue(loop_); };
  }

  // The library hands each accepted connection to its task queue; this one passes it straight on
  // to the loop's thread, and at the end of listening lets the loop finish.
  class LoopQueue final : public httplib::TaskQueue {
   public:
    explicit LoopQueue(ConnectionLoop& loop) : loop_(loop) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { loop_.shutdown(); }

   private:
    ConnectionLoop& loop_;
  };

  // The library listens with a backlog of 5, so a burst of connections would wait for SYN
  // retransmissions (a second or more) while the loop is idle. REQUIRES: bound.
  void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    loop_.adopt(sock);
    return true;
  }

  // On a worker, with the whole request at hand.
  void answer(Exchange& exchange) {
    ExchangeStream stream(exchange);
    currentExchange = &exchange;
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    currentExchange = nullptr;
  }

  ConnectionLoop loop_;
};

}  // namespace

struct DevServer::Impl {
  using Action = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit Impl(Options opts)
      : options(std::move(opts)),
        ownsFolder(options.dataFolder.empty()),
        folder(ownsFolder ? temporaryFolder() : options.dataFolder) {
    try {
      makePrivateFolder(folder);
      service = std::make_unique<Service>(folder / "devserver.sqlite", options.passwordIterations,
                                          options.educationPhase, options.uploadTokenLifetime,
                                          options.sessionIdleLifetime, options.clock);
      objects = std::make_unique<ObjectFiles>(folder / "objects");
    } catch (...) {
      removeOwnFolder();
      throw;
    }
  }

  void removeOwnFolder() {
    if (!ownsFolder) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  ~Impl() {
    service.reset();
    removeOwnFolder();
  }

  void serve(const std::string& path, const httplib::Request& req, httplib::Response& res, const Form& form,
             const Action& action);
  void answerApi(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
  void upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
  void image(const httplib::Request& req, httplib::Response& res);
  void qq(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
  void configure();

  Options options;
  bool ownsFolder;
  std::filesystem::path folder;
  std::unique_ptr<Service> service;
  std::unique_ptr<ObjectFiles> objects;
  FaultBook faults;
  RequestLog log;
  std::unique_ptr<HttpServer> http;
  std::thread thread;
  int port = 0;
};

// Records the request, applies the path's scripted fault and runs the action (unless the fault
// answers in its place).
void DevServer::Impl::serve(const std::string& path, const httplib::Request& req, httplib::Response& res,
                            const Form& form, const Action& action) {
  log.record(path, form);
  struct Answered {
    RequestLog& log;
    const std::string& path;
    ~Answered() { log.recordAnswered(path); }
  } answered{log, path};
  const std::optional<Fault> fault = faults.take(path);
  if (fault) {
    switch (fault->kind()) {
      case Fault::Kind::ReplyCode:
        setReply(res, Service::refusalText(fault->code(), fault->text()), kJson);
        return;
      case Fault::Kind::HttpStatus:
        res.status = fault->status();
        setReply(res, fault->text(), fault->contentType());
        return;
      case Fault::Kind::Body:
        setReply(res, fault->text(), fault->contentType());
        return;
      case Fault::Kind::Hold:
        faults.hold(path);
        break;
      case Fault::Kind::Delay:
        faults.delay(fault->duration());
        break;
      case Fault::Kind::DropReply:
        break;
    }
  }
  try {
    action(req, res);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "devserver: %s failed: %s\n", path.c_str(), error.what());
    res = httplib::Response();
    res.status = 500;
    setReply(res, Service::refusalText(kServerError, "服务器内部错误"), kJson);
  }
  if (fault && fault->kind() == Fault::Kind::DropReply) dropConnection();
}

void DevServer::Impl::answerApi(const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
  const std::string path = req.matches[1];
  if (!service->knowsPath(path)) {
    res.status = 404;
    setReply(res, Service::refusalText(kNotFound, "未知的接口"), kJson);
    return;
  }
  const Body body = readBody(req, reader, options.maxFormBytes);
  serve(path, req, res, body.form, [this, &path, &body](const httplib::Request&, httplib::Response& response) {
    response.status = 200;
    switch (body.outcome) {
      case Body::Outcome::TooLarge:
        return setReply(response, Service::refusalText(kBadRequest, "请求内容过大"), kJson);
      case Body::Outcome::Malformed:
        return setReply(response, Service::refusalText(kBadRequest, "请求格式错误"), kJson);
      case Body::Outcome::Read:
        return setReply(response, service->answer(path, body.form), kJson);
    }
  });
}

void DevServer::Impl::upload(const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
  const Body body = readBody(req, reader, options.maxUploadBytes);
  serve(kUploadPath, req, res, body.form, [this, &body](const httplib::Request&, httplib::Response& response) {
    auto fail = [&](int status, std::string_view message) {
      response.status = status;
      setReply(response, errorBody(message), kJson);
    };
    if (body.outcome == Body::Outcome::TooLarge) return fail(413, "too large");
    const Form& form = body.form;
    if (body.outcome != Body::Outcome::Read || !body.multipart || !form.count("token") || !form.count("key") ||
        !form.count("file")) {
      return fail(400, "multipart/form-data with token, key and file expected");
    }
    const auto owner = service->uploadTokenOwner(form.at("token"));
    if (!owner) return fail(401, "bad token");
    const std::string& key = form.at("key");
    if (!ObjectFiles::validKey(key)) return fail(400, "bad key");
    if (key.starts_with(library::kImageKeyPrefix)) return fail(403, "key belongs to the library");
    const std::string& bytes = form.at("file");
    if (!service->claimObject(key, *owner, bytes.size())) return fail(403, "key belongs to another user");
    if (!objects->put(key, bytes)) return fail(500, "not stored");
    response.status = 200;
    setReply(response, nlohmann::json{{"key", key}}.dump(), kJson);
  });
}

void DevServer::Impl::image(const httplib::Request& req, httplib::Response& res) {
  serve(kImagePath, req, res, {}, [this](const httplib::Request& request, httplib::Response& response) {
    const std::string key = request.matches[1];
    // A stored object is sent from its file as the client takes it, never read into memory: the
    // library writes the head (with the one byte range asked for, if any) and hands the range to the
    // connection, which sends it from the file.
    if (!key.starts_with(library::kImageKeyPrefix) && ObjectFiles::validKey(key) && currentExchange) {
      if (auto file = objects->open(key)) {
        auto body = std::make_shared<FileBody>(file->fd, 0, file->size);
        response.set_content_provider(
            file->size, contentTypeOfKey(key),
            [exchange = currentExchange, body](std::size_t offset, std::size_t length, httplib::DataSink&) {
              body->offset = offset;
              body->length = length;
              exchange->fileBody = body;
              return false;  // ends the library's writing after the head: the rest is the connection's
            });
        return;
      }
    }
    // The library's images are drawn on request.
    const auto bytes = key.starts_with(library::kImageKeyPrefix) ? library::imageForKey(key) : std::nullopt;
    if (!bytes) {
      response.status = 404;
      setReply(response, errorBody("not found"), kJson);
      return;
    }
    setReply(response, *bytes, contentTypeOfKey(key));
  });
}

// The QQ open platform's stand-in: GET authorize (the page), POST authorize (the decision), POST token,
// POST user/get_user_info. Faults and the request log use the whole path ("/qq/token").
void DevServer::Impl::qq(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
  const std::string path = req.path;
  Form form;
  if (reader) {
    Body body = readBody(req, *reader, options.maxFormBytes);
    if (body.outcome != Body::Outcome::Read) {
      res.status = body.outcome == Body::Outcome::TooLarge ? 413 : 400;
      setReply(res, errorBody("bad request"), kJson);
      return;
    }
    form = std::move(body.form);
  } else {
    for (const auto& [name, value] : req.params) form.emplace(name, value);
  }
  serve(path, req, res, form, [this, &path, &form, get = reader == nullptr](const httplib::Request&,
                                                                             httplib::Response& response) {
    const std::string_view sub = std::string_view(path).substr(std::string_view(kQQPath).size());
    Service::WebReply reply;
    if (sub == "/authorize") {
      reply = get ? service->qqAuthorizePage(form) : service->qqAuthorize(form);
    } else if (sub == "/token" && !get) {
      reply = service->qqToken(form);
    } else if (sub == "/user/get_user_info" && !get) {
      reply = service->qqUserInfo(form);
    } else {
      reply = {404, kJson, errorBody("not found"), {}};
    }
    response.status = reply.status;
    if (!reply.location.empty()) response.set_header("Location", reply.location);
    response.set_header("Cache-Control", "no-store");
    setReply(response, reply.body, reply.contentType);
  });
}

void DevServer::Impl::configure() {
  http->set_payload_max_length(options.maxUploadBytes);
  using Reader = httplib::Server::HandlerWithContentReader;
  http->Post(std::string(kApiPrefix) + "(/.+)", Reader([this](const auto& req, auto& res, const auto& reader) {
               answerApi(req, res, reader);
             }));
  http->Post(kUploadPath, Reader([this](const auto& req, auto& res, const auto& reader) { upload(req, res, reader); }));
  http->Get(std::string(kImagePath) + "/(.+)", [this](const auto& req, auto& res) { image(req, res); });
  http->Get(std::string(kQQPath) + "/.+", [this](const auto& req, auto& res) { qq(req, res, nullptr); });
  http->Post(std::string(kQQPath) + "/.+", Reader([this](const auto& req, auto& res, const auto& reader) {
               qq(req, res, &reader);
             }));
  // Every reply of a handler of ours carries a content type (a scripted empty body included) and
  // goes out as made; an error reply without one was made by the library (no route, a malformed
  // request, an escaped exception) and gets a refusal envelope.
  http->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.has_header("Content-Type")) return httplib::Server::HandlerResponse::Unhandled;
        setReply(res, libraryRefusal(res.status), kJson);
        return httplib::Server::HandlerResponse::Handled;
      }));
}

DevServer::DevServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DevServer::~DevServer() { stop(); }

void DevServer::start() {
  if (impl_->http) throw std::logic_error("devserver: already started");
  const Options& options = impl_->options;
  ConnectionLoop::Limits limits;
  limits.maxBodyBytes = options.maxUploadBytes;
  limits.arrivalTimeout = options.requestTimeout;
  limits.sendTimeout = options.requestTimeout;
  impl_->http = std::make_unique<HttpServer>(limits, kWorkerThreads);
  impl_->configure();
  // Address reuse only: the library's default also sets SO_REUSEPORT, which would let a second copy of
  // the service bind a port the first one listens on and have the kernel split the connections
  // between them, instead of failing so that the caller can pick another port.
  impl_->http->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const int port = options.port == 0 ? impl_->http->bind_to_any_port(options.host)
                                     : (impl_->http->bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    impl_->http.reset();
    throw std::runtime_error("devserver: cannot listen on " + options.host + ":" + std::to_string(options.port));
  }
  impl_->http->widenBacklog();
  impl_->port = port;
  impl_->service->setImageBaseUrl(imageBaseUrl());
  impl_->service->setQQOpenPlatform(options.qqAppId, qqOpenPlatformUrl());
  auto listening = std::make_shared<std::atomic<bool>>(true);
  impl_->thread = std::thread([server = impl_->http.get(), listening] {
    server->listen_after_bind();
    *listening = false;
  });
  // A stop() before the loop runs would be missed by the library; wait until it runs (or failed).
  while (!impl_->http->is_running() && *listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void DevServer::stop() {
  if (!impl_->http) return;
  impl_->faults.shutdown();
  impl_->http->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int DevServer::port() const { return impl_->port; }

std::string DevServer::baseUrl() const { return "http://" + impl_->options.host + ":" + std::to_string(port()); }

std::string DevServer::apiBaseUrl() const { return baseUrl() + kApiPrefix; }

std::string DevServer::uploadUrl() const { return baseUrl() + kUploadPath; }

std::string DevServer::imageBaseUrl() const { return baseUrl() + kImagePath + "/"; }

std::string DevServer::qqOpenPlatformUrl() const { return baseUrl() + kQQPath; }

const std::filesystem::path& DevServer::dataFolder() const { return impl_->folder; }

void DevServer::script(const std::string& path, const Fault& fault) { impl_->faults.script(path, fault); }

void DevServer::clearFaults() { impl_->faults.clear(); }

void DevServer::release(const std::string& path, int count) { impl_->faults.release(path, count); }

int DevServer::heldCount(const std::string& path) const { return impl_->faults.heldCount(path); }

bool DevServer::waitUntilHeld(const std::string& path, int count, std::chrono::milliseconds timeout) const {
  return impl_->faults.waitUntilHeld(path, count, timeout);
}

std::vector<Form> DevServer::received(const std::string& path) const { return impl_->log.received(path); }

int DevServer::receivedCount(const std::string& path) const { return impl_->log.count(path); }
int DevServer::answeredCount(const std::string& path) const { return impl_->log.answeredCount(path); }

std::optional<std::string> DevServer::userIdForEmail(const std::string& email) const {
  return impl_->service->userIdForEmail(email);
}

std::optional<std::string> DevServer::userIdForOpenId(const std::string& openId) const {
  return impl_->service->userIdForOpenId(openId);
}

std::string DevServer::educationPhase(const std::string& userId) const {
  return impl_->service->educationPhase(userId);
}

int DevServer::setCount(const std::string& userId) const { return impl_->service->setCount(userId); }

int DevServer::noteCount(const std::string& userId) const { return impl_->service->noteCount(userId); }

std::vector<StoredSet> DevServer::sets(const std::string& userId) const { return impl_->service->sets(userId); }

std::vector<StoredNote> DevServer::notes(const std::string& userId) const { return impl_->service->notes(userId); }

std::optional<StoredNote> DevServer::note(const std::string& memoId) const { return impl_->service->note(memoId); }

int DevServer::reviewLogCount(const std::string& userId) const { return impl_->service->reviewLogCount(userId); }

std::vector<StoredFeedback> DevServer::feedback() const { return impl_->service->feedback(); }

std::vector<std::string> DevServer::passwordResetRequests() const { return impl_->service->passwordResetRequests(); }

std::optional<std::string> DevServer::object(const std::string& key) const {
  return ObjectFiles::validKey(key) ? impl_->objects->get(key) : std::nullopt;
}

}  // namespace devserver
