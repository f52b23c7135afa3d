// The fixture of the account tests: the development service in-process, the store, the request
// layer pointed at the service, and a plain HTTP client that prepares accounts on the service.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/notification_center.h"
#include "server/dev_server.h"
#include "support/environment_fixture.h"

namespace accounttest {

using nlohmann::json;
using Form = std::map<std::string, std::string>;

class AccountTest : public testsupport::AppTest {
 public:
  AccountTest();
  ~AccountTest() override;

  // POSTs a form to an API path of the service and answers the parsed envelope (the test fails when
  // the reply is not JSON).
  json call(const std::string& path, const Form& form);
  // Registers `email` on the service (password "secret") and answers the reply's response_data.
  json registerOnService(const std::string& email);
  // Puts a set and a note on the service for the account of `session`.
  void serviceSet(const std::string& session, const std::string& nativeSetId, const std::string& name,
                  const std::string& courseId = "16");
  void serviceNote(const std::string& session, const std::string& nativeMemoId, const std::string& nativeSetId,
                   const std::string& title, int reviewedTimes = 0);

  // How often "Notification_Login_Succ" has been posted since the fixture was made.
  int loginSucceeded() const { return *loginSucceeded_; }

  devserver::DevServer server_;

 private:
  std::shared_ptr<int> loginSucceeded_ = std::make_shared<int>(0);
  foundation::ObserverToken observer_;
};

}  // namespace accounttest
