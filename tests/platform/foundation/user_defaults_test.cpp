/*
 * Checks UserDefaults, a key-value store kept in a file. Reads of unset keys give false, zero or
 * no value. Set values reach disk only through synchronize, which leaves no .tmp file beside the
 * store. An unreadable file is renamed aside with a log line, and the store starts empty.
 * Concurrent synchronize calls on one instance must all succeed.
 */
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "support/environment_fixture.h"

namespace {

using foundation::UserDefaults;

class UserDefaultsTest : public testsupport::AppTest {
 protected:
  // Path of the store inside the fixture's data folder, shared by every instance a test opens.
  std::filesystem::path file() const { return dataFolder() / "defaults.json"; }
};

TEST_F(UserDefaultsTest, UnsetKeysReadNoZeroAndAbsent) {
  UserDefaults defaults(file());
  EXPECT_FALSE(defaults.boolForKey("donGuide"));
  EXPECT_EQ(defaults.integerForKey("n"), 0);
  EXPECT_FALSE(defaults.stringForKey("s").has_value());
}

TEST_F(UserDefaultsTest, SynchronizedValuesSurviveReopenWithTheirTypes) {
  {
    UserDefaults defaults(file());
    defaults.setBool("donGuide", true);
    defaults.setInteger("count", -42);
    defaults.setString("empty", "");
    defaults.setString("name", "语文");
    ASSERT_TRUE(defaults.synchronize());
  }
  UserDefaults reopened(file());
  EXPECT_TRUE(reopened.boolForKey("donGuide"));
  EXPECT_EQ(reopened.integerForKey("count"), -42);
  // The empty string comes back as a present empty value, not as an absent key.
  EXPECT_EQ(reopened.stringForKey("empty"), std::optional<std::string>(""));
  EXPECT_EQ(reopened.stringForKey("name"), std::optional<std::string>("语文"));
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(UserDefaultsTest, UnsynchronizedChangeIsNotOnDisk) {
  UserDefaults defaults(file());
  defaults.setBool("a", true);
  // A second instance reads the file, so it cannot see the first instance's unsynchronized change.
  UserDefaults other(file());
  EXPECT_FALSE(other.boolForKey("a"));
}

TEST_F(UserDefaultsTest, CorruptFileStartsEmptyIsKeptAsideAndLogged) {
  // Malformed text, a top-level array and an object whose value is an array must each count as
  // unreadable.
  for (const char* body : {"{not json", "[1,2]", "{\"a\": [1]}"}) {
    { std::ofstream(file()) << body; }
    foundation::LogCapture log;
    UserDefaults defaults(file());
    EXPECT_FALSE(defaults.boolForKey("a")) << body;
    EXPECT_TRUE(std::filesystem::exists(file().string() + ".corrupt")) << body;
    EXPECT_FALSE(std::filesystem::exists(file())) << body;
    EXPECT_TRUE(log.contains("could not be read")) << body;
    // After the file is set aside, the store still works, and synchronize writes a new file.
    defaults.setBool("b", true);
    EXPECT_TRUE(defaults.synchronize());
    std::filesystem::remove(file().string() + ".corrupt");
  }
}

TEST_F(UserDefaultsTest, DataFolderIsPrivateAndStandardDefaultsLiveThere) {
  auto perms = std::filesystem::status(foundation::dataFolder()).permissions();
  // Only the owner's read, write and execute bits may be set on the data folder.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  UserDefaults::standard().setBool("kShowReviewDone", true);
  ASSERT_TRUE(UserDefaults::standard().synchronize());
  EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(UserDefaultsTest, ConcurrentSynchronizeCallsAllSucceedAndTheFileEndsWhole) {
  UserDefaults defaults(file());
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        defaults.setInteger("writer" + std::to_string(t), i);
        if (!defaults.synchronize()) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  UserDefaults reopened(file());
  // Each writer's last value is 49; with all four threads joined, the reopened file must hold
  // every writer's final value.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(reopened.integerForKey("writer" + std::to_string(t)), 49);
}

TEST_F(UserDefaultsTest, TextThatIsNotUtf8IsWrittenReplacedWithoutThrowing) {
  UserDefaults defaults(file());
  defaults.setString("cut", "\xe8\xaf");  // the first two bytes of a three-byte character
  defaults.setBool("kept", true);
  bool saved = false;
  EXPECT_NO_THROW(saved = defaults.synchronize());
  EXPECT_TRUE(saved);
  UserDefaults reopened(file());
  EXPECT_TRUE(reopened.boolForKey("kept"));
  EXPECT_EQ(reopened.stringForKey("cut"), std::optional<std::string>("\xef\xbf\xbd"));
}

}  // namespace
