// Predicates: literal matching of values, operators, and loud failure of malformed texts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "test_records.h"

namespace {

class PredicateTest : public StoreTest {};

TEST_F(PredicateTest, ValuesAreMatchedLiterallyByContainsAndEquality) {
  const std::vector<std::string> stored = {"it's \"quoted\"", "100% sure", "snake_case", "x'); DROP TABLE Card; --",
                                           "plain", "A<b>C</b>"};
  for (const auto& text : stored) addCard(main(), text.c_str());
  ASSERT_TRUE(main().saveThrough());

  struct Case {
    std::string needle;
    std::vector<std::string> contains;
  };
  const std::vector<Case> cases = {
      {"'", {"it's \"quoted\"", "x'); DROP TABLE Card; --"}},
      {"\"", {"it's \"quoted\""}},
      {"%", {"100% sure"}},
      {"_", {"snake_case"}},
      {"a_e", {}},      // no wildcard
      {"100%", {"100% sure"}},
      {"drop", {}},     // case-sensitive
      {"<b>", {"A<b>C</b>"}},
      {"x'); DROP TABLE Card; --", {"x'); DROP TABLE Card; --"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.needle);
    auto fresh = store::newContext();
    for (auto* context : {&main(), fresh.get()}) {
      std::vector<std::string> found;
      for (const auto& card : context->findAll<Card>("title CONTAINS %@", {c.needle})) found.push_back(*card->title);
      EXPECT_EQ(found, c.contains);
    }
  }
  for (const auto& text : stored) {
    EXPECT_EQ(store::newContext()->count<Card>("title == %@", {text}), 1) << text;
  }
  EXPECT_EQ(store::newContext()->count<Card>(), static_cast<int64_t>(stored.size()));
}

TEST_F(PredicateTest, InMemoryMatchingAgreesWithTheFile) {
  // The same predicates on saved rows (SQL) and on unsaved records (in memory) give the same answers.
  struct Row {
    const char* title;
    const char* body;
    int rank;
    bool done;
  };
  const std::vector<Row> rows = {{"a", nullptr, 1, false}, {"b", "xbody", 3, true}, {nullptr, "body", 2, false}};
  struct Query {
    const char* text;
    store::Arguments arguments;
  };
  const std::vector<Query> queries = {
      {"rank < %@", {2}},
      {"rank >= %@ AND done == %@", {2, false}},
      {"done == %@ OR (rank > %@ AND rank <= %@)", {true, 0, 1}},
      {"title != %@", {"a"}},
      {"title == %@", {std::nullopt}},
      {"body CONTAINS %@ OR title CONTAINS %@", {"x", "a"}},
      {"title < %@", {"b"}},
  };
  auto fill = [&](store::Context& context) {
    for (const auto& r : rows) {
      auto card = context.create<Card>();
      if (r.title) card->title = r.title;
      if (r.body) card->body = r.body;
      card->rank = r.rank;
      card->done = r.done;
    }
  };
  auto saved = store::newContext();
  fill(*saved);
  ASSERT_TRUE(saved->saveThrough());
  auto reader = store::newContext();
  auto memory = store::newContext();
  // A context whose saved rows are deleted and re-created in memory answers from memory only.
  memory->deleteAll<Card>("", {});
  fill(*memory);
  for (const auto& q : queries) {
    SCOPED_TRACE(q.text);
    EXPECT_EQ(reader->count<Card>(q.text, q.arguments), memory->count<Card>(q.text, q.arguments));
    EXPECT_EQ(reader->findAll<Card>(q.text, q.arguments).size(), memory->findAll<Card>(q.text, q.arguments).size());
  }
}

// The same query on saved rows (the file) and on unsaved records (memory): `titles` filed once each way.
class FileAndMemoryTest : public PredicateTest {
 protected:
  void file(const std::vector<std::optional<std::string>>& titles) {
    auto saved = store::newContext();
    for (const auto& title : titles) saved->create<Card>()->title = title;
    ASSERT_TRUE(saved->saveThrough());
    reader_ = store::newContext();
    memory_ = store::newContext();
    memory_->deleteAll<Card>("", {});  // answers from memory only
    for (const auto& title : titles) memory_->create<Card>()->title = title;
  }
  // The titles found by the file and by memory, in the store's order.
  std::pair<std::vector<std::string>, std::vector<std::string>> found(const char* predicate,
                                                                      const store::Arguments& arguments) {
    auto titlesOf = [&](store::Context& context) {
      std::vector<std::string> out;
      for (const auto& card : context.findAll<Card>(predicate, arguments)) out.push_back(card->title.value_or("-"));
      EXPECT_EQ(context.count<Card>(predicate, arguments), static_cast<int64_t>(out.size()));
      return out;
    };
    return {titlesOf(*reader_), titlesOf(*memory_)};
  }

 private:
  std::unique_ptr<store::Context> reader_;
  std::unique_ptr<store::Context> memory_;
};

TEST_F(FileAndMemoryTest, ContainsTestsBytesAlikeOnTheFileAndInMemory) {
  // 学 is E5 AD A6, 习 E4 B9 A0, 数 E6 95 B0: a needle may start inside a character.
  file({"学习", "数学", "abc", std::nullopt, "a\xFF\x80" "b"});
  struct Case {
    std::string needle;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"学", {"学习", "数学"}},
      {"\xAD\xA6", {"学习", "数学"}},  // the tail of 学
      {"\xA6\xE4", {"学习"}},          // across two characters
      {"\xB0", {"数学"}},
      {"\x80" "b", {"a\xFF\x80" "b"}},      // not UTF-8 at all
      {"b", {"abc", "a\xFF\x80" "b"}},
      {"", {"学习", "数学", "abc", "a\xFF\x80" "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.needle));
    auto [onFile, inMemory] = found("title CONTAINS %@", {c.needle});
    EXPECT_EQ(onFile, c.expected);
    EXPECT_EQ(inMemory, c.expected);
  }
}

TEST_F(FileAndMemoryTest, InFindsTheTextsOfAListOfAnyLengthAlikeOnTheFileAndInMemory) {
  const std::vector<std::optional<std::string>> titles = {
      "plain", "it's \"quoted\"", "back\\slash", "tab\there", "学习", "", std::nullopt, "[\"json\"]"};
  file(titles);
  using Texts = std::vector<std::string>;
  struct Case {
    Texts list;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"plain"}, {"plain"}},
      {{"it's \"quoted\"", "back\\slash", "tab\there", "nope"}, {"it's \"quoted\"", "back\\slash", "tab\there"}},
      {{"学习", "学习"}, {"学习"}},
      {{""}, {""}},
      {{"[\"json\"]"}, {"[\"json\"]"}},
      {{"\"json\""}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.list));
    auto [onFile, inMemory] = found("title IN %@", {c.list});
    EXPECT_EQ(onFile, c.expected);
    EXPECT_EQ(inMemory, c.expected);
  }
  // Joined with other comparisons, and a list of string views.
  std::vector<std::string_view> views{"plain", "学习"};
  auto [onFile, inMemory] = found("title != %@ AND title IN %@", {"plain", views});
  EXPECT_EQ(onFile, std::vector<std::string>{"学习"});
  EXPECT_EQ(inMemory, std::vector<std::string>{"学习"});
}

