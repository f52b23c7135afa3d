/*
 * Tests of single requests against the recording server: how form fields are encoded and posted,
 * how a reply's status and content type choose the success or failure block, what a dead server or
 * a timeout gives, the cap of four requests in flight, and which thread the blocks run on. Each
 * case starts requests through the fixture's start, drains the main run loop, then checks both the
 * server's record and the Outcome. Cases that shorten the timeout leave its restoring to the
 * fixture's destructor.
 */
#include "platform/net/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "net_test_fixture.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"

namespace {

using nettest::makeRequest;
using nettest::Outcome;
using testing::ElementsAre;
using testing::Pair;
using Reply = testsupport::RecordingServer::Reply;

class RequestTest : public nettest::NetTest {};

TEST_F(RequestTest, PostsFieldsUrlEncodedToThePathUnderTheBaseUrl) {
  Outcome outcome;
  start(makeRequest("/memo/add_memo", {{"title", "<p>a&b=c d+e</p>"}, {"content", "记住 100%"}, {"empty", ""}}),
        outcome);
  runUntilIdle();

  auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/memo/add_memo");
  EXPECT_THAT(received[0].contentType, testing::StartsWith("application/x-www-form-urlencoded"));
  // The fields arrive ordered by name (content, empty, title) rather than as given; the empty
  // value still arrives as a field, and &, =, +, % and non-ASCII text come back intact, so each
  // was escaped on the way out.
  EXPECT_THAT(received[0].fields, ElementsAre(Pair("content", "记住 100%"), Pair("empty", ""),
                                              Pair("title", "<p>a&b=c d+e</p>")));
  EXPECT_EQ(outcome.successes, 1);
}

// The client asks for gzip only, as a phone does: a service offered every coding it knows spends its
// time on costlier ones.
TEST_F(RequestTest, AsksForGzipOnlyAndReadsAGzipReply) {
  Reply reply;
  // Five thousand bytes make a body large enough to be worth compressing; outcome.body equal to
  // reply.body shows the text was read back whole.
  reply.body = R"({"response_code":10000,"response_data":")" + std::string(5000, 'x') + R"("})";
  server.setReply("/memo/all_my_memos", reply);
  Outcome outcome;
  start(makeRequest("/memo/all_my_memos"), outcome);
  runUntilIdle();
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].acceptEncoding, "gzip");
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_EQ(outcome.body, reply.body);
}

TEST_F(RequestTest, BaseUrlWithTrailingSlashGivesOneSlash) {
  // The base URL ends in a slash and the path starts with one; the received path shows the join
  // keeps just one.
  net::setBaseUrl(server.url() + "/");
  Outcome outcome;
  start(makeRequest("/user/login"), outcome);
  runUntilIdle();
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].path, "/user/login");
}

TEST(UrlEncodeForm, EscapesEverythingButUnreservedBytes) {
  // A space becomes +, letters, digits and -._~ stay as they are, and every other byte becomes %XX
  // in upper case; é is two UTF-8 bytes, so it gives %C3%A9.
  EXPECT_EQ(net::urlEncodeForm({{"a", "1"}, {"b c", "x y&z=%+/é"}, {"-._~", ""}}),
            "a=1&b+c=x+y%26z%3D%25%2B%2F%C3%A9&-._~=");
  EXPECT_EQ(net::urlEncodeForm({}), "");
}

struct ReplyCase {
  int status;
  const char* contentType;
  bool success;
};

// Lets gtest show a failing parameter as its status and type instead of raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.status << " " << c.contentType; }

class ReplyClassification : public nettest::NetTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyClassification, OnlyA2xxJsonReplyRunsTheSuccessBlock) {
  const ReplyCase& c = GetParam();
  // Every case gets the same body, so the final checks show that status and body reach the failure
  // block as well as the success one.
  server.setReply("/x", Reply{c.status, c.contentType, R"({"response_code":10000})"});
  Outcome outcome;
  start(makeRequest("/x"), outcome);
  runUntilIdle();

  EXPECT_EQ(outcome.successes, c.success ? 1 : 0);
  EXPECT_EQ(outcome.failures, c.success ? 0 : 1);
  EXPECT_TRUE(outcome.allOnMainThread);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.body, R"({"response_code":10000})");
}

