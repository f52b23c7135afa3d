// The development service inside the application's own process: what the run command gives a person
// who has no service of their own. Its state lives in a folder of the data folder, so notes, accounts
// and images outlive the process like the application's own store does.
//
// Starting it points the application's server settings (API, upload, images, the QQ open platform)
// at it through setting overrides; stopping it (the destructor) removes them again. Main thread.
#pragma once

#include <filesystem>
#include <memory>

#include "server/dev_server.h"

class EmbeddedService {
 public:
  static constexpr int kPreferredPort = 8700;

  // True when the user named a service of their own (VARNELO_API_BASE_URL is set): then nothing is
  // embedded and the settings are left as the user gave them.
  static bool userNamedService();

  // Starts the service on 127.0.0.1:`preferredPort`, or on a free port when that one is taken, with
  // its state in `dataFolder`, and points the settings at it. Throws std::runtime_error when the
  // service cannot open its data or listen at all.
  static std::unique_ptr<EmbeddedService> start(const std::filesystem::path& dataFolder,
                                                int preferredPort = kPreferredPort);

  ~EmbeddedService();
  EmbeddedService(const EmbeddedService&) = delete;
  EmbeddedService& operator=(const EmbeddedService&) = delete;

  devserver::DevServer& server() { return *server_; }

 private:
  explicit EmbeddedService(std::unique_ptr<devserver::DevServer> server);

  std::unique_ptr<devserver::DevServer> server_;
};