TEST_F(PredicateTest, MalformedPredicatesAndArgumentsFailLoudly) {
  struct Case {
    const char* text;
    store::Arguments arguments;
  };
  const std::vector<Case> cases = {
      {"title ==", {}},
      {"title == %@ AND", {"a"}},
      {"(title == %@", {"a"}},
      {"title LIKE %@", {"a"}},
      {"nope == %@", {"a"}},
      {"title == 'a'", {}},
      {"title == %@", {}},             // too few arguments
      {"title == %@", {"a", "b"}},     // too many
      {"rank == %@", {"1"}},           // a text for an integer
      {"title == %@", {1}},            // a number for a text
      {"done == %@", {2}},             // not a flag
      {"rank CONTAINS %@", {1}},       // substring test of a number
      {"rank IN %@", {std::vector<std::string>{"1"}}},  // a list for a number
      {"title IN %@", {"a"}},                           // one text where a list belongs
      {"title == %@", {std::vector<std::string>{"a"}}},  // a list where one text belongs
  };
  for (const auto& c : cases) {
    EXPECT_THROW(main().findAll<Card>(c.text, c.arguments), std::logic_error) << c.text;
  }
  EXPECT_THROW(main().findAllSorted<Card>("", {}, "nope", store::Order::Ascending), std::logic_error);
  EXPECT_THROW(main().findFirstByAttribute<Card>("title == %@ OR title", "x"), std::logic_error);
}

TEST_F(PredicateTest, KeywordsAndSpacingAsTheApplicationWritesThem) {
  addCard(main(), "a", 3);
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(main().count<Card>("title ==%@ AND rank== %@ and done==%@", {"a", 3, false}), 1);
  EXPECT_EQ(main().count<Card>("title == %@ AND done == %@", {"a", 0}), 1);
}

}  // namespace
