#include "editor/note_image_key.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "plan/string_sha1.h"
#include "plan/time_uitls.h"
#include "support/environment_fixture.h"

namespace {

class NoteImageKeyTest : public testsupport::AppTest {};

TEST_F(NoteImageKeyTest, KeyIsMonthMemoFolderAndDigestOfEpochMilliseconds) {
  // Ten years after the real present: later than every key made before in this process (the other
  // cases use fixed days of 2026), so the digested value is the clock's own.
  clock().set(std::chrono::system_clock::now() + std::chrono::days(3650) + std::chrono::milliseconds(123));
  std::string millis = std::to_string(foundation::epochMilliseconds(clock().now()));
  std::string key = NoteImageKey::make();
  EXPECT_EQ(key, TimeUitls::getCurrentTime_yyyyMM() + "/memo/" + sha1(millis) + ".jpg");
  EXPECT_EQ(key.size(), 56u);
}

TEST_F(NoteImageKeyTest, KeysMadeWithinOneMillisecondDigestStrictlyIncreasingMilliseconds) {
  std::set<std::string> keys;
  std::string previous = NoteImageKey::make();
  keys.insert(previous);
  for (int i = 0; i < 3; ++i) {
    std::string key = NoteImageKey::make();  // the clock stands still
    EXPECT_TRUE(key.starts_with("202603/memo/") && key.size() == 56u) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 4u) << "two photos of one millisecond would share a file";

  // The clock going back still gives new keys: the digested value never repeats in the process.
  clock().set(clock().now() - std::chrono::hours(1));
  EXPECT_TRUE(keys.insert(NoteImageKey::make()).second);
}

TEST_F(NoteImageKeyTest, KeysMadeOnManyThreadsAtOnceAreAllDifferent) {
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(NoteImageKey::make());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> keys;
  for (const auto& list : made) keys.insert(list.begin(), list.end());
  EXPECT_EQ(keys.size(), size_t(kThreads * kEach));
}

TEST_F(NoteImageKeyTest, MonthIsTheLocalMonth) {
  // 00:30 on 1 April in Shanghai is still 31 March in UTC.
  clock().set(foundation::fromLocalTime({2026, 4, 1, 0, 30, 0}));
  EXPECT_TRUE(NoteImageKey::make().starts_with("202604/memo/"));
}

}  // namespace
