#include "app/embedded_service.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/foundation/environment.h"

namespace {

// The settings that name where the service is; each is pointed at the embedded one.
constexpr const char* kServiceSettings[] = {"API_BASE_URL", "UPLOAD_URL", "IMAGE_BASE_URL", "QQ_OPEN_URL"};

std::unique_ptr<devserver::DevServer> startOn(const std::filesystem::path& dataFolder, int port) {
  devserver::Options options;
  options.dataFolder = dataFolder;
  options.port = port;
  auto server = std::make_unique<devserver::DevServer>(options);
  server->start();
  return server;
}

}  // namespace

bool EmbeddedService::userNamedService() { return foundation::settingInEnvironment("API_BASE_URL"); }

std::unique_ptr<EmbeddedService> EmbeddedService::start(const std::filesystem::path& dataFolder, int preferredPort) {
  foundation::ensurePrivateFolder(dataFolder);
  std::unique_ptr<devserver::DevServer> server;
  try {
    server = startOn(dataFolder, preferredPort);
  } catch (const std::runtime_error&) {
    // The preferred port is taken (another copy of the service, or anything else): any free port
    // will do, since the application is pointed at whichever one the service got.
    server = startOn(dataFolder, 0);
  }
  return std::unique_ptr<EmbeddedService>(new EmbeddedService(std::move(server)));
}

EmbeddedService::EmbeddedService(std::unique_ptr<devserver::DevServer> server) : server_(std::move(server)) {
  foundation::overrideSetting("API_BASE_URL", server_->apiBaseUrl());
  foundation::overrideSetting("UPLOAD_URL", server_->uploadUrl());
  foundation::overrideSetting("IMAGE_BASE_URL", server_->imageBaseUrl());
  foundation::overrideSetting("QQ_OPEN_URL", server_->baseUrl() + "/qq");
}

EmbeddedService::~EmbeddedService() {
  server_->stop();
  for (const char* name : kServiceSettings) foundation::overrideSetting(name, std::nullopt);
}
