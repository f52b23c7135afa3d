// Change tracking: every write to a record reaches the file, whatever handle or operation made it, and a
// save writes the rows that changed and no others.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <utility>

#include "test_records.h"

namespace {

// Adds helpers that open the SQLite file directly, beneath the store, to count and read what saves
// actually wrote.
class ChangeTrackingTest : public StoreTest {
 protected:
  std::filesystem::path file() const { return dataFolder() / "cards.sqlite"; }

  // From now on the file counts the rows that saves update.
  void countUpdates() {
    // The trigger fires AFTER UPDATE only, so a row is counted when a save updates it and never
    // when a save inserts it.
    run("CREATE TABLE updated (card INTEGER); "
        "CREATE TRIGGER counted AFTER UPDATE ON Card BEGIN INSERT INTO updated VALUES (new._id); END");
  }
  // Returns -1 if the count query yields no row, then empties the table so each call counts only
  // the updates since the previous call: 247 expects 2, and 250 expects 0 after a save with
  // nothing to write.
  int64_t updates() {
    int64_t n = -1;
    withDatabase([&](sqlite3* db) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM updated", -1, &s, nullptr);
      if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    });
    run("DELETE FROM updated");
    return n;
  }
  void run(const char* sql) {
    withDatabase([&](sqlite3* db) {
      char* error = nullptr;
      // EXPECT rather than ASSERT, so a failing statement is reported with SQLite's message and
      // the test goes on.
      EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
    });
  }
  // Reads through a new context, so the values come from the file and not from objects the main
  // context holds.
  std::shared_ptr<Card> stored(store::ObjectID id) { return store::newContext()->existing<Card>(id); }
  // A card saved with title "a", body "b", rank 1, not done.
  store::ObjectID savedCard() {
    auto card = addCard(main(), "a", 1);
    card->body = "b";
    EXPECT_TRUE(main().saveThrough());
    return store::objectID(card);
  }

 private:
  // Each call opens its own connection and closes it after use; if opening fails, the ASSERT
  // returns from this helper before use is called.
  void withDatabase(const std::function<void(sqlite3*)>& use) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    use(db);
    sqlite3_close(db);
  }
};

struct Written {
  // Texts are optional because an absent text and an empty one are stored and compared as
  // different values.
  std::optional<std::string> title;
  std::optional<std::string> body;
  int64_t rank;
  bool done;
};

struct WriteCase {
  const char* name;
  // Writes to the card of `id` through some handle of the main context, then drops every handle.
  std::function<void(store::Context&, store::ObjectID)> write;
  Written expected;
};

TEST_F(ChangeTrackingTest, AWriteThroughAnyHandleAndAnyOperationIsSaved) {
  const WriteCase cases[] = {
      {"assignment to a fetched record",
       [](store::Context& c, store::ObjectID) { c.findFirst<Card>("title == %@", {"a"})->rank = 7; },
       {"a", "b", 7, false}},
      {"second fetch of a held record",
       [](store::Context& c, store::ObjectID) {
         // `held` keeps the first handle alive, so the second fetch returns an object already in
         // use and the write must still be tracked.
         auto held = c.findFirst<Card>("title == %@", {"a"});
         c.findFirstByAttribute<Card>("rank", 1)->done = true;
       },
       {"a", "b", 1, true}},
      {"record found by its id",
       [](store::Context& c, store::ObjectID id) { c.existing<Card>(id)->title = "t"; },
       {"t", "b", 1, false}},
      {"record of a projection",
       [](store::Context& c, store::ObjectID) {
         // Fetches only the title values of matching rows; record() turns the match into the full
         // record that is then written.
         auto match = c.findValues<Card>("rank == %@", {1}, {"title"});
         c.record<Card>(match.at(0))->body.reset();
       },
       {"a", std::nullopt, 1, false}},
      {"reference to an attribute",
       [](store::Context& c, store::ObjectID id) {
         auto card = c.existing<Card>(id);
         store::Integer& rank = card->rank;
         // Through a plain reference to the attribute: rank 1, ++ gives 2, += 3 gives 5, the
         // expected value.
         ++rank;
         rank += 3;
       },
       {"a", "b", 5, false}},
      {"member pointer",
       [](store::Context& c, store::ObjectID id) {
         store::Text Card::*member = &Card::body;
         (*c.existing<Card>(id)).*member = "through a member pointer";
       },
       {"a", "through a member pointer", 1, false}},
      {"whole record assigned from a copy",
       [](store::Context& c, store::ObjectID id) {
         auto card = c.existing<Card>(id);
         // The copy belongs to no context; only assigning it back through the handle makes the
         // change.
         Card replacement = *card;
         replacement.title = "copied";
         replacement.done = true;
         *card = replacement;
       },
       {"copied", "b", 1, true}},
      {"swap of two attributes",
       [](store::Context& c, store::ObjectID id) {
         auto card = c.existing<Card>(id);
         // Swapping the attributes exchanges title "a" and body "b", so both columns change.
         std::swap(card->title, card->body);
       },
       {"b", "a", 1, false}},
  };
  // Each case starts from a fresh saved card and deletes all cards afterwards, so the card with
  // title "a" is the only one each write finds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = savedCard();
    c.write(main(), id);
    // The change must be registered before the save, not found by the save comparing values.
    EXPECT_TRUE(main().hasChanges());
    ASSERT_TRUE(main().saveThrough());
    auto card = stored(id);
    EXPECT_EQ(card->title, c.expected.title);
    EXPECT_EQ(card->body, c.expected.body);
    EXPECT_EQ(card->rank, c.expected.rank);
    EXPECT_EQ(card->done, c.expected.done);
    main().deleteAll<Card>("", {});
    ASSERT_TRUE(main().saveThrough());
  }
}

