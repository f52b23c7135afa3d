// varnelo-devserver --port N --data DIR [--host 127.0.0.1] [--session-idle-days 30]
// Runs the development service until interrupted (SIGINT or SIGTERM).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "server/dev_server.h"

namespace {

int usage() {
  std::cerr << "usage: varnelo-devserver --port N --data DIR [--host 127.0.0.1] [--session-idle-days 30]\n";
  return 2;
}

bool parseDays(const std::string& text, std::chrono::seconds& lifetime) {
  try {
    std::size_t used = 0;
    const int days = std::stoi(text, &used);
    if (used != text.size() || days < 1) return false;
    lifetime = std::chrono::days(days);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool parsePort(const std::string& text, int& port) {
  try {
    std::size_t used = 0;
    port = std::stoi(text, &used);
    return used == text.size() && port >= 0 && port <= 65535;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  devserver::Options options;
  bool havePort = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (flag == "--port") {
      if (!parsePort(value, options.port)) return usage();
      havePort = true;
    } else if (flag == "--data") {
      options.dataFolder = value;
    } else if (flag == "--host") {
      options.host = value;
    } else if (flag == "--session-idle-days") {
      if (!parseDays(value, options.sessionIdleLifetime)) return usage();
    } else {
      return usage();
    }
  }
  if (!havePort || options.dataFolder.empty()) return usage();

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread started below inherits the mask

  try {
    devserver::DevServer server(options);
    server.start();
    std::cout << "API:    " << server.apiBaseUrl() << "\n"
              << "upload: " << server.uploadUrl() << "\n"
              << "images: " << server.imageBaseUrl() << "\n"
              << "data:   " << server.dataFolder().string() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  } catch (const std::exception& error) {
    std::cerr << "varnelo-devserver: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
