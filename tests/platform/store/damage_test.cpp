// A damaged, newer or unwritable file: found when the store opens and when a read meets it, never
// written into, set aside by the default store, and a failed save reported with its reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "support/damaged_file.h"
#include "platform/foundation/log.h"
#include "test_records.h"

namespace {

constexpr int kCards = 300;
constexpr size_t kPage = 4096;

using testsupport::fileContents;
using testsupport::overwriteWithGarbage;

struct Damage {
  const char* name;
  store::Trouble trouble;
  void (*make)(const std::filesystem::path& file);
};

const Damage kDamages[] = {
    {"8 KB of garbage in the middle", store::Trouble::Damaged,
     [](const std::filesystem::path& file) {
       overwriteWithGarbage(file, std::filesystem::file_size(file) / 2 / kPage * kPage, 2 * kPage);
     }},
    {"cut off half-way", store::Trouble::Damaged,
     [](const std::filesystem::path& file) {
       std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2 / kPage * kPage);
     }},
    {"not a database", store::Trouble::Damaged,
     [](const std::filesystem::path& file) { overwriteWithGarbage(file, 0, 100); }},
    {"written by a newer version", store::Trouble::NewerSchema,
     [](const std::filesystem::path& file) {
       sqlite3* db = nullptr;
       ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
       EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr), SQLITE_OK);
       sqlite3_close(db);
     }},
};

class DamageTest : public testsupport::AppTest {
 protected:
  std::filesystem::path file() const { return dataFolder() / "cards.sqlite"; }

  // A store file of kCards cards, each with a body of 2 KB, closed (its log checkpointed).
  void fill() {
    std::filesystem::remove(file());
    store::Context context(store::Store::open(file(), cardModel()), false);
    for (int i = 0; i < kCards; ++i) {
      auto card = context.create<Card>();
      card->title = "card " + std::to_string(i);
      card->body = std::string(2048, char('a' + i % 26));
      card->rank = i;
    }
    ASSERT_TRUE(context.saveThrough());
  }

  // The files of the data folder whose names start with "cards.sqlite.damaged-", without the logs.
  std::vector<std::filesystem::path> keptFiles() const {
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("cards.sqlite.damaged-", 0) == 0 && !name.ends_with("-wal") && !name.ends_with("-shm")) {
        kept.push_back(entry.path());
      }
    }
    return kept;
  }

  // The reports of the default store's damage handler, in order.
  std::vector<store::DamageReport> reports_;
  void listen() {
    store::setDamageHandler([this](const store::DamageReport& report) { reports_.push_back(report); });
  }
  ~DamageTest() override {
    store::cleanUp();
    store::setDamageHandler({});
    store::setSaveFailureHandler({});
  }
};

TEST_F(DamageTest, OpeningFindsEveryUnusableFileAndLeavesItUntouched) {
  for (const auto& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    ASSERT_NO_FATAL_FAILURE(fill());
    damage.make(file());
    const std::string before = fileContents(file());
    foundation::LogCapture log;
    auto s = store::Store::open(file(), cardModel());
    EXPECT_FALSE(s->isOpen());
    EXPECT_EQ(s->trouble(), damage.trouble);
    store::Context context(s, false);
    EXPECT_TRUE(context.findAll<Card>().empty());
    context.create<Card>()->title = "never written";
    EXPECT_FALSE(context.saveThrough());
    s.reset();
    EXPECT_EQ(fileContents(file()), before);
  }
}

// The file is sound when opened and damaged while the store is open (by a disk, or another program):
// the first read that meets the damage closes the store, and nothing more is written, not even the
// checkpoint a close writes.
TEST_F(DamageTest, AReadThatMeetsDamageClosesTheStoreAndNothingMoreIsWritten) {
  ASSERT_NO_FATAL_FAILURE(fill());
  auto s = store::Store::open(file(), cardModel());
  ASSERT_TRUE(s->isOpen());
  store::Context context(s, false);
  auto kept = context.findFirst<Card>("rank == %@", {int64_t{1}});
  kept->title = "changed before the damage";
  ASSERT_TRUE(context.saveThrough());  // in the log, not yet in the file
  kDamages[0].make(file());
  const std::string before = fileContents(file());
  const std::string logBefore = fileContents(file().string() + "-wal");

  foundation::LogCapture log;
  EXPECT_LT(context.findAll<Card>().size(), size_t(kCards));
  EXPECT_FALSE(s->isOpen());
  EXPECT_EQ(s->trouble(), store::Trouble::Damaged);
  kept->title = "changed after the damage";
  EXPECT_FALSE(context.saveThrough());
  EXPECT_EQ(context.count<Card>(), 0);
  s.reset();
  EXPECT_EQ(fileContents(file()), before);
  EXPECT_EQ(fileContents(file().string() + "-wal"), logBefore) << "the log is kept as it was, not checkpointed";
}

