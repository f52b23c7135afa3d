#include "plan/string_sha1.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(Sha1Test, DigestsAsManyUtf8BytesAsTheTextHasUtf16Units) {
  struct Case {
    const char* text;
    const char* digest;
  };
  for (const Case& c : {
           Case{"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
           Case{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
           Case{"password123", "cbfdac6008f9cab4083784cbd1874f76618d2a97"},
           // "学习" is 6 UTF-8 bytes but 2 UTF-16 units: only its first two bytes, e5 ad, are digested.
           Case{"学习", "191af78834462cdf9406119ab402bb47799d87a1"},
           // U+1F600 is 4 UTF-8 bytes and 2 UTF-16 units; with "a" only f0 9f 98 are digested.
           Case{"\U0001F600a", "3c36378a0f616124f6e99636ea1ccb3b5a26ecee"},
       }) {
    EXPECT_EQ(sha1(c.text), c.digest) << "text \"" << c.text << "\"";
  }
}

TEST(DictionaryToJsonTest, WritesIndentedJsonInInsertionOrder) {
  nlohmann::ordered_json dictionary;
  dictionary["memo_id"] = "42";
  dictionary["review_time"] = 1773108000;
  dictionary["answer"] = "记住";
  auto text = dictionaryToJson(dictionary);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            "{\n"
            "  \"memo_id\": \"42\",\n"
            "  \"review_time\": 1773108000,\n"
            "  \"answer\": \"记住\"\n"
            "}");
  EXPECT_EQ(nlohmann::ordered_json::parse(*text), dictionary);
}

TEST(DictionaryToJsonTest, NoTextForWhatCannotBeWritten) {
  EXPECT_EQ(dictionaryToJson(nlohmann::ordered_json::array({1, 2})), std::nullopt);
  EXPECT_EQ(dictionaryToJson(nlohmann::ordered_json{{"title", "\xff\xfe"}}), std::nullopt);
}

}  // namespace
