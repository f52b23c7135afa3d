/*
 * Checks ServerReply, which turns a service reply's JSON text into a response code, an error
 * message and a data value, and its two ways of reading. parse builds a JSON tree that dataText
 * and dataInteger query. parseItems reads a data list straight into compact items for a fixed list
 * of keys. The ReplyCode cases fix which code texts count and which fall back to 0.
 * ReplyItemsAgainstTree parses each text both ways and requires the compact items to match, item
 * by item, what api::memberText and api::memberInt32 read from the tree. takeItems hands the items
 * over and leaves the reply without them.
 */
#include "api/server_reply.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "api/reply_items.h"

namespace {

// One reply text and the code parse must read from it; 0 is expected for every reply whose code
// cannot be read.
struct CodeCase {
  const char* text;
  int code;
};

// gtest calls this to name a parameter in its output, so a failing case shows its reply text
// instead of the struct's raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.text; }

class ReplyCode : public testing::TestWithParam<CodeCase> {};

// Each case is parsed on its own and read only through response_code, so a text that fails to
// parse must still yield a reply whose code is 0.
TEST_P(ReplyCode, ReadsTheCodeAsAnIntegerAndAnythingUnreadableAsZero) {
  EXPECT_EQ(ServerReply::parse(GetParam().text).response_code(), GetParam().code);
}

// Whole numbers are read, and 10000.0 reads as 10000. The cases expecting 0 cover a code given as
// a string, a fraction, a number as large as 99999999999, no code, a list at the root, an HTML
// error page, and text cut before its closing brace. They also cover a message holding the byte
// 0xff, which is not valid UTF-8, and empty text.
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

// dataText gives strings as they are and whole numbers as decimal text, so count 42 reads as "42";
// it gives nothing for a list or a missing key. dataInteger reads numbers only, so the string
// memo_id gives nothing.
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

// A failed parse leaves the data as JSON null and the message empty, and each data lookup then
// returns nothing.
TEST(ServerReply, UnparseableReplyHasNoDataAndIsNoSuccess) {
  auto reply = ServerReply::parse("not json");
  EXPECT_FALSE(reply.succeeded());
  EXPECT_TRUE(reply.response_data().is_null());
  EXPECT_EQ(reply.response_error_message(), "");
  EXPECT_EQ(reply.dataText("memo_id"), std::nullopt);
}

// A list in response_data is kept as the whole list. dataInteger finds nothing even though every
// element has the key a.
TEST(ServerReply, ArrayDataIsKeptWhole) {
  auto reply = ServerReply::parse(R"({"response_code":10000,"response_data":[{"a":1},{"a":2}]})");
  ASSERT_TRUE(reply.response_data().is_array());
  EXPECT_EQ(reply.response_data().size(), 2u);
  EXPECT_EQ(reply.dataInteger("a"), std::nullopt);
}

// parseItems against parse: every reply read into compact items must give the code, the message and,
// for each item of a data list, the same texts and integers as the JSON tree read by memberText and
// memberInt32 (the one set of rules), including shapes a broken service could send.
struct ItemsCase {
  // Becomes the suffix of the test's name through the lambda at the end of the instantiation, so
  // it holds letters and digits only.
  const char* name;
  std::string text;
};

void PrintTo(const ItemsCase& c, std::ostream* os) { *os << c.name; }

class ReplyItemsAgainstTree : public testing::TestWithParam<ItemsCase> {};

// parseItems is given these keys, and an item's value for a key is then read by that key's index
// here. So id is index 0 and count is index 2 for item.textCopy, item.text and item.int32.
const std::vector<std::string> kKeys = {"id", "title", "count", "flag", "nested"};

// Parses the same text both ways. The compact reply must agree on code and message and keep no
// data tree. Its items must equal the tree's data elements when the data is a list, and there must
// be none for any other data: an object, null, a scalar, or a reply that did not parse.
TEST_P(ReplyItemsAgainstTree, ReadsWhatTheTreeReads) {
  const std::string& text = GetParam().text;
  const auto tree = ServerReply::parse(text);
  auto compact = ServerReply::parseItems(text, kKeys);
  EXPECT_EQ(compact.response_code(), tree.response_code());
  EXPECT_EQ(compact.response_error_message(), tree.response_error_message());
  EXPECT_TRUE(compact.response_data().is_null());
  const nlohmann::json& data = tree.response_data();
  std::vector<nlohmann::json> expected;
  // Only a list gives expected elements; for any other data, expected stays empty, so the compact
  // reply must yield no items.
  if (data.is_array()) expected.assign(data.begin(), data.end());
  // takeItems moves the items out of the reply. consume hands each item to the callback in list
  // order and leaves the collection empty, which the final check confirms.
  auto items = compact.takeItems();
  ASSERT_EQ(items.size(), expected.size());
  std::size_t i = 0;
  items.consume([&](const api::ReplyItems::Item& item) {
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      SCOPED_TRACE("item " + std::to_string(i) + " key " + kKeys[k]);
      // The readers are compared directly, so the rules for which values have text or an int32 are
      // whatever memberText and memberInt32 do, and parseItems must follow them for every shape in
      // the cases below.
      EXPECT_EQ(item.textCopy(k), api::memberText(expected[i], kKeys[k]));
      EXPECT_EQ(item.int32(k), api::memberInt32(expected[i], kKeys[k]));
    }
    ++i;
  });
  // Counting the callbacks confirms that consume visited as many items as size reported.
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(items.size(), 0u);
}

