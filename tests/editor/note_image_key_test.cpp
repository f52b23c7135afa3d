#include "editor/note_image_key.h"

#include <gtest/gtest.h>

#include <chrono>

#include "plan/string_sha1.h"
#include "support/environment_fixture.h"

namespace {

class NoteImageKeyTest : public testsupport::AppTest {};

TEST_F(NoteImageKeyTest, KeyIsMonthMemoFolderAndDigestOfEpochMilliseconds) {
  clock().advance(std::chrono::milliseconds(123));
  std::string millis = std::to_string(foundation::epochMilliseconds(clock().now()));
  std::string key = NoteImageKey::make();
  EXPECT_EQ(key, "202603/memo/" + sha1(millis) + ".jpg");
  EXPECT_EQ(key.size(), 56u);
}

TEST_F(NoteImageKeyTest, SameMillisecondGivesSameKeyNextMillisecondAnother) {
  std::string first = NoteImageKey::make();
  EXPECT_EQ(NoteImageKey::make(), first);
  clock().advance(std::chrono::milliseconds(1));
  EXPECT_NE(NoteImageKey::make(), first);
}

TEST_F(NoteImageKeyTest, MonthIsTheLocalMonth) {
  // 00:30 on 1 April in Shanghai is still 31 March in UTC.
  clock().set(foundation::fromLocalTime({2026, 4, 1, 0, 30, 0}));
  EXPECT_TRUE(NoteImageKey::make().starts_with("202604/memo/"));
}

}  // namespace
