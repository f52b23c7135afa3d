/*
 * Checks EmbeddedService, which starts a local development service on a data folder and a
 * preferred port. While the returned object lives, it points the API, upload, image and QQ
 * settings at that service. Each test gets its own temporary folder, named after the process and
 * the test, which is cleared before and after. Requests go through httplib to whatever
 * API_BASE_URL names, so a registration that succeeds shows the settings reach this service.
 * Listener and a second DevServer hold the preferred port to show that the service then moves to
 * another port.
 */
#include "app/embedded_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/foundation/environment.h"

namespace {

// Something else listening on a loopback port while the object lives.
class Listener {
 public:
  // Binds loopback port 0 so the system picks a free port, then reads that port back with
  // getsockname. The port stays taken until the destructor closes the socket.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class EmbeddedServiceTest : public ::testing::Test {
 protected:
  // The pid and the test name in the folder name keep tests in other processes or other tests from
  // sharing data; anything left from an earlier run is removed first.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("embedded-service-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

// "http://127.0.0.1:<port>/api" → a client of that host and port, and the path.
httplib::Client clientFor(const std::string& url, std::string* path) {
  const auto pathStart = url.find('/', std::string("http://").size());
  *path = url.substr(pathStart);
  return httplib::Client(url.substr(0, pathStart));
}

// Registers with a 40-character password through whatever API_BASE_URL currently names. It returns
// the HTTP status, or -1 when no reply arrives.
int registerAccount(const std::string& email) {
  std::string path;
  httplib::Client client = clientFor(foundation::setting("API_BASE_URL", ""), &path);
  auto reply = client.Post(path + "/user/register",
                           httplib::Params{{"username", email}, {"password", std::string(40, 'a')}});
  return reply ? reply->status : -1;
}

// While the service lives, each setting names it. After the block destroys it, every setting reads
// back the default it is asked with.
TEST_F(EmbeddedServiceTest, PointsEveryServiceSettingAtItselfUntilStopped) {
  {
    auto service = EmbeddedService::start(folder_, 0);
    const std::string base = service->server().baseUrl();
    EXPECT_EQ(foundation::setting("API_BASE_URL", ""), base + "/api");
    EXPECT_EQ(foundation::setting("UPLOAD_URL", ""), service->server().uploadUrl());
    EXPECT_EQ(foundation::setting("IMAGE_BASE_URL", ""), service->server().imageBaseUrl());
    EXPECT_EQ(foundation::setting("QQ_OPEN_URL", ""), base + "/qq");
    EXPECT_EQ(registerAccount("ann@example.com"), 200);
    EXPECT_TRUE(service->server().userIdForEmail("ann@example.com"));
  }
  for (const char* name : {"API_BASE_URL", "UPLOAD_URL", "IMAGE_BASE_URL", "QQ_OPEN_URL"}) {
    EXPECT_EQ(foundation::setting(name, "none"), "none") << name;
  }
}

// The probe closes before the service starts, so its port is expected to be free and the service
// takes it. While a Listener holds the port, the service takes another and still updates
// API_BASE_URL to match.
TEST_F(EmbeddedServiceTest, TakesTheFreePortItPrefersAndAnotherWhenItIsTaken) {
  int freePort = 0;
  {
    Listener probe;
    freePort = probe.port();
  }
  {
    auto service = EmbeddedService::start(folder_, freePort);
    EXPECT_EQ(service->server().port(), freePort);
  }
  {
    Listener taken;
    auto service = EmbeddedService::start(folder_, taken.port());
    EXPECT_NE(service->server().port(), taken.port());
    EXPECT_GT(service->server().port(), 0);
    EXPECT_EQ(foundation::setting("API_BASE_URL", ""), service->server().apiBaseUrl());
  }
  // Taken by another copy of the service (a second run, or a test in another process): the port is
  // not shared, so every request reaches the copy the settings name.
  devserver::Options first;
  first.dataFolder = folder_ / "first";
  first.port = freePort;
  devserver::DevServer other(first);
  other.start();
  // A separate data folder, so an account can only be found on the copy that actually received it.
  auto service = EmbeddedService::start(folder_ / "second", freePort);
  EXPECT_NE(service->server().port(), freePort);
  EXPECT_EQ(registerAccount("bob@example.com"), 200);
  EXPECT_TRUE(service->server().userIdForEmail("bob@example.com"));
  // The account reaches only the new service: the settings name it, not the server already holding
  // the preferred port.
  EXPECT_FALSE(other.userIdForEmail("bob@example.com"));
}

// Restarting on the same folder keeps the account, and the folder's permissions give the owner
// everything and others nothing.
TEST_F(EmbeddedServiceTest, KeepsAccountsInItsDataFolderAcrossRuns) {
  {
    auto service = EmbeddedService::start(folder_, 0);
    ASSERT_EQ(registerAccount("bo@example.com"), 200);
  }
  auto service = EmbeddedService::start(folder_, 0);
  EXPECT_TRUE(service->server().userIdForEmail("bo@example.com"));
  EXPECT_EQ(std::filesystem::status(folder_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

}  // namespace
