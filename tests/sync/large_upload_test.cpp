// Upload passes whose requests are large: a long note and a review batch of many notes reach the
// development service in one pass (its HTTP library alone would refuse any form over 8 KiB).
#include <gtest/gtest.h>

#include "sync_fixture.h"

namespace synctest {
namespace {

class LargeUploadTest : public SyncTest {};

TEST_F(LargeUploadTest, AOneMegabyteNoteIsUploadedInOnePass) {
  auto note = newNote("1773108000001", "1773100000", "长笔记");
  std::string content = "<p>";
  while (content.size() < (1u << 20)) content += "温故而知新,可以为师矣。";
  content += "</p>";
  note->content = content;
  save();
  pass();
  EXPECT_TRUE(note->is_upload);
  ASSERT_TRUE(note->memo_id);
  ASSERT_TRUE(server_.note(*note->memo_id));
  EXPECT_EQ(server_.note(*note->memo_id)->content, content);
}

TEST_F(LargeUploadTest, AReviewBatchOfFiveHundredNotesIsUploadedInOnePass) {
  constexpr int kNotes = 500;
  std::vector<std::shared_ptr<Memo>> notes;
  for (int i = 0; i < kNotes; ++i) {
    notes.push_back(newNote(std::to_string(1773108000000LL + i), "1773100000", "q" + std::to_string(i)));
  }
  pass();
  for (const auto& note : notes) review(*note, true);
  pass();
  EXPECT_EQ(server_.receivedCount("/memo/update_review"), 1);
  EXPECT_EQ(server_.reviewLogCount(account_.user_id), kNotes);
  int settled = 0;
  for (const auto& note : notes) settled += note->is_upload && !note->reviewmodify ? 1 : 0;
  EXPECT_EQ(settled, kNotes);
  for (const auto& stored : server_.notes(account_.user_id)) EXPECT_EQ(stored.reviewedTimes, 1);
}

}  // namespace
}  // namespace synctest
