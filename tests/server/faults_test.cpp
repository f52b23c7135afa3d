// Fault scripting: each kind of fault, its count, and what a path received.
#include <chrono>
#include <future>
#include <thread>

#include "service_client.h"

namespace servertest {
namespace {

using devserver::Fault;
using namespace std::chrono_literals;

class FaultTest : public ServiceTest {
 protected:
  FaultTest() {
    const json account = registerUser("li.lei@example.cn");
    session_ = account["session_id"];
    userId_ = account["user_id"];
  }

  httplib::Result addNote(const std::string& nativeMemoId) {
    return client_.post("/memo/add_memo", noteForm(session_, nativeMemoId, "<p>q</p>"));
  }

  std::string session_;
  std::string userId_;
};

TEST_F(FaultTest, AReplyCodeAnswersInPlaceOfTheCallOnce) {
  server_.script("/memo/add_memo", Fault::replyCode(10003, "帐号在别的手机登录"));
  const json refused = client_.call("/memo/add_memo", noteForm(session_, "1", "q"));
  EXPECT_EQ(refused["response_code"], 10003);
  EXPECT_EQ(refused["response_error_message"], "帐号在别的手机登录");
  EXPECT_EQ(server_.noteCount(userId_), 0) << "a refused call changes nothing";
  EXPECT_EQ(client_.call("/memo/add_memo", noteForm(session_, "1", "q"))["response_code"], devserver::kOk);
}

TEST_F(FaultTest, AFaultAppliesAsManyTimesAsScriptedThenTheNextOne) {
  server_.script("/memo_set/all_sets", Fault::replyCode(10001, "a").times(2));
  server_.script("/memo_set/all_sets", Fault::replyCode(10002, "b"));
  std::vector<int> codes;
  for (int i = 0; i < 4; ++i) codes.push_back(client_.call("/memo_set/all_sets", {{"session_id", session_}})["response_code"]);
  EXPECT_EQ(codes, (std::vector<int>{10001, 10001, 10002, 10000}));

  server_.script("/memo_set/all_sets", Fault::replyCode(10009, "c").times(Fault::kAlways));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client_.call("/memo_set/all_sets", {{"session_id", session_}})["response_code"], 10009);
  }
  server_.clearFaults();
  EXPECT_EQ(client_.call("/memo_set/all_sets", {{"session_id", session_}})["response_code"], devserver::kOk);
}

TEST_F(FaultTest, StatusAndBodyFaultsSendExactlyWhatWasScripted) {
  struct Case {
    Fault fault;
    int status;
    std::string body;
    std::string contentType;
  };
  const std::vector<Case> cases = {
      {Fault::httpStatus(500), 500, "", "application/json"},
      {Fault::httpStatus(503, R"({"response_error_message":"维护中"})"), 503, R"({"response_error_message":"维护中"})",
       "application/json"},
      {Fault::body("<html>oops</html>", "text/html"), 200, "<html>oops</html>", "text/html"},
      {Fault::body(R"({"response_code":10000})", "text/plain"), 200, R"({"response_code":10000})", "text/plain"},
  };
  for (const Case& c : cases) {
    server_.script("/memo/add_memo", c.fault);
    const auto result = addNote("1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
    EXPECT_EQ(result->get_header_value("Content-Type"), c.contentType);
  }
  EXPECT_EQ(server_.noteCount(userId_), 0);
}

// A held request is parked after it is counted as received and before its handler runs. The note
// count stays 0 and answeredCount stays 0 until release() lets it go on.
TEST_F(FaultTest, AHeldRequestWaitsForItsReleaseThenRunsNormally) {
  server_.script("/memo/add_memo", Fault::hold());
  // The held call blocks until release, so it runs on another thread with its own client. The test
  // thread keeps client_ free for reading counts.
  auto reply = std::async(std::launch::async, [this] {
    ServiceClient other(server_);
    return other.call("/memo/add_memo", noteForm(session_, "1", "q"));
  });
  // Waiting up to 10s for one held request keeps the counts below from being read before the
  // request has even arrived.
  ASSERT_TRUE(server_.waitUntilHeld("/memo/add_memo", 1, 10s));
  EXPECT_EQ(server_.heldCount("/memo/add_memo"), 1);
  EXPECT_EQ(server_.noteCount(userId_), 0) << "nothing applied while held";
  EXPECT_EQ(server_.receivedCount("/memo/add_memo"), 1);
  EXPECT_EQ(server_.answeredCount("/memo/add_memo"), 0);
  // After release the handler runs normally. reply.get() then blocks until the parked call's
  // answer comes back.
  server_.release("/memo/add_memo");
  EXPECT_EQ(reply.get()["response_code"], devserver::kOk);
  EXPECT_EQ(server_.noteCount(userId_), 1);
  EXPECT_EQ(server_.heldCount("/memo/add_memo"), 0);
  EXPECT_EQ(server_.answeredCount("/memo/add_memo"), 1);
}

// The release is given while nothing is held, yet the later call still gets kOk. So the release is
// not lost when it comes before the request.
TEST_F(FaultTest, AReleaseGivenBeforeTheRequestArrivesLetsItThrough) {
  server_.script("/memo_set/all_sets", Fault::hold());
  server_.release("/memo_set/all_sets");
  EXPECT_EQ(client_.call("/memo_set/all_sets", {{"session_id", session_}})["response_code"], devserver::kOk);
}

// stop() lets a held request go rather than leaving its client hanging. A true result means a
// reply reached the client.
TEST(DevServerStop, LetsHeldRequestsGo) {
  devserver::DevServer server(ServiceTest::fastOptions());
  server.start();
  server.script("/tag/subject_list", Fault::hold());
  auto reply = std::async(std::launch::async, [&server] {
    ServiceClient client(server);
    return client.post("/tag/subject_list", {{"phase", "3"}});
  });
  ASSERT_TRUE(server.waitUntilHeld("/tag/subject_list", 1, 10s));
  server.stop();
  EXPECT_TRUE(reply.get()) << "the released request is still answered";
}

// A client that keeps its connection alive (as libcurl does) does not hold stop() for the
// library's keep-alive wait of several seconds.
TEST(DevServerStop, IsPromptWhileAClientKeepsItsConnectionOpen) {
  devserver::DevServer server(ServiceTest::fastOptions());
  server.start();
  // Keep-alive leaves the connection open after the first post. stop() must then end within 2s
  // despite the idle connection.
  ServiceClient client(server);
  client.http().set_keep_alive(true);
  ASSERT_TRUE(client.post("/tag/subject_list", {{"phase", "3"}}));
  const auto begin = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
}

// A scripted delay ends with stop(); the request is still answered.
TEST(DevServerStop, EndsAScriptedDelay) {
  devserver::DevServer server(ServiceTest::fastOptions());
  server.start();
  // The scripted delay of 20s is far past the 2s bound. This bound is only met if stop() cuts the
  // delay short.
  server.script("/tag/subject_list", Fault::delay(20s));
  auto reply = std::async(std::launch::async, [&server] {
    ServiceClient client(server);
    return client.post("/tag/subject_list", {{"phase", "3"}});
  });
  const auto arrivedBy = std::chrono::steady_clock::now() + 10s;
  // The loop yields until the request has been received, for at most 10s. That way stop() is timed
  // while the delay is running, not before the request arrives.
  while (server.receivedCount("/tag/subject_list") == 0 && std::chrono::steady_clock::now() < arrivedBy) {
    std::this_thread::yield();
  }
  ASSERT_EQ(server.receivedCount("/tag/subject_list"), 1);
  const auto begin = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  const auto result = reply.get();
  ASSERT_TRUE(result) << "the delayed request is still answered";
  EXPECT_EQ(result->status, 200);
}

// A delay only postpones the normal handler. The call takes at least the scripted 150ms and then
// succeeds.
TEST_F(FaultTest, ADelayedRequestAnswersNormallyAfterTheDelay) {
  server_.script("/memo/add_memo", Fault::delay(150ms));
  const auto begin = std::chrono::steady_clock::now();
  const auto result = addNote("1");
  ASSERT_TRUE(result);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 150ms);
  EXPECT_EQ(json::parse(result->body)["response_code"], devserver::kOk);
}