// Wraps a data value in a reply with code 10000 and puts the message after the data, so reading
// the message requires getting past the list first.
std::string envelope(const std::string& data) {
  return R"({"response_code":10000,"response_data":)" + data + R"(,"response_error_message":"好"})";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplyItemsAgainstTree,
    testing::Values(
        ItemsCase{"Plain", envelope(R"([{"id":"1","title":"a","count":3,"flag":true},{"id":"2","title":""}])")},
        ItemsCase{"NumbersAsTextsAndTextsAsNumbers",
                  envelope(R"([{"id":17,"title":2.5,"count":"-42abc","flag":false},)"
                           R"({"id":18446744073709551615,"count":4294967297,"title":-1e300},)"
                           R"({"count":"99999999999"},{"count":-3.99},{"count":1e20},{"count":"  +7"}])")},
        ItemsCase{"NullsNestedValuesAndUnknownKeys",
                  envelope(R"([{"id":null,"title":{"id":"inner"},"count":[1,2],"nested":{"a":[{"id":"x"}]},)"
                           R"("other":{"title":"no"},"flag":"1"}])")},
        ItemsCase{"ARepeatedKeyReadsItsLastValue",
                  envelope(R"([{"id":"1","title":"first","title":"second","count":5,"count":null}])")},
        ItemsCase{"ElementsThatAreNoObjects", envelope(R"([1,"id",null,[{"id":"deep"}],{"id":"3"},[],{}])")},
        ItemsCase{"EscapesAndUnicode", envelope(R"([{"id":"\u6570\"q\"\n","title":"\ud83d\ude00"}])")},
        ItemsCase{"DataIsAnObject", envelope(R"({"id":"1","title":"a"})")},
        ItemsCase{"DataIsNull", envelope("null")},
        ItemsCase{"EmptyList", envelope("[]")},
        ItemsCase{"DataGivenTwiceKeepsTheLater",
                  R"({"response_data":[{"id":"old"}],"response_code":10000,"response_data":[{"id":"new"},{}]})"},
        ItemsCase{"AListGivenThenReplacedByAScalar",
                  R"({"response_data":[{"id":"old"}],"response_code":10000,"response_data":7})"},
        ItemsCase{"AnotherListBesideTheData",
                  R"({"response_code":10000,"extra":[{"id":"no"}],"response_data":[{"id":"yes"}],"more":[{"id":"no"}]})"},
        ItemsCase{"CodeAndMessageOfOtherTypes",
                  R"({"response_code":"10000","response_error_message":5,"response_data":[{"id":"1"}]})"},
        ItemsCase{"CodeAsAWholeFloatAfterTheData", R"({"response_data":[{"id":"1"}],"response_code":10000.0})"},
        ItemsCase{"RootIsAList", R"([{"response_code":10000,"response_data":[{"id":"1"}]}])"},
        ItemsCase{"TruncatedInsideTheList", envelope(R"([{"id":"1","title":"a"},{"id":"2","tit)").substr(0, 70)},
        ItemsCase{"TrailingGarbage", envelope(R"([{"id":"1"}])") + "x"},
        ItemsCase{"InvalidUtf8InAnItem", envelope("[{\"id\":\"1\"},{\"title\":\"\xff\"}]")},
        ItemsCase{"Empty", ""}),
    [](const testing::TestParamInfo<ItemsCase>& info) { return std::string(info.param.name); });

// Ten thousand items, each with id i as text and count i as a number, check that a list filling
// several blocks comes out complete and in order. The test also checks that a second takeItems
// finds nothing left.
TEST(ReplyItems, AListOfManyBlocksIsHandedOverWholeAndInOrder) {
  constexpr int kCount = 10'000;  // several blocks of items
  std::string list = "[";
  for (int i = 0; i < kCount; ++i) list += R"({"id":")" + std::to_string(i) + R"(","count":)" + std::to_string(i) + "},";
  // Turns the trailing comma into the closing bracket; kCount is above zero, so there is always a
  // comma to replace.
  list.back() = ']';
  auto reply = ServerReply::parseItems(envelope(list), kKeys);
  ASSERT_TRUE(reply.succeeded());
  auto items = reply.takeItems();
  EXPECT_EQ(reply.takeItems().size(), 0u) << "the reply kept its items after handing them over";
  ASSERT_EQ(items.size(), static_cast<std::size_t>(kCount));
  int next = 0;
  items.consume([&](const api::ReplyItems::Item& item) {
    // Index 0 is id and index 2 is count in kKeys.
    EXPECT_EQ(item.text(0), std::to_string(next));
    EXPECT_EQ(item.int32(2), next);
    ++next;
  });
  EXPECT_EQ(next, kCount);
}

}  // namespace
