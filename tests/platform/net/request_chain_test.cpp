/*
 * Tests that a request chain sends its requests one after another, in the order added, and reports
 * once at the end or at the first failure. startChain adds one request per path, each carrying its
 * path as a form field, and its blocks count into calls how often finished and failed ran, which
 * paths finished and whether each ran on the main thread. receivedPaths reads back the order the
 * recording server saw, so each case can compare what was sent with what the blocks reported.
 */
#include "platform/net/request_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_test_fixture.h"

namespace {

using nettest::makeRequest;
using Reply = testsupport::RecordingServer::Reply;

class RequestChainTest : public nettest::NetTest {
 protected:
  struct Calls {
    int finished = 0;
    int failed = 0;
    std::vector<std::string> finishedPaths;
    std::string failedPath;
    bool onMainThread = true;
  };

  // The chain is a local destroyed when this function returns, before runUntilIdle, so these cases
  // rely on a started chain running on after its object is gone.
  void startChain(const std::vector<std::string>& paths) {
    net::RequestChain chain;
    for (const auto& path : paths) chain.add(makeRequest(path, {{"step", path}}));
    chain.start(
        [this](const net::RequestChain::Requests& requests) {
          ++calls.finished;
          calls.onMainThread = calls.onMainThread && foundation::RunLoop::isMainThread();
          for (const auto& r : requests) calls.finishedPaths.push_back(r->path());
        },
        [this](net::Request& request) {
          ++calls.failed;
          calls.onMainThread = calls.onMainThread && foundation::RunLoop::isMainThread();
          calls.failedPath = request.path();
        });
  }

  std::vector<std::string> receivedPaths() const {
    std::vector<std::string> paths;
    for (const auto& r : server.received()) paths.push_back(r.path);
    return paths;
  }

  Calls calls;
};

TEST_F(RequestChainTest, RunsEveryRequestInOrderOneAtATimeThenFinishesOnce) {
  const std::vector<std::string> paths = {"/memo_set/all_sets", "/memo/all_my_memos", "/tag/subject_list",
                                          "/memo/upload_token"};
  startChain(paths);
  runUntilIdle();
  EXPECT_EQ(receivedPaths(), paths);
  // The order check alone would pass even if the requests overlapped; a peak of one concurrent
  // request shows each step waited for the previous reply.
  EXPECT_EQ(server.maxConcurrent(), 1);
  EXPECT_EQ(calls.finished, 1);
  EXPECT_EQ(calls.failed, 0);
  EXPECT_EQ(calls.finishedPaths, paths);
  EXPECT_TRUE(calls.onMainThread);
}

TEST_F(RequestChainTest, StopsAtTheFirstFailureWithoutAFinishedCall) {
  // A 200 with an HTML type counts as a failure, as the classification cases in the request tests
  // show, so the chain stops at /two and never sends /three.
  server.setReply("/two", Reply{200, "text/html", "<html></html>"});
  startChain({"/one", "/two", "/three"});
  runUntilIdle();
  EXPECT_EQ(receivedPaths(), (std::vector<std::string>{"/one", "/two"}));
  EXPECT_EQ(calls.failed, 1);
  EXPECT_EQ(calls.failedPath, "/two");
  EXPECT_EQ(calls.finished, 0);
  EXPECT_TRUE(calls.onMainThread);
}

TEST_F(RequestChainTest, EmptyChainFinishesWithNoRequests) {
  startChain({});
  runUntilIdle();
  EXPECT_EQ(calls.finished, 1);
  EXPECT_TRUE(calls.finishedPaths.empty());
  // An empty chain sends nothing yet still runs its finished block once, with an empty list.
  EXPECT_TRUE(server.received().empty());
}

}  // namespace
