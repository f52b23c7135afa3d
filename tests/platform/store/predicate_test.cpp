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
