#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "test_records.h"

namespace {

class ProjectionTest : public StoreTest {
 protected:
  static std::vector<store::Row> cells(const std::vector<store::Projection>& matches) {
    std::vector<store::Row> out;
    for (const auto& match : matches) out.push_back(match.values);
    return out;
  }
};

using store::Row;
using store::Value;

TEST_F(ProjectionTest, ValuesOfSavedAndUnsavedMatchesComeInTheOrderOfFindAll) {
  addCard(main(), "a", 3);
  auto b = addCard(main(), "b", 1);
  auto c = addCard(main(), "c", 2);
  ASSERT_TRUE(main().saveIntoParent());
  b->rank = 9;                        // changed, not saved
  main().deleteRecord(c);             // deleted, not saved
  auto d = addCard(main(), "d", 5);   // created, not saved
  d->done = true;

  auto values = main().findValues<Card>("rank > %@", {0}, {"title", "rank"});
  EXPECT_EQ(cells(values), (std::vector<Row>{{Value("a"), Value(int64_t{3})},
                                              {Value("b"), Value(int64_t{9})},
                                              {Value("d"), Value(int64_t{5})}}));
  auto sorted = main().findValues<Card>("rank > %@", {0}, {"title"}, "rank", store::Order::Descending);
  EXPECT_EQ(cells(sorted), (std::vector<Row>{{Value("b")}, {Value("d")}, {Value("a")}}));

  // Each match leads back to its record, unsaved ones included.
  std::vector<std::shared_ptr<Card>> records;
  for (const auto& match : values) records.push_back(main().record<Card>(match));
  EXPECT_EQ(records[1], b);
  EXPECT_EQ(records[2], d);
  EXPECT_FALSE(values[2].id);
  EXPECT_EQ(records[0]->title, "a");
}

TEST_F(ProjectionTest, VisitSeesWhatFindValuesSeesInItsOrderAndStopsWhenAsked) {
  for (auto [title, rank] : std::vector<std::pair<const char*, int>>{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 0}, {"e", 1}}) {
    addCard(main(), title, rank);
  }
  ASSERT_TRUE(main().saveThrough());
  auto d = main().findFirst<Card>("title == %@", {"d"});
  d->rank = 1;                                                 // changed into the results, in its place
  main().deleteRecord(main().findFirst<Card>("title == %@", {"b"}));  // deleted, not saved
  addCard(main(), "f", 1);                                     // new: after every saved row
  auto visited = [&](size_t stopAfter) {
    std::vector<Row> seen;
    main().visitValues<Card>("rank == %@", {1}, {"title"}, [&](const store::RowView& match) {
      seen.push_back(match.values());
      return seen.size() < stopAfter;
    });
    return seen;
  };

  const std::vector<Row> every{{Value("a")}, {Value("c")}, {Value("d")}, {Value("e")}, {Value("f")}};
  EXPECT_EQ(visited(100), every);
  EXPECT_EQ(cells(main().findValues<Card>("rank == %@", {1}, {"title"})), every);
  EXPECT_EQ(visited(3), std::vector<Row>(every.begin(), every.begin() + 3));
  EXPECT_EQ(visited(1), std::vector<Row>{every.front()});
}

TEST_F(ProjectionTest, VisitInAnyOrderSeesTheSameMatchesChangedOnesFirstAndStopsAtTheFirst) {
  for (auto [title, rank] : std::vector<std::pair<const char*, int>>{{"a", 1}, {"b", 1}, {"c", 0}, {"d", 1}}) {
    addCard(main(), title, rank);
  }
  ASSERT_TRUE(main().saveThrough());
  main().findFirst<Card>("title == %@", {"c"})->rank = 1;             // changed into the results
  main().findFirst<Card>("title == %@", {"d"})->rank = 0;             // changed out of them
  main().deleteRecord(main().findFirst<Card>("title == %@", {"b"}));  // deleted, not saved
  addCard(main(), "e", 1);                                            // new
  auto visited = [&](size_t stopAfter) {
    std::vector<Row> seen;
    main().visitValuesInAnyOrder<Card>("rank == %@", {1}, {"title"}, [&](const store::RowView& match) {
      seen.push_back(match.values());
      return seen.size() < stopAfter;
    });
    return seen;
  };

  auto every = visited(100);
  std::sort(every.begin(), every.end());
  EXPECT_EQ(every, (std::vector<Row>{{Value("a")}, {Value("c")}, {Value("e")}}));
  EXPECT_EQ(visited(1), std::vector<Row>{{Value("c")}});
  // Without changes in memory, the file's first match ends the walk.
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(visited(1).size(), 1u);
  EXPECT_EQ(visited(100).size(), 3u);
}

// What a visitor reads of each row: cells asked out of the table's order, read out of the asked
// order, texts viewed in place (a NULL text as none), and the row's id.
TEST_F(ProjectionTest, AVisitedRowReadsEachCellItIsAskedForAsItsOwnAttribute) {
  auto a = addCard(main(), "a", 1);
  a->body = "body of a";
  a->done = true;
  auto b = addCard(main(), "b", 2);  // body never set: NULL
  auto c = addCard(main(), "c", 3);
  c->body = "";                      // empty, not NULL
  ASSERT_TRUE(main().saveThrough());
  struct Seen {
    std::optional<std::string> title, body;
    int64_t rank, done;
    store::ObjectID id;
    bool live;  // handed the live record (a row with unsaved changes)
    bool operator==(const Seen&) const = default;
  };
  auto visited = [&] {
    std::vector<Seen> seen;
    main().visitValues<Card>("rank > %@", {0}, {"done", "body", "rank", "title"}, [&](const store::RowView& row) {
      auto text = [&](size_t i) { return row.text(i) ? std::optional<std::string>(*row.text(i)) : std::nullopt; };
      Seen one{text(3), text(1), std::get<int64_t>(row.view(2)), std::get<int64_t>(row.view(0)), row.id(),
               row.object() != nullptr};
      EXPECT_EQ(row.values(), (Row{Value(one.done), one.body ? Value(*one.body) : Value(),
                                   Value(one.rank), one.title ? Value(*one.title) : Value()}));
      seen.push_back(one);
      return true;
    });
    return seen;
  };
  const auto idOf = [](const auto& card) { return store::objectID(card); };

  // Every row from the file, none of them changed in memory.
  EXPECT_EQ(visited(), (std::vector<Seen>{{"a", "body of a", 1, 1, idOf(a), false},
                                          {"b", std::nullopt, 2, 0, idOf(b), false},
                                          {"c", "", 3, 0, idOf(c), false}}));
  // Rows changed, deleted and created in memory, beside rows read from the file.
  b->body = "body of b";
  main().deleteRecord(c);
  auto d = addCard(main(), "d", 4);
  EXPECT_EQ(visited(), (std::vector<Seen>{{"a", "body of a", 1, 1, idOf(a), false},
                                          {"b", "body of b", 2, 0, idOf(b), true},
                                          {"d", std::nullopt, 4, 0, store::ObjectID{}, true}}));
}

TEST_F(ProjectionTest, UnknownAttributeIsAProgrammingError) {
  EXPECT_THROW(main().findValues<Card>("", {}, {"nope"}), std::logic_error);
  EXPECT_THROW(main().findValues<Card>("", {}, {"title"}, "nope"), std::logic_error);
}

}  // namespace
