/*
 * Tests the upload client's multipart put against the recording server. The upload helper puts a
 * few bytes under a fixed key and token, drains the main loop, checks that the completion ran on
 * the main thread and returns the status it reported. The cases cover a stored upload, a refusal,
 * an unreachable server and a client made without an address that follows the UPLOAD_URL setting.
 */
#include "platform/net/upload_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net_test_fixture.h"
#include "platform/foundation/environment.h"

namespace {

using testing::ElementsAre;
using testing::Pair;
using Reply = testsupport::RecordingServer::Reply;

class UploadClientTest : public nettest::NetTest {
 protected:
  // Uploads and returns the status the completion reported (-1 when it never ran off the main thread).
  int upload(const std::string& url, std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0x00, 0x01}) {
    // Starting at -1 separates a completion that never ran from one that reported 0, the status
    // for no reply.
    int status = -1;
    bool onMain = false;
    net::UploadClient(url).put(std::move(bytes), "u1/2026/a.jpg", "tok-1", [&](int s) {
      status = s;
      onMain = foundation::RunLoop::isMainThread();
    });
    runUntilIdle();
    EXPECT_TRUE(onMain);
    return status;
  }
};

TEST_F(UploadClientTest, SendsTokenKeyAndBytesAsMultipartAndReportsStored) {
  server.setReply("/upload", Reply{200, "application/json", R"({"key":"u1/2026/a.jpg"})"});
  EXPECT_EQ(upload(server.url() + "/upload"), 200);

  auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/upload");
  EXPECT_THAT(received[0].contentType, testing::StartsWith("multipart/form-data"));
  // The bytes contain 0x00, so the expected string is built with an explicit length of 4; file,
  // key and token arrive ordered by name.
  EXPECT_THAT(received[0].fields, ElementsAre(Pair("file", std::string("\xFF\xD8\x00\x01", 4)),
                                              Pair("key", "u1/2026/a.jpg"), Pair("token", "tok-1")));
}

// The application's client is made once; the endpoint it puts to is the setting's at each put.
TEST_F(UploadClientTest, AClientWithoutAnAddressFollowsTheSetting) {
  testsupport::RecordingServer other;
  server.setReply("/upload", Reply{200, "application/json", R"({"key":"k"})"});
  other.setReply("/upload", Reply{200, "application/json", R"({"key":"k"})"});
  // The same client makes both puts; each put reads UPLOAD_URL at that moment, so changing the
  // setting between puts moves the target.
  const net::UploadClient client;
  for (const auto* target : {&server, &other}) {
    foundation::overrideSetting("UPLOAD_URL", target->url() + "/upload");
    int status = -1;
    client.put({1, 2, 3}, "k", "t", [&](int s) { status = s; });
    runUntilIdle();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(target->received().size(), 1u);
  }
  // Clearing the override keeps later tests from putting to servers that no longer exist.
  foundation::overrideSetting("UPLOAD_URL", std::nullopt);
}

TEST_F(UploadClientTest, ReportsTheStatusOfARefusal) {
  server.setReply("/upload", Reply{401, "application/json", R"({"error":"bad token"})"});
  EXPECT_EQ(upload(server.url() + "/upload"), 401);
}

TEST_F(UploadClientTest, ReportsZeroWhenNoReplyArrives) {
  std::string deadUrl;
  {
    testsupport::RecordingServer closed;
    deadUrl = closed.url();
  }
  EXPECT_EQ(upload(deadUrl + "/upload"), 0);
}

}  // namespace