TEST_F(DamageTest, SetUpMovesAnUnusableFileAsideUntouchedAndStartsANewOne) {
  listen();
  for (const auto& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder())) {
      if (entry.path().filename().string().rfind("cards.sqlite.damaged-", 0) == 0) std::filesystem::remove(entry);
    }
    reports_.clear();
    ASSERT_NO_FATAL_FAILURE(fill());
    damage.make(file());
    const std::string damaged = fileContents(file());
    foundation::LogCapture log;
    EXPECT_TRUE(store::setUp("cards", cardModel()));
    EXPECT_EQ(store::mainContext().count<Card>(), 0);
    store::mainContext().create<Card>()->title = "new";
    EXPECT_TRUE(store::mainContext().saveThrough());
    runUntilIdle();
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].trouble, damage.trouble);
    const auto kept = keptFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(reports_[0].keptAs, kept[0]);
    EXPECT_EQ(kept[0].filename(), "cards.sqlite.damaged-20260310-100000");
    EXPECT_EQ(fileContents(kept[0]), damaged);
    store::cleanUp();
  }
}

TEST_F(DamageTest, DamageMetWhileRunningIsMovedAsideAndReportedOnce) {
  listen();
  ASSERT_NO_FATAL_FAILURE(fill());
  ASSERT_TRUE(store::setUp("cards", cardModel()));
  runUntilIdle();
  EXPECT_TRUE(reports_.empty());
  kDamages[0].make(file());
  const std::string damaged = fileContents(file());

  foundation::LogCapture log;
  store::mainContext().findAll<Card>();
  store::mainContext().create<Card>()->title = "not written";
  EXPECT_FALSE(store::mainContext().saveThrough());
  EXPECT_FALSE(store::isOpen());
  runUntilIdle();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].trouble, store::Trouble::Damaged);
  ASSERT_EQ(keptFiles(), std::vector<std::filesystem::path>{reports_[0].keptAs});
  EXPECT_EQ(fileContents(reports_[0].keptAs), damaged);
  EXPECT_FALSE(std::filesystem::exists(file()));

  // Set up again, the store starts empty on a new file.
  EXPECT_TRUE(store::setUp("cards", cardModel()));
  EXPECT_EQ(store::mainContext().count<Card>(), 0);
  runUntilIdle();
  EXPECT_EQ(reports_.size(), 1u);
}

// The file size limit stands for a full disk (the tests run as root, so permissions would not stop
// them). The save fails whole, its changes stay pending, and the handler hears why.
TEST_F(DamageTest, AFailedSaveIsReportedAndItsChangesStayPending) {
  std::vector<store::SaveFailure> failures;
  store::setSaveFailureHandler(
      [&](store::SaveFailure failure, const std::string&) { failures.push_back(failure); });
  ASSERT_TRUE(store::setUp("cards", cardModel()));
  auto card = store::mainContext().create<Card>();
  card->title = "saved";
  ASSERT_TRUE(store::mainContext().saveThrough());

  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = std::max(std::filesystem::file_size(file()), std::filesystem::file_size(file().string() + "-wal"));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  card->body = std::string(256 * 1024, 'x');
  bool saved = true;
  {
    foundation::LogCapture log;
    saved = store::mainContext().saveThrough();
  }
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(store::mainContext().hasChanges());
  EXPECT_EQ(store::newContext()->findFirst<Card>("title == %@", {"saved"})->body, std::nullopt);
  runUntilIdle();
  EXPECT_EQ(failures, std::vector<store::SaveFailure>{store::SaveFailure::Other});
  EXPECT_TRUE(store::isOpen()) << "a failed write is no damage";

  EXPECT_TRUE(store::mainContext().saveThrough());
  EXPECT_EQ(store::newContext()->findFirst<Card>("title == %@", {"saved"})->body->size(), 256u * 1024);
}

}  // namespace