// The change is made but the reply is lost, also on a reused connection: the client sees a
// transport failure, sends the note again, and the service still holds it once.
TEST_F(FaultTest, ADroppedReplyAppliesTheChangeAndTheRetryMakesNoDuplicate) {
  // Keep-alive plus this first request make the faulted add_memo travel over a connection that is
  // already in use.
  client_.http().set_keep_alive(true);
  ASSERT_TRUE(client_.post("/memo_set/all_sets", {{"session_id", session_}}));
  // dropReply lets the handler store the note but sends no reply. The client sees a failed result,
  // yet the note count is 1.
  server_.script("/memo/add_memo", Fault::dropReply());
  const auto lost = addNote("1");
  EXPECT_FALSE(lost) << "no reply expected, got status " << (lost ? lost->status : 0);
  // One received request shows the client did not resend the call on its own after the lost reply.
  EXPECT_EQ(server_.receivedCount("/memo/add_memo"), 1) << "the client did not send it again by itself";
  EXPECT_EQ(server_.noteCount(userId_), 1);
  const std::string memoId = server_.notes(userId_).at(0).memoId;

  // The retry uses the same native_memo_id "1". The service answers with the memo_id of the note
  // already stored and adds no second note.
  const auto retry = addNote("1");
  ASSERT_TRUE(retry);
  EXPECT_EQ(json::parse(retry->body)["response_data"]["memo_id"], memoId);
  EXPECT_EQ(server_.noteCount(userId_), 1);
  EXPECT_EQ(server_.notes(userId_).size(), 1u);
}

TEST_F(FaultTest, ThePathRecordsTheFieldsItReceivedFaultedOrNot) {
  server_.script("/user/forget_passwd", Fault::httpStatus(500));
  client_.post("/user/forget_passwd", {{"email", "a@b.cn"}});
  client_.post("/user/forget_passwd", {{"email", "c@d.cn"}});
  const auto received = server_.received("/user/forget_passwd");
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (devserver::Form{{"email", "a@b.cn"}}));
  EXPECT_EQ(received[1], (devserver::Form{{"email", "c@d.cn"}}));
  EXPECT_EQ(server_.receivedCount("/user/forget_passwd"), 2);
  EXPECT_EQ(server_.passwordResetRequests(), std::vector<std::string>{"c@d.cn"});
  EXPECT_TRUE(server_.received("/user/feedback").empty());
}

}  // namespace
}  // namespace servertest
