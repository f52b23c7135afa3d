#include "server/dev_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "server/crypto.h"
#include "server/fault_book.h"
#include "server/object_files.h"
#include "server/service.h"

namespace devserver {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kApiPrefix = "/api";
constexpr int kWorkerThreads = 16;

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// The accepted connection a request came in on, found among the process's sockets by its two
// ports (the HTTP library does not hand its socket to handlers); -1 when not found.
int connectionSocket(const httplib::Request& req) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
      continue;
    }
    if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) return fd;
  }
  return -1;
}

// Ends the connection in the middle of a reply: its head promises a body that never comes, so the
// client sees a transport failure. Closing without sending anything would not do: HTTP clients
// send a request again on their own when a reused connection closes before any byte of the reply.
// The library's write of the real response then fails and it closes the socket itself.
void dropConnection(const httplib::Request& req) {
  const int fd = connectionSocket(req);
  if (fd < 0) return;
  static constexpr std::string_view kHead =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n";
  (void)::send(fd, kHead.data(), kHead.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_RDWR);
}

Form formOf(const httplib::Request& req) {
  Form form;
  for (const auto& [name, value] : req.params) form.emplace(name, value);  // the first value of a name wins
  for (const auto& [name, part] : req.files) form.emplace(name, part.content);
  return form;
}

std::string errorBody(std::string_view message) { return nlohmann::json{{"error", message}}.dump(); }

// The refusal envelope for an error reply the HTTP library made itself.
std::string libraryRefusal(int status) {
  switch (status) {
    case 404: return Service::refusalText(kNotFound, "未知的接口");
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
                                          options.educationPhase, options.uploadTokenLifetime);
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

  void serve(const std::string& path, const httplib::Request& req, httplib::Response& res, const Action& action);
  void answerApi(const httplib::Request& req, httplib::Response& res);
  void upload(const httplib::Request& req, httplib::Response& res);
  void image(const httplib::Request& req, httplib::Response& res);
  void configure();

  Options options;
  bool ownsFolder;
  std::filesystem::path folder;
  std::unique_ptr<Service> service;
  std::unique_ptr<ObjectFiles> objects;
  FaultBook faults;
  RequestLog log;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  int port = 0;
};

// Records the request, applies the path's scripted fault and runs the action (unless the fault
// answers in its place).
void DevServer::Impl::serve(const std::string& path, const httplib::Request& req, httplib::Response& res,
                            const Action& action) {
  log.record(path, formOf(req));
  const std::optional<Fault> fault = faults.take(path);
  if (fault) {
    switch (fault->kind()) {
      case Fault::Kind::ReplyCode:
        res.set_content(Service::refusalText(fault->code(), fault->text()), kJson);
        return;
      case Fault::Kind::HttpStatus:
        res.status = fault->status();
        res.set_content(fault->text(), fault->contentType().c_str());
        return;
      case Fault::Kind::Body:
        res.set_content(fault->text(), fault->contentType().c_str());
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
    res.status = 500;
    res.set_content(Service::refusalText(kServerError, "服务器内部错误"), kJson);
  }
  if (fault && fault->kind() == Fault::Kind::DropReply) dropConnection(req);
}

void DevServer::Impl::answerApi(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.matches[1];
  if (!service->knowsPath(path)) {
    res.status = 404;
    res.set_content(Service::refusalText(kNotFound, "未知的接口"), kJson);
    return;
  }
  serve(path, req, res, [this, &path](const httplib::Request& request, httplib::Response& response) {
    if (request.body.size() > options.maxFormBytes) {
      response.set_content(Service::refusalText(kBadRequest, "请求内容过大"), kJson);
      return;
    }
    response.set_content(service->answer(path, formOf(request)), kJson);
  });
}

void DevServer::Impl::upload(const httplib::Request& req, httplib::Response& res) {
  serve(kUploadPath, req, res, [this](const httplib::Request& request, httplib::Response& response) {
    auto fail = [&response](int status, std::string_view message) {
      response.status = status;
      response.set_content(errorBody(message), kJson);
    };
    if (!request.is_multipart_form_data() || !request.has_file("token") || !request.has_file("key") ||
        !request.has_file("file")) {
      return fail(400, "multipart/form-data with token, key and file expected");
    }
    const auto owner = service->uploadTokenOwner(request.get_file_value("token").content);
    if (!owner) return fail(401, "bad token");
    const std::string key = request.get_file_value("key").content;
    if (!ObjectFiles::validKey(key)) return fail(400, "bad key");
    const std::string bytes = request.get_file_value("file").content;
    if (!service->claimObject(key, *owner, bytes.size())) return fail(403, "key belongs to another user");
    if (!objects->put(key, bytes)) return fail(500, "not stored");
    response.set_content(nlohmann::json{{"key", key}}.dump(), kJson);
  });
}

void DevServer::Impl::image(const httplib::Request& req, httplib::Response& res) {
  serve(kImagePath, req, res, [this](const httplib::Request& request, httplib::Response& response) {
    const std::string key = request.matches[1];
    const auto bytes = ObjectFiles::validKey(key) ? objects->get(key) : std::nullopt;
    if (!bytes) {
      response.status = 404;
      response.set_content(errorBody("not found"), kJson);
      return;
    }
    response.set_content(*bytes, contentTypeOfKey(key).c_str());
  });
}

void DevServer::Impl::configure() {
  http->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  http->set_payload_max_length(options.maxUploadBytes);
  // One request per connection: an idle kept-alive connection of a client (libcurl keeps them)
  // would hold stop() for the library's keep-alive timeout of 5 s.
  http->set_keep_alive_max_count(1);
  http->Post(std::string(kApiPrefix) + "(/.+)", [this](const auto& req, auto& res) { answerApi(req, res); });
  http->Post(kUploadPath, [this](const auto& req, auto& res) { upload(req, res); });
  http->Get(std::string(kImagePath) + "/(.+)", [this](const auto& req, auto& res) { image(req, res); });
  // Every reply of a handler of ours carries a content type (a scripted empty body included) and
  // goes out as made; an error reply without one was made by the library (no route, a body over
  // the hard limit, a malformed request, an escaped exception) and gets a refusal envelope.
  http->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (res.has_header("Content-Type")) return httplib::Server::HandlerResponse::Unhandled;
    res.set_content(libraryRefusal(res.status), kJson);
    return httplib::Server::HandlerResponse::Handled;
  }));
}

DevServer::DevServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DevServer::~DevServer() { stop(); }

void DevServer::start() {
  if (impl_->http) throw std::logic_error("devserver: already started");
  impl_->http = std::make_unique<httplib::Server>();
  impl_->configure();
  const Options& options = impl_->options;
  const int port = options.port == 0 ? impl_->http->bind_to_any_port(options.host)
                                     : (impl_->http->bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    impl_->http.reset();
    throw std::runtime_error("devserver: cannot listen on " + options.host + ":" + std::to_string(options.port));
  }
  impl_->port = port;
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
