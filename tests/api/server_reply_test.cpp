#include "api/server_reply.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace {

struct CodeCase {
  const char* text;
  int code;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.text; }

class ReplyCode : public testing::TestWithParam<CodeCase> {};

TEST_P(ReplyCode, ReadsTheCodeAsAnIntegerAndAnythingUnreadableAsZero) {
  EXPECT_EQ(ServerReply::parse(GetParam().text).response_code(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplyCode,
    testing::Values(CodeCase{R"({"response_code":10000,"response_data":{}})", 10000},
                    CodeCase{R"({"response_code":10003})", 10003},
                    CodeCase{R"({"response_code":10000.0})", 10000},
                    CodeCase{R"({"response_code":20001,"response_error_message":"x"})", 20001},
                    CodeCase{R"({"response_code":"10000"})", 0},
                    CodeCase{R"({"response_code":10000.5})", 0},
                    CodeCase{R"({"response_code":99999999999})", 0},
                    CodeCase{R"({"response_data":{}})", 0},
                    CodeCase{R"([{"response_code":10000}])", 0},
                    CodeCase{"<html>502 Bad Gateway</html>", 0},
                    CodeCase{R"({"response_code":10000)", 0},
                    CodeCase{"{\"response_code\":10000,\"response_error_message\":\"\xff\"}", 0},
                    CodeCase{"", 0}));

TEST(ServerReply, ReadsDataAndMessage) {
  auto reply = ServerReply::parse(
      R"({"response_code":10000,"response_error_message":"密码错误",)"
      R"("response_data":{"memo_id":"m-17","upload_token":"t","done":1,"count":42,"list":[1,2]}})");
  EXPECT_TRUE(reply.succeeded());
  EXPECT_EQ(reply.response_error_message(), "密码错误");
  EXPECT_EQ(reply.dataText("memo_id"), "m-17");
  EXPECT_EQ(reply.dataText("count"), "42");
  EXPECT_EQ(reply.dataText("list"), std::nullopt);
  EXPECT_EQ(reply.dataText("missing"), std::nullopt);
  EXPECT_EQ(reply.dataInteger("done"), 1);
  EXPECT_EQ(reply.dataInteger("memo_id"), std::nullopt);
  EXPECT_EQ(reply.response_data()["list"].size(), 2u);
}

TEST(ServerReply, UnparseableReplyHasNoDataAndIsNoSuccess) {
  auto reply = ServerReply::parse("not json");
  EXPECT_FALSE(reply.succeeded());
  EXPECT_TRUE(reply.response_data().is_null());
  EXPECT_EQ(reply.response_error_message(), "");
  EXPECT_EQ(reply.dataText("memo_id"), std::nullopt);
}

TEST(ServerReply, ArrayDataIsKeptWhole) {
  auto reply = ServerReply::parse(R"({"response_code":10000,"response_data":[{"a":1},{"a":2}]})");
  ASSERT_TRUE(reply.response_data().is_array());
  EXPECT_EQ(reply.response_data().size(), 2u);
  EXPECT_EQ(reply.dataInteger("a"), std::nullopt);
}

}  // namespace
