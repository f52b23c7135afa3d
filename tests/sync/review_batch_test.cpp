/*
 * Checks ReviewBatch::build, which turns a list of reviewed notes into two JSON array texts:
 * memo_review_data with the counts and dates, and review_log with the latest answer. It also
 * returns included, the input indexes of the notes it kept. A note appears in both texts or in
 * neither.
 */
#include "sync/review_batch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Every field the batch reads is set here, so each test varies only the server id.
Memo reviewed(std::optional<std::string> memoId) {
  Memo note;
  note.memo_id = std::move(memoId);
  note.reviewed_times = 4;
  note.reviewed_times_in_plan = 2;
  note.forgotten_times = 1;
  note.plan_update_time = "2026-03-10";
  note.due_time = "2026-03-14";
  note.allow_review = "1";
  note.review_time = "1773108000";
  note.review_result = "1";
  note.review_mode = "plane";
  return note;
}

TEST(ReviewBatchTest, TextsAreIndentedObjectsInBracketsWithCountsAsNumbers) {
  auto batch = ReviewBatch::build(std::vector<Memo>{reviewed("m-1")});
  // The expected text uses two-space indentation, writes counts as numbers and every other value
  // as a string, and sends reviewed_times_in_plan as plan_reviewed_times.
  EXPECT_EQ(batch.memo_review_data,
            "[{\n"
            "  \"memo_id\": \"m-1\",\n"
            "  \"reviewed_times\": 4,\n"
            "  \"plan_reviewed_times\": 2,\n"
            "  \"forgotten_times\": 1,\n"
            "  \"plan_update_time\": \"2026-03-10\",\n"
            "  \"due_time\": \"2026-03-14\",\n"
            "  \"allow_review\": \"1\"\n"
            "}]");
  EXPECT_EQ(batch.review_log,
            "[{\n"
            "  \"memo_id\": \"m-1\",\n"
            "  \"review_time\": \"1773108000\",\n"
            "  \"review_result\": \"1\",\n"
            "  \"review_mode\": \"plane\"\n"
            "}]");
  EXPECT_EQ(batch.included, std::vector<size_t>{0});
}

TEST(ReviewBatchTest, NotesWithoutAUsableServerIdAreSkippedInBothTexts) {
  // Here the missing, empty and two-character ids are left out, so included is {1, 3} and the
  // second entry of each text is m-4.
  std::vector<Memo> notes = {reviewed(std::nullopt), reviewed("m-2"), reviewed("ab"), reviewed("m-4"),
                             reviewed("")};
  auto batch = ReviewBatch::build(notes);
  EXPECT_EQ(batch.included, (std::vector<size_t>{1, 3}));
  auto data = nlohmann::json::parse(batch.memo_review_data);
  auto log = nlohmann::json::parse(batch.review_log);
  ASSERT_EQ(data.size(), 2u);
  ASSERT_EQ(log.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(data[i]["memo_id"], log[i]["memo_id"]);
  EXPECT_EQ(data[1]["memo_id"], "m-4");
  // The last note was skipped: the texts still close with "}" then "]".
  EXPECT_TRUE(batch.memo_review_data.ends_with("}]"));
  EXPECT_TRUE(batch.review_log.ends_with("}]"));
}

TEST(ReviewBatchTest, BatchWithoutServerIdsSendsEmptyArrays) {
  // With no note kept, both texts are still sent as empty arrays.
  auto batch = ReviewBatch::build(std::vector<Memo>{reviewed(std::nullopt), reviewed("x")});
  EXPECT_EQ(batch.memo_review_data, "[]");
  EXPECT_EQ(batch.review_log, "[]");
  EXPECT_TRUE(batch.included.empty());
}

TEST(ReviewBatchTest, TextsWithoutValueLeaveTheirKeysOut) {
  Memo note;
  note.memo_id = "m-9";
  auto batch = ReviewBatch::build(std::vector<Memo>{note});
  auto data = nlohmann::json::parse(batch.memo_review_data)[0];
  auto log = nlohmann::json::parse(batch.review_log)[0];
  // The counts default to 0 and still appear, while the unset text fields are left out of both
  // objects.
  EXPECT_EQ(data, (nlohmann::json{{"memo_id", "m-9"}, {"reviewed_times", 0}, {"plan_reviewed_times", 0},
                                  {"forgotten_times", 0}}));
  EXPECT_EQ(log, (nlohmann::json{{"memo_id", "m-9"}}));
}

}  // namespace
