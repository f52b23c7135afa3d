/*
 * Builds the two JSON array texts by hand: each eligible note yields a review-data object and a
 * log object, serialised separately and appended in the same order.
 */
#include "sync/review_batch.h"

#include <nlohmann/json.hpp>

#include "plan/string_sha1.h"
#include "platform/foundation/text.h"

namespace {

using Json = nlohmann::ordered_json;

void putText(Json& object, const char* key, const store::Text& value) {
  if (value) object[key] = *value;
}

Json reviewData(const Memo& note) {
  Json data = Json::object();
  putText(data, "memo_id", note.memo_id);
  // The three counts go in as JSON numbers through get(); the other values are written as stored
  // text.
  data["reviewed_times"] = note.reviewed_times.get();
  data["plan_reviewed_times"] = note.reviewed_times_in_plan.get();
  data["forgotten_times"] = note.forgotten_times.get();
  putText(data, "plan_update_time", note.plan_update_time);
  putText(data, "due_time", note.due_time);
  putText(data, "allow_review", note.allow_review);
  return data;
}

Json reviewLog(const Memo& note) {
  Json log = Json::object();
  putText(log, "memo_id", note.memo_id);
  putText(log, "review_time", note.review_time);
  putText(log, "review_result", note.review_result);
  putText(log, "review_mode", note.review_mode);
  return log;
}

void append(std::string& text, const std::string& object) {
  // A size above 1 means an element follows the opening "[", so the first object gets no comma.
  if (text.size() > 1) text += ",";
  text += object;
}

}  // namespace

ReviewBatch ReviewBatch::build(std::span<const Memo> notes) {
  ReviewBatch batch{"[", "[", {}};
  for (size_t i = 0; i < notes.size(); ++i) {
    const Memo& note = notes[i];
    // The length is counted in UTF-16 units.
    if (!note.memo_id || foundation::utf16Length(*note.memo_id) < 3) continue;
    auto data = dictionaryToJson(reviewData(note));
    auto log = dictionaryToJson(reviewLog(note));
    // A note is dropped when either object fails, which keeps both arrays and included aligned.
    if (!data || !log) continue;  // text that is not UTF-8 cannot be sent as JSON
    append(batch.memo_review_data, *data);
    append(batch.review_log, *log);
    // Records the note's position in the input; with notes 0 and 2 kept, included is {0, 2}.
    batch.included.push_back(i);
  }
  batch.memo_review_data += "]";
  batch.review_log += "]";
  return batch;
}
