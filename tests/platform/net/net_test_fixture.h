// Shared pieces of the request layer's tests: a request with given fields and a fixture that points
// the layer at a recording server.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/net/request.h"
#include "support/environment_fixture.h"
#include "support/recording_server.h"

namespace nettest {

class FormRequest : public net::Request {
 public:
  FormRequest(std::string path, net::FormFields fields) : path_(std::move(path)), fields_(std::move(fields)) {}
  std::string path() const override { return path_; }
  net::FormFields formFields() const override { return fields_; }

 private:
  std::string path_;
  net::FormFields fields_;
};

inline std::shared_ptr<FormRequest> makeRequest(std::string path, net::FormFields fields = {}) {
  return std::make_shared<FormRequest>(std::move(path), std::move(fields));
}

// What the blocks of one start() saw.
struct Outcome {
  int successes = 0;
  int failures = 0;
  bool allOnMainThread = true;
  int status = -1;
  std::string body;
};

class NetTest : public testsupport::AppTest {
 protected:
  NetTest() { net::setBaseUrl(server.url()); }
  ~NetTest() override { net::setRequestTimeout(std::chrono::seconds(60)); }

  // Starts `request`, recording its outcome into `outcome`.
  static void start(const std::shared_ptr<net::Request>& request, Outcome& outcome) {
    auto record = [&outcome](bool success) {
      return [&outcome, success](net::Request& r) {
        ++(success ? outcome.successes : outcome.failures);
        outcome.allOnMainThread = outcome.allOnMainThread && foundation::RunLoop::isMainThread();
        outcome.status = r.statusCode();
        outcome.body = r.responseString();
      };
    };
    request->start(record(true), record(false));
  }

  testsupport::RecordingServer server;
};

}  // namespace nettest