TEST_F(ChangeTrackingTest, SaveUpdatesOnlyTheChangedRowsOfAllThoseHeld) {
  std::vector<std::shared_ptr<Card>> held;
  // Card i gets rank i, so held[42] already has rank 42.
  for (int i = 0; i < 200; ++i) held.push_back(addCard(main(), "t", i));
  ASSERT_TRUE(main().saveThrough());
  countUpdates();

  held[17]->done = true;
  held[150]->title = "changed";
  held[42]->rank = 42;  // the value it has: no change
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(updates(), 2);

  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(updates(), 0);
  // A record written by an earlier save is tracked afresh: one new change gives exactly one
  // updated row.
  held[17]->rank = 1000;
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(updates(), 1);
  // Read through a fresh context, so the count comes from the file.
  EXPECT_EQ(store::newContext()->count<Card>("rank == %@", {1000}), 1);
}

TEST_F(ChangeTrackingTest, RecordChangedAndChangedBackIsNotWritten) {
  auto id = savedCard();
  auto card = main().existing<Card>(id);
  countUpdates();
  // A second store on the same file writes meanwhile; the main context does not hear of it.
  store::Context elsewhere(store::Store::open(file(), cardModel()), false);
  elsewhere.existing<Card>(id)->rank = 5;
  ASSERT_TRUE(elsewhere.saveThrough());
  // The one update is elsewhere's save.
  EXPECT_EQ(updates(), 1);

  card->rank = 2;
  card->title = "x";
  card->rank = 1;
  card->title = "a";
  // Changing values back to the ones the main context last knew leaves no change, even though the
  // file now holds rank 5.
  EXPECT_FALSE(main().hasChanges());
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(updates(), 0);
  EXPECT_EQ(stored(id)->rank, 5);  // the stale value was not written back

  // The same for a record dropped while changed and changed back after it was found again.
  card.reset();
  // The handle made by this lookup is dropped with body "dropped" pending; the next lookup must
  // find that pending change so that setting "b" again cancels it.
  main().existing<Card>(id)->body = "dropped";
  main().existing<Card>(id)->body = "b";
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(updates(), 0);
}

TEST_F(ChangeTrackingTest, ChangedRecordWritesOnlyItsChangedColumnsOverNewerOnes) {
  auto id = savedCard();
  auto card = main().existing<Card>(id);
  card->title = "mine";
  store::Context elsewhere(store::Store::open(file(), cardModel()), false);
  auto there = elsewhere.existing<Card>(id);
  there->rank = 5;
  there->body = "theirs";
  ASSERT_TRUE(elsewhere.saveThrough());

  // Only the title changed in the main context, so only that column is written and elsewhere's
  // newer rank and body stay.
  ASSERT_TRUE(main().saveThrough());
  auto result = stored(id);
  EXPECT_EQ(result->title, "mine");
  EXPECT_EQ(result->body, "theirs");
  EXPECT_EQ(result->rank, 5);
}

