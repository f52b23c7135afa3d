// Contexts: identity, defaults, unsaved changes seen by queries, saves and merges.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include "test_records.h"

namespace {

using store::Order;

// Absent titles become "<absent>" so results compare as plain string vectors.
std::vector<std::string> titles(const std::vector<std::shared_ptr<Card>>& cards) {
  std::vector<std::string> out;
  for (const auto& card : cards) out.push_back(card->title.value_or("<absent>"));
  return out;
}

class ContextTest : public StoreTest {};

TEST_F(ContextTest, NeverWrittenFlagReadsNoAlsoInQueriesAndNeverWrittenTextIsAbsent) {
  // `blank` has no attribute written; `empty` has an empty title, which must stay distinct from no
  // title.
  auto blank = main().create<Card>();
  auto empty = main().create<Card>();
  empty->title = "";
  ASSERT_TRUE(main().saveThrough());

  auto fresh = store::newContext();
  auto cards = fresh->findAll<Card>();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_FALSE(cards[0]->done);
  EXPECT_EQ(cards[0]->title, std::nullopt);
  EXPECT_EQ(cards[1]->title, std::optional<std::string>(""));
  // The never-written flag of `blank` matches false in a query too, so both cards count.
  EXPECT_EQ(fresh->count<Card>("done == %@", {false}), 2);
  EXPECT_EQ(fresh->count<Card>("done == %@", {true}), 0);
  // A null argument matches only the absent title, and "" only the empty one.
  EXPECT_EQ(titles(fresh->findAll<Card>("title == %@", {std::nullopt})), std::vector<std::string>{"<absent>"});
  EXPECT_EQ(titles(fresh->findAll<Card>("title == %@", {""})), std::vector<std::string>{""});
}

TEST_F(ContextTest, FetchAnsweredByAnIndexComesInTheStoreOrder) {
  for (const char* title : {"d", "b", "c", "a"}) addCard(main(), title);
  ASSERT_TRUE(main().saveThrough());
  // Only "b" matches this title query; it becomes "e" in the main context alone.
  main().findFirst<Card>("title == %@", {"b"})->title = "e";  // unsaved: still in its place

  // "title" is indexed: the file finds the matches in title order, the store returns its own order.
  EXPECT_EQ(titles(store::newContext()->findAll<Card>("title >= %@", {"a"})),
            (std::vector<std::string>{"d", "b", "c", "a"}));
  EXPECT_EQ(titles(main().findAll<Card>("title >= %@", {"a"})), (std::vector<std::string>{"d", "e", "c", "a"}));
  // "e" now matches title > "c" in the slot where "b" was; "c" fails the strict >, "a" matches the
  // equality.
  EXPECT_EQ(titles(main().findAll<Card>("title > %@ OR title == %@", {"c", "a"})),
            (std::vector<std::string>{"d", "e", "a"}));
}

TEST_F(ContextTest, TwoFetchesOfOneRowGiveOneObjectThatCarriesChanges) {
  addCard(main(), "a");
  ASSERT_TRUE(main().saveThrough());

  auto first = main().findFirst<Card>("title == %@", {"a"});
  auto second = main().findFirstByAttribute<Card>("title", "a");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  // Both fetches returned one object, so a write through one is visible through the other.
  first->rank = 7;
  EXPECT_EQ(second->rank, 7);
  // A query sees the unsaved change too.
  EXPECT_EQ(main().findFirst<Card>("rank == %@", {7}), first);
}

TEST_F(ContextTest, UnsavedCreatesAndDeletesAreSeenByQueriesAndCounts) {
  auto a = addCard(main(), "a", 1);
  auto b = addCard(main(), "b", 2);
  ASSERT_TRUE(main().saveThrough());
  auto c = addCard(main(), "c", 3);  // not saved
  main().deleteRecord(a);            // not saved

  EXPECT_EQ(titles(main().findAll<Card>()), (std::vector<std::string>{"b", "c"}));
  // With "a" deleted unsaved, ranks >= 1 are b (2) and c (3): two.
  EXPECT_EQ(main().count<Card>("rank >= %@", {1}), 2);
  // b is first below 5 because a, created earlier, is deleted.
  EXPECT_EQ(main().findFirst<Card>("rank < %@", {5}), b);
  EXPECT_EQ(main().findFirst<Card>("title == %@", {"a"}), nullptr);
  EXPECT_TRUE(main().hasChanges());

  // Another context sees only what was saved.
  auto other = store::newContext();
  // Before the save another context still sees "a" and not "c".
  EXPECT_EQ(titles(other->findAll<Card>()), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(titles(other->findAll<Card>()), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(main().hasChanges());
}

TEST_F(ContextTest, ChangedRowsMoveInAndOutOfResultsBeforeSaving) {
  auto a = addCard(main(), "a", 1);
  auto b = addCard(main(), "b", 1);
  addCard(main(), "c", 2);
  ASSERT_TRUE(main().saveThrough());
  a->rank = 2;
  b->rank = 0;
  // a now has rank 2 and b rank 0, so rank 2 matches a and c in creation order and rank 1 matches
  // nothing.
  EXPECT_EQ(titles(main().findAll<Card>("rank == %@", {2})), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(main().count<Card>("rank == %@", {1}), 0);
  EXPECT_EQ(main().count<Card>("rank == %@", {2}), 2);
}

TEST_F(ContextTest, SortedFetchesOrderByOneAttributeAndKeepCreationOrderForTies) {
  for (auto [title, rank] : std::vector<std::pair<const char*, int>>{{"w", 2}, {"x", 1}, {"y", 2}, {"z", 0}}) {
    addCard(main(), title, rank);
  }
  ASSERT_TRUE(main().saveThrough());
  // Ranks are w 2, x 1, y 2, z 0, then v 1 unsaved.
  auto pending = addCard(main(), "v", 1);  // unsaved records sort in as well

  EXPECT_EQ(titles(main().findAllSorted<Card>("", {}, "rank", Order::Ascending)),
            (std::vector<std::string>{"z", "x", "v", "w", "y"}));
  EXPECT_EQ(titles(main().findAllSorted<Card>("rank > %@", {0}, "rank", Order::Descending)),
            (std::vector<std::string>{"w", "y", "x", "v"}));
  EXPECT_EQ(titles(main().findAll<Card>()), (std::vector<std::string>{"w", "x", "y", "z", "v"}));
}

// Sorted whole records are put in order in memory: the order must be SQLite's (null first, texts by
// their bytes, ties by rowid), records of megabytes among small ones.
TEST_F(ContextTest, SortedFetchesOfWholeRecordsOrderAsSQLiteDoes) {
  // Cards of rank 7 get bodies of 3u << 20 = 3145728 bytes, the others 16 bytes.
  const std::vector<std::pair<std::optional<std::string>, int64_t>> cards = {
      {"\xc3\xa9", 5}, {"b", -3}, {std::nullopt, 2}, {"B", 7}, {"ab", -3}, {"", 0}, {"b2", 7}};
  for (const auto& [title, rank] : cards) {
    // The title is set after adding, so the optional may be absent.
    auto card = addCard(main(), "", rank);
    card->title = title;
    card->body = std::string(rank == 7 ? 3u << 20 : 16u, 'x');
  }
  ASSERT_TRUE(main().saveThrough());
  struct Case {
    const char* what;
    const char* attribute;
    Order order;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"texts ascending", "title", Order::Ascending, {"<absent>", "", "B", "ab", "b", "b2", "\xc3\xa9"}},
      {"texts descending", "title", Order::Descending, {"\xc3\xa9", "b2", "b", "ab", "B", "", "<absent>"}},
      {"integers ascending, ties by rowid", "rank", Order::Ascending, {"b", "ab", "", "<absent>", "\xc3\xa9", "B", "b2"}},
      {"integers descending, ties by rowid", "rank", Order::Descending, {"B", "b2", "\xc3\xa9", "<absent>", "", "b", "ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(titles(store::newContext()->findAllSorted<Card>("", {}, c.attribute, c.order)), c.expected);
  }
}

// SQLite sorting whole rows copies each into its sorter and writes what outgrows its cache to temporary
// files, on the fetching thread: one note of megabytes did so on the main thread opening its set.
TEST_F(ContextTest, ASortedFetchOfRecordsOfMegabytesWritesNoTemporaryFile) {
  const std::filesystem::path temporary = dataFolder() / "sqlite-temporary";
  std::filesystem::create_directories(temporary);
  // sqlite3_temp_directory is a process-wide global, so the old value is kept and put back at the
  // end.
  char* const previous = sqlite3_temp_directory;
  sqlite3_temp_directory = sqlite3_mprintf("%s", temporary.c_str());
  // A non-blocking inotify watch for file creations in the temporary directory.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, temporary.c_str(), IN_CREATE), 0);
  // Ranks are 3, 2, 1, 0; only the second card, rank 2, gets a 4u << 20 = 4194304 byte body.
  for (int i = 0; i < 4; ++i) addCard(main(), "c", 3 - i)->body = std::string(i == 1 ? 4u << 20 : 100u, 'x');
  ASSERT_TRUE(main().saveThrough());
  auto created = [&] {
    int count = 0;
    alignas(inotify_event) char events[4096];
    // Reads until the non-blocking read returns no more, counting one per event; each event spans
    // its header plus `len` bytes of name.
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n; at += ssize_t(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len)) ++count;
    }
    return count;
  };
  // Drains events from the save so only the fetches are counted.
  created();  // whatever the save made

  for (Order order : {Order::Ascending, Order::Descending}) {
    const auto cards = store::newContext()->findAllSorted<Card>("", {}, "rank", order);
    ASSERT_EQ(cards.size(), 4u);
    // The large card has rank 2: index 2 in ascending order 0, 1, 2, 3 and index 1 in descending
    // order.
    EXPECT_EQ(cards[order == Order::Ascending ? 2 : 1]->body.value_or("").size(), size_t(4u << 20));
    EXPECT_EQ(created(), 0) << "temporary files made while fetching";
  }
  close(watch);
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = previous;
}

TEST_F(ContextTest, DeleteAllRemovesEveryMatchAtTheNextSave) {
  for (int i = 0; i < 5; ++i) addCard(main(), "t", i);
  ASSERT_TRUE(main().saveThrough());
  // Ranks 0 to 4: rank 0 and rank 4 match, so three remain.
  main().deleteAll<Card>("rank < %@ OR rank >= %@", {1, 4});
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(store::newContext()->count<Card>(), 3);
}

TEST_F(ContextTest, RecordDroppedWithUnsavedChangesIsSavedByTheNextSave) {
  addCard(main(), "a");
  ASSERT_TRUE(main().saveThrough());
  main().findFirst<Card>("title == %@", {"a"})->rank = 9;  // the only reference dies here

  // The next fetch must return the record with its pending rank 9, not the saved value.
  EXPECT_EQ(main().findFirst<Card>("title == %@", {"a"})->rank, 9);
  main().findFirst<Card>("title == %@", {"a"})->done = true;
  ASSERT_TRUE(main().saveThrough());
  auto stored = store::newContext()->findFirst<Card>("title == %@", {"a"});
  EXPECT_EQ(stored->rank, 9);
  EXPECT_TRUE(stored->done);
}

TEST_F(ContextTest, SameRecordInAnotherContextByItsId) {
  auto card = addCard(main(), "a");
  // An unsaved record has no id yet.
  EXPECT_FALSE(store::objectID(card));  // not saved yet
  ASSERT_TRUE(main().saveThrough());
  auto other = store::newContext();
  auto there = other->inContext(card);
  ASSERT_TRUE(there);
  // The other context gives its own object for the same row.
  EXPECT_NE(there, card);
  EXPECT_EQ(there->title, card->title);
  main().deleteRecord(card);
  ASSERT_TRUE(main().saveThrough());
  auto fresh = store::newContext();
  // After the deletion is saved, the id finds nothing.
  EXPECT_EQ(fresh->existing<Card>(store::objectID(there)), nullptr);
}

TEST_F(ContextTest, BackgroundSaveIsMergedAndNotUndoneByAStaleMainSave) {
  auto card = addCard(main(), "a", 1);
  ASSERT_TRUE(main().saveThrough());
  auto id = store::objectID(card);

  std::optional<bool> result;
  bool sawNewValueInCompletion = false;
  store::saveInBackground(
      [id](store::Context& context) {
        auto mine = context.existing<Card>(id);
        ASSERT_TRUE(mine);
        mine->done = true;
        mine->body = "from the background";
      },
      [&](bool saved) {
        result = saved;
        // The completion runs after the merge, so main's card already shows done.
        sawNewValueInCompletion = card->done;
      });
  // Set on main after the background block is handed over but before the run loop is drained.
  card->rank = 2;  // a change of another column on the main thread, meanwhile
  runUntilIdle();
  ASSERT_EQ(result, std::optional<bool>(true));
  EXPECT_TRUE(sawNewValueInCompletion);
  EXPECT_EQ(card->body, std::optional<std::string>("from the background"));
  EXPECT_EQ(card->rank, 2);  // the main context's own unsaved change stays

  ASSERT_TRUE(main().saveThrough());
  auto stored = store::newContext()->existing<Card>(id);
  EXPECT_TRUE(stored->done);
  EXPECT_EQ(stored->body, std::optional<std::string>("from the background"));
  // The file ends with the background's done and body and the main context's rank.
  EXPECT_EQ(stored->rank, 2);
}

TEST_F(ContextTest, StaleRecordSavesOnlyWhatItChanged) {
  addCard(main(), "a", 1);
  ASSERT_TRUE(main().saveThrough());
  auto one = store::newContext();
  auto two = store::newContext();
  auto staleOne = one->findFirst<Card>("title == %@", {"a"});
  auto staleTwo = two->findFirst<Card>("title == %@", {"a"});
  staleOne->done = true;
  staleTwo->rank = 5;
  ASSERT_TRUE(one->saveThrough());
  // Each stale context writes only the column it changed, so both survive.
  ASSERT_TRUE(two->saveThrough());
  auto stored = store::newContext()->findFirst<Card>("title == %@", {"a"});
  EXPECT_TRUE(stored->done);
  EXPECT_EQ(stored->rank, 5);
}

TEST_F(ContextTest, FetchRefreshesAttributesWrittenElsewhereButKeepsOwnChanges) {
  auto card = addCard(main(), "a", 1);
  ASSERT_TRUE(main().saveThrough());
  // A second store on the same file: its saves are not merged into this main context.
  store::Context elsewhere(store::Store::open(dataFolder() / "cards.sqlite", cardModel()), false);
  auto there = elsewhere.findFirst<Card>("title == %@", {"a"});
  there->rank = 3;
  there->body = "elsewhere";
  ASSERT_TRUE(elsewhere.saveThrough());
  card->rank = 4;

  // The fetch returns the held object, refreshes body from the file and keeps the unsaved rank 4.
  EXPECT_EQ(main().findFirst<Card>("title == %@", {"a"}), card);
  EXPECT_EQ(card->body, std::optional<std::string>("elsewhere"));
  EXPECT_EQ(card->rank, 4);
}

TEST_F(ContextTest, BackgroundDeletionRemovesTheRecordFromTheMainContext) {
  auto card = addCard(main(), "a");
  ASSERT_TRUE(main().saveThrough());
  std::optional<bool> result;
  store::saveInBackground([](store::Context& context) { context.deleteAll<Card>("title == %@", {"a"}); },
                          [&](bool saved) { result = saved; });
  runUntilIdle();
  EXPECT_EQ(result, std::optional<bool>(true));
  // The merged deletion removes the record from main's queries.
  EXPECT_EQ(main().count<Card>(), 0);
  card->rank = 3;  // a detached record: saving it writes nothing
  EXPECT_TRUE(main().saveThrough());
  EXPECT_EQ(store::newContext()->count<Card>(), 0);
}

TEST_F(ContextTest, BackgroundBlockSeesItsOwnUnsavedRecords) {
  std::optional<bool> result;
  store::saveInBackground(
      [](store::Context& context) {
        for (const char* title : {"a", "b", "a"}) {
          // The block's own unsaved creates are seen by its queries, so "a" is created only once.
          if (!context.findFirst<Card>("title == %@", {title})) {
            context.create<Card>()->title = title;
          }
        }
      },
      [&](bool saved) { result = saved; });
  runUntilIdle();
  EXPECT_EQ(result, std::optional<bool>(true));
  EXPECT_EQ(titles(main().findAll<Card>()), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
