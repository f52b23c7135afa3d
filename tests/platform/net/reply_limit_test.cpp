// The request layer's limit on a reply's size, counted on the inflated bytes as they arrive.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "net_test_fixture.h"
#include "platform/foundation/environment.h"
#include "platform/net/request.h"
#include "support/raw_http_server.h"

namespace {

using nettest::makeRequest;
using nettest::Outcome;
using Raw = testsupport::RawHttpServer;

// The limit every case is measured against: the bomb cases inflate to 64 × 65,536 = 4,194,304
// bytes and the plain over cases to 16 × 65,536 = 1,048,576, while the edge cases sit at 65,536
// and 65,537.
constexpr std::size_t kLimit = 64 * 1024;

// A JSON reply text of exactly `size` bytes.
std::string jsonOfSize(std::size_t size) {
  const std::string head = R"({"response_code":10000,"response_data":")";
  const std::string tail = R"("})";
  // The run of 'x' fills whatever head and tail leave, so the result has exactly `size` bytes;
  // `size` must be at least the two together.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

class ReplyLimitTest : public nettest::NetTest {
 protected:
  ReplyLimitTest() {
    // The setting is overridden before any request starts, so the layer measures against kLimit;
    // the base URL is moved from the fixture's recording server to the raw one, whose replies
    // carry hand-chosen encoding and framing.
    foundation::overrideSetting("MAX_REPLY_BYTES", std::to_string(kLimit));
    net::setBaseUrl(raw.url());
  }
  // Clearing the override puts the setting back to absent for later tests, which MaxReplyBytes
  // shows gives the 256 MiB limit.
  ~ReplyLimitTest() override { foundation::overrideSetting("MAX_REPLY_BYTES", std::nullopt); }

  Raw raw;
};

// One reply shape: inflatedSize is the JSON text's length before any gzip, and taken says whether
// the success block must run.
struct LimitCase {
  const char* name;
  std::size_t inflatedSize;
  bool gzip;
  bool chunked;
  bool taken;
};

// A gzip bomb is the same byte over and over: kilobytes on the wire, megabytes once inflated.
TEST_F(ReplyLimitTest, AReplyPastTheLimitOnceInflatedFailsTheRequest) {
  const LimitCase cases[] = {
      {"gzip bomb", 64 * kLimit, true, false, false},
      {"gzip bomb, chunked", 64 * kLimit, true, true, false},
      {"gzip, one byte over", kLimit + 1, true, false, false},
      {"gzip, at the limit", kLimit, true, false, true},
      {"plain, announced length over", 16 * kLimit, false, false, false},
      {"plain, chunked over", 16 * kLimit, false, true, false},
      {"plain, at the limit", kLimit, false, false, true},
      {"plain, chunked at the limit", kLimit, false, true, true},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = jsonOfSize(c.inflatedSize);
    Raw::Reply reply;
    reply.chunked = c.chunked;
    if (c.gzip) reply.contentEncoding = "gzip";
    // With gzip the wire carries the compressed text, so only a count of inflated bytes can tell
    // the cases apart; kLimit is taken and kLimit + 1 refused, so the limit itself is allowed.
    reply.body = std::make_shared<const std::string>(c.gzip ? Raw::gzip(text) : text);
    raw.setReply("/memo/all_my_memos", reply);
    Outcome outcome;
    start(makeRequest("/memo/all_my_memos"), outcome);
    runUntilIdle();
    EXPECT_EQ(outcome.successes, c.taken ? 1 : 0);
    EXPECT_EQ(outcome.failures, c.taken ? 0 : 1);
    if (!c.taken) EXPECT_EQ(outcome.body, "") << "nothing of a refused reply is kept";
  }
}

TEST(MaxReplyBytes, TheSettingGivesTheLimitAndAnythingButAPositiveNumberTheDefault) {
  // An absent setting gives 256 MiB (268,435,456 bytes); empty, zero, negative or unit-bearing
  // text falls back to the default constant, and only a plain positive number such as "1000" is
  // used as given.
  const std::pair<std::optional<std::string>, std::size_t> cases[] = {
      {std::nullopt, std::size_t{256} << 20}, {"1000", 1000}, {"", net::kDefaultMaxReplyBytes},
      {"0", net::kDefaultMaxReplyBytes},      {"-5", net::kDefaultMaxReplyBytes},
      {"12 MB", net::kDefaultMaxReplyBytes},
  };
  for (const auto& [value, bytes] : cases) {
    foundation::overrideSetting("MAX_REPLY_BYTES", value);
    EXPECT_EQ(net::maxReplyBytes(), bytes) << value.value_or("(absent)");
  }
  foundation::overrideSetting("MAX_REPLY_BYTES", std::nullopt);
}

}  // namespace
