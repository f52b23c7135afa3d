// The file: permissions, durability against a killed process, atomic saves, versions and migration.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/foundation/log.h"
#include "platform/store/store_private.h"
#include "test_records.h"

namespace {

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `sql` on `file` with plain SQLite calls.
void execute(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

class FileTest : public testsupport::AppTest {
 protected:
  std::filesystem::path file() const { return dataFolder() / "cards.sqlite"; }
  std::shared_ptr<store::Store> open(const store::Model& model = cardModel()) {
    return store::Store::open(file(), model);
  }
  // Runs `child` in a forked process that is killed with SIGKILL once it has written a byte to the pipe
  // handed to it. Returns when the child is gone.
  void runAndKill(const std::function<void(int signalFd)>& child) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      child(fds[1]);
      pause();
      _exit(0);
    }
    close(fds[1]);
    char byte;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status));
  }
};

TEST_F(FileTest, FileAndJournalAreOwnerOnly) {
  auto s = open();
  store::Context context(s, false);
  context.create<Card>()->title = "a";
  ASSERT_TRUE(context.saveThrough());
  for (const char* suffix : {"", "-wal", "-shm"}) {
    auto path = file().string() + suffix;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
}

TEST_F(FileTest, SaveThatReturnedSurvivesAKilledProcess) {
  runAndKill([&](int signalFd) {
    auto s = open();
    store::Context context(s, false);
    for (int i = 0; i < 3; ++i) context.create<Card>()->rank = i;
    bool saved = context.saveThrough();
    char byte = saved ? 1 : 0;
    (void)!write(signalFd, &byte, 1);
  });
  store::Context reopened(open(), false);
  EXPECT_EQ(reopened.count<Card>(), 3);
}

TEST_F(FileTest, SaveKilledHalfWayLeavesTheOldStateWhole) {
  {
    store::Context context(open(), false);
    context.create<Card>()->title = "old";
    ASSERT_TRUE(context.saveThrough());
  }
  constexpr int kMany = 20000;
  runAndKill([&](int signalFd) {
    store::Context context(open(), false);
    context.findFirst<Card>("title == %@", {"old"})->title = "new";
    for (int i = 0; i < kMany; ++i) context.create<Card>()->rank = i;
    char byte = 1;
    (void)!write(signalFd, &byte, 1);  // the parent kills while the save runs (or just after)
    context.saveThrough();
  });
  store::Context reopened(open(), false);
  int64_t count = reopened.count<Card>();
  bool renamed = reopened.count<Card>("title == %@", {"new"}) == 1;
  EXPECT_TRUE((count == 1 && !renamed) || (count == kMany + 1 && renamed)) << count;
}

// A save never copies the WAL into the file itself (SQLite's automatic checkpoint is off on the store's
// connection); a checkpoint off the saving thread keeps the WAL from growing past its threshold and a save.
TEST_F(FileTest, SavesNeverCheckpointAndABackgroundCheckpointKeepsTheWalShort) {
  auto s = open();
  {
    sqlite3_stmt* pragma = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s->internals().database->handle(), "PRAGMA wal_autocheckpoint", -1, &pragma, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(pragma), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(pragma, 0), 0) << "the connection checkpoints inside its own commits";
    sqlite3_finalize(pragma);
  }
  constexpr int kPageBytes = 4096;
  constexpr int kSaves = 60;
  constexpr int kCardsPerSave = 40;  // about 40 pages a save: 2,400 in all
  store::Context context(s, false);
  std::uintmax_t longest = 0;
  for (int save = 0; save < kSaves; ++save) {
    for (int i = 0; i < kCardsPerSave; ++i) context.create<Card>()->body = std::string(3000, 'a' + save % 26);
    ASSERT_TRUE(context.saveThrough());
    runUntilIdle();  // a checkpoint asked for by that save is done
    longest = std::max(longest, std::filesystem::file_size(file().string() + "-wal"));
  }
  const std::uintmax_t bound = 32 + (1000 + 2 * kCardsPerSave) * std::uintmax_t{kPageBytes + 24};
  EXPECT_LE(longest, bound) << "the WAL grew without a checkpoint";
  EXPECT_GE(longest, 1000u * kPageBytes) << "the WAL is checkpointed before its threshold";
  store::Context reader(open(), false);
  EXPECT_EQ(reader.count<Card>(), kSaves * kCardsPerSave);
}