TEST_F(ChangeTrackingTest, BackgroundSaveReachesHeldRecordsChangedOrNot) {
  auto untouched = addCard(main(), "u", 1);
  auto changed = addCard(main(), "c", 1);
  ASSERT_TRUE(main().saveThrough());
  countUpdates();
  changed->rank = 2;

  // The background block changes both cards; its save updates two rows and is then merged into the
  // main context's held records.
  store::saveInBackground([](store::Context& context) {
    for (const auto& card : context.findAll<Card>()) {
      card->body = "background";
      card->rank = 9;
    }
  });
  runUntilIdle();
  EXPECT_EQ(updates(), 2);
  EXPECT_EQ(untouched->body, "background");
  EXPECT_EQ(untouched->rank, 9);
  EXPECT_EQ(changed->body, "background");
  // The merge takes the background body but keeps the main context's own unsaved rank 2 over the
  // saved 9.
  EXPECT_EQ(changed->rank, 2);  // its own unsaved change stays

  ASSERT_TRUE(main().saveThrough());
  // Only the changed card's pending rank is written, so the file ends with rank 2 for it and 9 for
  // the untouched card.
  EXPECT_EQ(updates(), 1);  // the merged record holds nothing of its own to write
  EXPECT_EQ(stored(store::objectID(changed))->rank, 2);
  EXPECT_EQ(stored(store::objectID(untouched))->rank, 9);
}

TEST_F(ChangeTrackingTest, DroppedChangeThatABackgroundSaveAlsoMadeLeavesTheNextSaveWorking) {
  auto id = savedCard();
  // The handle is dropped with rank 2 pending; the background save then writes the same value to
  // the file.
  main().existing<Card>(id)->rank = 2;  // dropped with its change pending
  store::saveInBackground([id](store::Context& context) { context.existing<Card>(id)->rank = 2; });
  runUntilIdle();
  countUpdates();

  // After the merge the pending change matches the saved value, so nothing is left to save and a
  // later real change still saves.
  EXPECT_FALSE(main().hasChanges());
  EXPECT_TRUE(main().saveThrough());
  EXPECT_EQ(updates(), 0);
  main().existing<Card>(id)->done = true;
  EXPECT_TRUE(main().saveThrough());
  EXPECT_TRUE(stored(id)->done);
}

TEST_F(ChangeTrackingTest, CreatedRecordIsInsertedWholeThenTrackedLikeAnyOther) {
  countUpdates();
  auto card = addCard(main(), "new", 1);
  card->rank = 3;
  card->done = true;
  // The explicit length keeps the NUL and every byte after it, which a constructor taking only the
  // pointer would cut off at the NUL.
  const std::string bytes("line\0after a NUL, 汉字, \xff", 27);  // written as it is held, byte for byte
  card->body = bytes;
  ASSERT_TRUE(main().saveThrough());
  // Changes made before the first save go into the insert, which the update trigger does not
  // count.
  EXPECT_EQ(updates(), 0);
  EXPECT_EQ(stored(store::objectID(card))->rank, 3);
  EXPECT_EQ(stored(store::objectID(card))->body, bytes);
  EXPECT_EQ(stored(store::objectID(card))->title, "new");

  card->rank = 4;
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(updates(), 1);
  EXPECT_EQ(stored(store::objectID(card))->rank, 4);
}

TEST_F(ChangeTrackingTest, CopiesOfRecordsAndAttributesBelongToNoContext) {
  auto id = savedCard();
  auto card = main().existing<Card>(id);
  // Copies of the record, of an attribute and a record made on the stack must not touch the main
  // context.
  Card copy = *card;
  copy.rank = 9;
  auto title = card->title;
  title = "copy of the title";
  Card onTheStack;
  onTheStack.done = true;

  EXPECT_FALSE(main().hasChanges());
  EXPECT_EQ(card->rank, 1);
  EXPECT_EQ(card->title, "a");
  ASSERT_TRUE(main().saveThrough());
  EXPECT_EQ(stored(id)->rank, 1);
}

}  // namespace