// The content type is matched without regard to case and may carry parameters after a semicolon,
// but application/jsonp does not count; only statuses 200 to 299 succeed.
INSTANTIATE_TEST_SUITE_P(StatusAndContentType, ReplyClassification,
                         testing::Values(ReplyCase{200, "application/json", true},
                                         ReplyCase{200, "application/json; charset=utf-8", true},
                                         ReplyCase{201, "Application/JSON", true},
                                         ReplyCase{299, "application/json", true},
                                         ReplyCase{200, "text/html", false},
                                         ReplyCase{200, "text/plain", false},
                                         ReplyCase{200, "application/jsonp", false},
                                         ReplyCase{300, "application/json", false},
                                         ReplyCase{404, "application/json", false},
                                         ReplyCase{500, "application/json", false}),
                         [](const testing::TestParamInfo<ReplyCase>& info) {
                           // Parameter names may hold only letters, digits and underscores, so 200
                           // with "application/json; charset=utf-8" becomes
                           // 200_application_json__charset_utf_8.
                           std::string name = std::to_string(info.param.status) + "_" + info.param.contentType;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST_F(RequestTest, UnreachableServerRunsTheFailureBlockWithoutStatus) {
  std::string deadUrl;
  {
    // The server is destroyed as soon as its URL is read, so nothing listens there and the request
    // fails with status 0.
    testsupport::RecordingServer closed;
    deadUrl = closed.url();
  }
  net::setBaseUrl(deadUrl);
  Outcome outcome;
  start(makeRequest("/x"), outcome);
  runUntilIdle();
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.allOnMainThread);
}

TEST_F(RequestTest, ReplyLaterThanTheTimeoutRunsTheFailureBlock) {
  net::setRequestTimeout(std::chrono::milliseconds(200));
  server.holdReplies();
  Outcome outcome;
  start(makeRequest("/slow"), outcome);
  // The held reply never comes until releaseAll, so the loop runs only until a block has fired,
  // which can then only be the timeout's failure.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return outcome.failures + outcome.successes > 0; }));
  // Releasing the held reply afterwards and draining again shows that a late reply runs no second
  // block.
  server.releaseAll();
  runUntilIdle();
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(outcome.status, 0);
}

// Other cases shorten the timeout; a process of its own shows the value nothing has changed.
TEST(RequestTimeoutTest, DefaultTimeoutIsSixtySeconds) {
  // The threadsafe style re-runs the test binary in the child for this case alone, so the timeout
  // it reads has not been shortened by any other case.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(net::requestTimeout() == std::chrono::seconds(60) ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(RequestTest, FifthRequestWaitsWhileFourAreInFlight) {
  server.holdReplies();
  std::vector<Outcome> outcomes(5);
  for (auto& outcome : outcomes) start(makeRequest("/held"), outcome);

  // Four held requests fill every slot; the run-loop wait then confirms that the fifth is queued
  // in the layer, not sent.
  ASSERT_TRUE(server.waitUntilHeld(4));
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return net::requestsWaiting() == 1; }));
  EXPECT_EQ(net::requestsInFlight(), 4);
  EXPECT_EQ(server.received().size(), 4u);

  server.releaseOne();
  // The fifth takes the freed slot at once (milliseconds), not at the network thread's next idle
  // wake-up (a second later). The bound leaves room for a loaded machine and still tells the two apart.
  ASSERT_TRUE(server.waitUntilReceived(5, std::chrono::milliseconds(600)));
  EXPECT_EQ(net::requestsWaiting(), 0);

  server.releaseAll();
  runUntilIdle();
  for (const auto& outcome : outcomes) EXPECT_EQ(outcome.successes, 1);
  // Over the whole case the peak was four, so the cap held even while released slots were being
  // refilled.
  EXPECT_EQ(server.maxConcurrent(), 4);
}

TEST_F(RequestTest, StartedOffTheMainThreadStillRepliesOnIt) {
  Outcome outcome;
  auto request = makeRequest("/x");
  // start runs on a dispatch worker thread, yet allOnMainThread must stay true, so the layer moves
  // the blocks to the main thread.
  foundation::dispatch::async(foundation::dispatch::Priority::High, [&] { start(request, outcome); });
  runUntilIdle();
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_TRUE(outcome.allOnMainThread);
}

TEST_F(RequestTest, FailureLogNamesThePathButNoFieldValue) {
  server.setReply("/user/login", Reply{500, "application/json", "{}"});
  foundation::LogCapture log;
  Outcome outcome;
  // The 500 reply makes the request fail and be logged; the log must name the path while leaving
  // out both field values.
  start(makeRequest("/user/login", {{"password", "secret-digest"}, {"session_id", "sess-123"}}), outcome);
  runUntilIdle();
  ASSERT_EQ(outcome.failures, 1);
  EXPECT_TRUE(log.contains("/user/login"));
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("secret-digest"), std::string::npos) << line;
    EXPECT_EQ(line.find("sess-123"), std::string::npos) << line;
  }
}

}  // namespace

namespace {

// Whether the setting ends in a slash or not, the result has exactly one; with the variable unset,
// the default also ends in a slash.
TEST(Endpoints, ImageBaseUrlAlwaysEndsWithOneSlash) {
  struct {
    const char* setting;
    const char* expected;
  } cases[] = {{"http://cdn.example/img", "http://cdn.example/img/"}, {"http://cdn.example/img/", "http://cdn.example/img/"}};
  for (const auto& c : cases) {
    setenv("VARNELO_IMAGE_BASE_URL", c.setting, 1);
    EXPECT_EQ(net::imageBaseUrl(), c.expected);
  }
  unsetenv("VARNELO_IMAGE_BASE_URL");
  EXPECT_EQ(net::imageBaseUrl().back(), '/');
}

}  // namespace