TEST_F(FileTest, FailedSaveWritesNothingAndKeepsTheChangesPending) {
  store::Context context(open(), false);
  auto kept = context.create<Card>();
  kept->title = "kept";
  ASSERT_TRUE(context.saveThrough());
  // A trigger in the file refuses one of the rows of the next save, after others were written.
  execute(file(), "CREATE TRIGGER refuse BEFORE INSERT ON Card WHEN NEW.title = 'refused' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  kept->rank = 5;
  context.create<Card>()->title = "first";
  context.create<Card>()->title = "refused";
  {
    foundation::LogCapture log;
    EXPECT_FALSE(context.saveThrough());
  }
  store::Context reader(open(), false);
  EXPECT_EQ(reader.count<Card>(), 1);
  EXPECT_EQ(reader.findFirst<Card>("title == %@", {"kept"})->rank, 0);
  EXPECT_TRUE(context.hasChanges());

  execute(file(), "DROP TRIGGER refuse");
  EXPECT_TRUE(context.saveThrough());
  store::Context after(open(), false);
  EXPECT_EQ(after.count<Card>(), 3);
  EXPECT_EQ(after.findFirst<Card>("title == %@", {"kept"})->rank, 5);
}

TEST_F(FileTest, UnusableFilesAreReportedAndLeftUntouched) {
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"newer version",
       [&] {
         execute(file(), "CREATE TABLE Card (title TEXT); INSERT INTO Card VALUES ('x'); PRAGMA user_version = 7;");
       }},
      {"not a database", [&] { std::ofstream(file()) << "these are someone's notes, not a database"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file());
    c.make();
    std::string before = contents(file());
    foundation::LogCapture log;
    auto s = open();
    EXPECT_FALSE(s->isOpen());
    EXPECT_TRUE(log.contains("cards.sqlite left untouched"));
    store::Context context(s, false);
    EXPECT_TRUE(context.findAll<Card>().empty());
    context.create<Card>();
    EXPECT_FALSE(context.saveThrough());
    EXPECT_EQ(contents(file()), before);
    EXPECT_FALSE(std::filesystem::exists(file().string() + "-wal"));
  }
}

// The default store does not stay closed on a file it cannot use: the file goes aside (see
// damage_test.cpp) and a new one is opened.
TEST_F(FileTest, SetUpPutsAFileThatCannotBeOpenedAsideAndOpensANewOne) {
  execute(file(), "PRAGMA user_version = 2");
  const std::string before = contents(file());
  foundation::LogCapture log;
  EXPECT_TRUE(store::setUp("cards", cardModel()));
  EXPECT_EQ(store::mainContext().count<Card>(), 0);
  store::cleanUp();
  EXPECT_EQ(contents(file().string() + ".damaged-20260310-100000"), before);
}

// A new file numbers its rows afresh, so a row id read before a reset may name another record after
// it; every setUp and cleanUp moves the generation on to a value not used before.
TEST_F(FileTest, ANewFileTakesRowIdsAgainInANewGeneration) {
  std::vector<uint64_t> generations{store::generation()};
  ASSERT_TRUE(store::setUp("cards", cardModel()));
  generations.push_back(store::generation());
  auto first = store::mainContext().create<Card>();
  ASSERT_TRUE(store::mainContext().saveThrough());
  const store::ObjectID firstId = store::objectID(first);
  store::cleanUp();
  generations.push_back(store::generation());
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file().string() + suffix);

  ASSERT_TRUE(store::setUp("cards", cardModel()));
  generations.push_back(store::generation());
  auto second = store::mainContext().create<Card>();
  ASSERT_TRUE(store::mainContext().saveThrough());
  EXPECT_EQ(store::objectID(second), firstId);
  store::cleanUp();
  generations.push_back(store::generation());
  std::sort(generations.begin(), generations.end());
  EXPECT_EQ(std::unique(generations.begin(), generations.end()), generations.end()) << "a generation came back";
}

// Version 2 of the test model: Card gains an attribute, and a new entity appears.
struct Card2 {
  store::Text title;
  store::Text body;
  store::Integer rank;
  store::Flag done;
  store::Flag archived;
  store::Text colour;
  static const store::Entity<Card2>& entity() {
    static const store::Entity<Card2> e{"Card",
                                        {{"title", &Card2::title},
                                         {"body", &Card2::body},
                                         {"rank", &Card2::rank},
                                         {"done", &Card2::done},
                                         {"archived", &Card2::archived},
                                         {"colour", &Card2::colour}},
                                        {{"title"}, {"archived"}}};
    return e;
  }
};
struct Box {
  store::Text label;
  static const store::Entity<Box>& entity() {
    static const store::Entity<Box> e{"Box", {{"label", &Box::label}}};
    return e;
  }
};

TEST_F(FileTest, NewerModelAddsColumnsAndTablesAndKeepsTheData) {
  {
    store::Context context(open(), false);
    auto card = context.create<Card>();
    card->title = "kept";
    card->rank = 4;
    ASSERT_TRUE(context.saveThrough());
  }
  store::Model version2{2, {&Card2::entity(), &Box::entity()}};
  auto s = open(version2);
  ASSERT_TRUE(s->isOpen());
  store::Context context(s, false);
  auto card = context.findFirst<Card2>("archived == %@", {false});
  ASSERT_TRUE(card);
  EXPECT_EQ(card->title, std::optional<std::string>("kept"));
  EXPECT_EQ(card->rank, 4);
  EXPECT_EQ(card->colour, std::nullopt);
  card->archived = true;
  context.create<Box>()->label = "new";
  ASSERT_TRUE(context.saveThrough());
  // The older model can no longer open the file, and leaves it alone.
  foundation::LogCapture log;
  EXPECT_FALSE(open()->isOpen());
  EXPECT_EQ(store::Context(open(version2), false).count<Card2>("archived == %@", {true}), 1);
}

}  // namespace
