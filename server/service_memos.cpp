// Knowledge sets, notes, review data and review logs of the logged-in user.
//
// A set is named by the user's own native_set_id, so a request can only ever reach its caller's
// sets; a note is named by its server id (memo_id), which is checked against the caller. Creating
// what already exists updates it instead (a request repeated after a lost reply never makes a
// duplicate), and deleting what is gone succeeds, so an upload pass can always finish its work.
#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

#include "server/crypto.h"
#include "server/service.h"

namespace devserver {

using nlohmann::json;

namespace {

struct ReviewFields {
  int64_t reviewedTimes, planReviewedTimes, forgottenTimes;
  std::string planUpdateTime, dueTime, allowReview;
};

ReviewFields readReviewFields(const FormReader& form) {
  return {form.int32("reviewed_times"), form.int32("plan_reviewed_times"), form.int32("forgotten_times"),
          form.text("plan_update_time"), form.text("due_time"), form.text("allow_review")};
}

json setItem(const sql::Statement& st) {
  return json{{"set_name", st.text(0)},
              {"native_set_id", st.text(1)},
              {"course_id", st.text(2)},
              {"create_time", st.text(3)},
              {"last_edit_time", st.integer(4)}};
}

// Texts without a value are left out of the item.
json noteItem(const sql::Statement& st) {
  json item{{"memo_id", st.text(0)},
            {"native_memo_id", st.text(1)},
            {"native_set_id", st.text(2)},
            {"title", st.text(3)},
            {"content", st.text(4)},
            {"create_time", st.text(6)},
            {"reviewed_times", st.integer(7)},
            {"reviewed_times_in_plan", st.integer(8)},
            {"forgotten_times", st.integer(9)},
            {"plan_update_time", st.text(10)},
            {"due_time", st.text(11)},
            {"allow_review", st.text(12)},
            {"last_edit_time", st.integer(13)}};
  if (!st.isNull(5)) item["img"] = st.text(5);
  return item;
}

// A JSON array of objects sent as the text of one form field.
json arrayField(const FormReader& form, const char* name) {
  json value = json::parse(form.text(name), nullptr, false);
  if (value.is_discarded() || !value.is_array()) throw Refusal{kBadRequest, std::string("参数格式错误: ") + name};
  for (const json& item : value) {
    if (!item.is_object()) throw Refusal{kBadRequest, std::string("参数格式错误: ") + name};
  }
  return value;
}

// A text member: a string as it is, an integer as its decimal text; absent when missing. An
// integer above the signed range keeps its value (read as signed it would wrap to a negative one).
std::optional<std::string> textMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  throw Refusal{kBadRequest, std::string("参数格式错误: ") + key};
}

// A 32-bit integer member, from a number or a numeric text; absent when missing.
std::optional<int64_t> integerMember(const json& object, const char* key) {
  const auto text = textMember(object, key);
  if (!text) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (text->empty() || ec != std::errc() || end != text->data() + text->size()) {
    throw Refusal{kBadRequest, std::string("参数格式错误: ") + key};
  }
  return value;
}

std::string requiredMember(const json& object, const char* key) {
  auto value = textMember(object, key);
  if (!value) throw Refusal{kBadRequest, std::string("缺少参数: ") + key};
  return *value;
}

}  // namespace

json Service::allSets(const Call& call) {
  sql::Statement st(db_,
                    "SELECT set_name, native_set_id, course_id, create_time, last_edit_time FROM memo_sets "
                    "WHERE user_id = ? AND discarded = 0 ORDER BY id");
  st.bindAll(call.userId);
  json items = json::array();
  while (st.step()) items.push_back(setItem(st));
  return items;
}

// "/memo_set/create" and "/memo_set/modify": the set as sent, whether the service had it or not
// (a set changed before its first upload arrives as a modify), unless the service holds a later state:
// a later edit (a request the phone gave up on may arrive after the one that replaced it), or the
// set's discard. A native_set_id names one set of one phone, and the phone sends a set's discard as
// the last request of that set, so a create or modify that arrives after it is older than it.
json Service::saveSet(const Call& call) {
  const auto& form = call.form;
  sql::Statement(db_,
                 "INSERT INTO memo_sets(user_id, native_set_id, set_name, course_id, create_time, last_edit_time) "
                 "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(user_id, native_set_id) DO UPDATE SET "
                 "set_name = excluded.set_name, course_id = excluded.course_id, create_time = excluded.create_time, "
                 "last_edit_time = excluded.last_edit_time "
                 "WHERE memo_sets.discarded = 0 AND excluded.last_edit_time >= memo_sets.last_edit_time")
      .bindAll(call.userId, form.nonEmpty("native_set_id"), form.text("set_name"), form.text("course_id"),
               form.text("create_time"), form.int32("last_edit_time"))
      .run();
  return json::object();
}

// A set the service never had is gone already: that is a success too, and the service records it as
// discarded (with no name), so that its create arriving late does not bring it back. The set's notes
// are discarded one by one by their own requests.
json Service::discardSet(const Call& call) {
  sql::Statement(db_,
                 "INSERT INTO memo_sets(user_id, native_set_id, set_name, course_id, create_time, last_edit_time, "
                 "discarded) VALUES(?, ?, '', '', '', 0, 1) "
                 "ON CONFLICT(user_id, native_set_id) DO UPDATE SET discarded = 1")
      .bindAll(call.userId, call.form.nonEmpty("native_set_id"))
      .run();
  return json::object();
}

json Service::allMemos(const Call& call) {
  sql::Statement st(db_,
                    "SELECT memo_id, native_memo_id, native_set_id, title, content, img, create_time, reviewed_times, "
                    "plan_reviewed_times, forgotten_times, plan_update_time, due_time, allow_review, last_edit_time "
                    "FROM memos WHERE user_id = ? AND discarded = 0 ORDER BY id");
  st.bindAll(call.userId);
  json items = json::array();
  while (st.step()) items.push_back(noteItem(st));
  return items;
}

// A note is one per user and native_memo_id: adding it again answers the id it already has and
// takes the sent values unless the service holds a later state: a later edit, or the note's discard.
// The phone discards a note by the id an add answered, as the last request of that note, so an add
// that arrives after the discard (one the phone gave up on and sent again) is older than it.
json Service::addMemo(const Call& call) {
  const auto& form = call.form;
  const std::string nativeMemoId = form.nonEmpty("native_memo_id");
  const ReviewFields review = readReviewFields(form);
  sql::Transaction transaction(db_);
  sql::Statement(
      db_,
      "INSERT INTO memos(memo_id, user_id, native_memo_id, native_set_id, title, content, img, create_time, "
      "reviewed_times, plan_reviewed_times, forgotten_times, plan_update_time, due_time, allow_review, last_edit_time) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(user_id, native_memo_id) DO UPDATE SET "
      "native_set_id = excluded.native_set_id, title = excluded.title, content = excluded.content, "
      "img = excluded.img, create_time = excluded.create_time, reviewed_times = excluded.reviewed_times, "
      "plan_reviewed_times = excluded.plan_reviewed_times, forgotten_times = excluded.forgotten_times, "
      "plan_update_time = excluded.plan_update_time, due_time = excluded.due_time, "
      "allow_review = excluded.allow_review, last_edit_time = excluded.last_edit_time "
      "WHERE memos.discarded = 0 AND excluded.last_edit_time >= memos.last_edit_time")
      .bindAll(crypto::randomHex(12), call.userId, nativeMemoId, form.nonEmpty("native_set_id"), form.text("title"),
               form.text("content"), form.optionalText("img"), form.text("create_time"), review.reviewedTimes,
               review.planReviewedTimes, review.forgottenTimes, review.planUpdateTime, review.dueTime,
               review.allowReview, form.int32("last_edit_time"))
      .run();
  const std::string memoId = [&] {
    sql::Statement id(db_, "SELECT memo_id FROM memos WHERE user_id = ? AND native_memo_id = ?");
    id.bindAll(call.userId, nativeMemoId).step();
    return id.text(0);
  }();
  transaction.commit();
  return json{{"memo_id", memoId}};
}

// A change arriving after a later one (a request the phone gave up on, applied late) must not undo it:
// the texts are taken only when their last_edit_time is not older than the stored one, and a review
// record only when its reviewed_times (which every answer raises) is not lower than the stored one.
// Such a request still succeeds: the service holds what it would have brought, or later.

json Service::modifyMemo(const Call& call) {
  const auto& form = call.form;
  const OwnedNote note = liveOwnedNote(call.userId, form.text("memo_id"));
  sql::Statement(db_,
                 "UPDATE memos SET title = ?, content = ?, img = ?, native_set_id = ?, last_edit_time = ?5 "
                 "WHERE id = ? AND ?5 >= last_edit_time")
      .bindAll(form.text("title"), form.text("content"), form.text("img"), form.nonEmpty("native_set_id"),
               form.int32("last_edit_time"), note.row)
      .run();
  return json::object();
}

// The note's native_memo_id is its identity and does not change; the field is required but not
// written.
json Service::updateAllFields(const Call& call) {
  const auto& form = call.form;
  const OwnedNote note = liveOwnedNote(call.userId, form.text("memo_id"));
  form.nonEmpty("native_memo_id");
  const ReviewFields review = readReviewFields(form);
  const int lastEditTime = form.int32("last_edit_time");
  sql::Transaction transaction(db_);
  sql::Statement(db_,
                 "UPDATE memos SET title = ?, content = ?, img = ?, native_set_id = ?, last_edit_time = ?5 "
                 "WHERE id = ? AND ?5 >= last_edit_time")
      .bindAll(form.text("title"), form.text("content"), form.text("img"), form.nonEmpty("native_set_id"),
               lastEditTime, note.row)
      .run();
  sql::Statement(db_,
                 "UPDATE memos SET reviewed_times = ?1, plan_reviewed_times = ?, forgotten_times = ?, "
                 "plan_update_time = ?, due_time = ?, allow_review = ? WHERE id = ? AND ?1 >= reviewed_times")
      .bindAll(review.reviewedTimes, review.planReviewedTimes, review.forgottenTimes, review.planUpdateTime,
               review.dueTime, review.allowReview, note.row)
      .run();
  transaction.commit();
  return json::object();
}

// Discarding a note discarded before succeeds again; another user's note is refused.
json Service::discardMemo(const Call& call) {
  const OwnedNote note = ownedNote(call.userId, call.form.text("memo_id"));
  sql::Statement(db_, "UPDATE memos SET discarded = 1 WHERE id = ?").bindAll(note.row).run();
  return json::object();
}

json Service::changeReviewStatus(const Call& call) {
  const OwnedNote note = liveOwnedNote(call.userId, call.form.text("memo_id"));
  const std::string action = call.form.text("action");
  if (action != "activate" && action != "inactivate") throw Refusal{kBadRequest, "参数格式错误: action"};
  sql::Statement(db_, "UPDATE memos SET allow_review = ? WHERE id = ?")
      .bindAll(action == "activate" ? "1" : "0", note.row)
      .run();
  return json::object();
}

// All or nothing: one refused item (another user's note, a malformed value) refuses the batch.
// A note discarded meanwhile has no review record left to keep; its item is passed over, and so is an
// item older than the stored record (a lower reviewed_times: a batch applied after a later one).
json Service::updateReview(const Call& call) {
  const json items = arrayField(call.form, "memo_review_data");
  sql::Transaction transaction(db_);
  for (const json& item : items) {
    const OwnedNote note = ownedNote(call.userId, requiredMember(item, "memo_id"));
    const auto reviewed = integerMember(item, "reviewed_times");
    const auto planReviewed = integerMember(item, "plan_reviewed_times");
    const auto forgotten = integerMember(item, "forgotten_times");
    if (note.discarded) continue;
    sql::Statement update(db_,
                          "UPDATE memos SET reviewed_times = COALESCE(?, reviewed_times), "
                          "plan_reviewed_times = COALESCE(?, plan_reviewed_times), "
                          "forgotten_times = COALESCE(?, forgotten_times), "
                          "plan_update_time = COALESCE(?, plan_update_time), due_time = COALESCE(?, due_time), "
                          "allow_review = COALESCE(?, allow_review) "
                          "WHERE id = ?7 AND COALESCE(?1, reviewed_times) >= reviewed_times");
    auto bindCount = [&update](int index, const std::optional<int64_t>& value) {
      if (value) update.bind(index, *value);
      else update.bind(index, std::optional<std::string>());
    };
    bindCount(1, reviewed);
    bindCount(2, planReviewed);
    bindCount(3, forgotten);
    update.bind(4, textMember(item, "plan_update_time"))
        .bind(5, textMember(item, "due_time"))
        .bind(6, textMember(item, "allow_review"))
        .bind(7, note.row)
        .run();
  }
  transaction.commit();
  return json{{"done", 1}};
}

// A log sent again (its reply lost) is kept once.
json Service::logReviews(const Call& call) {
  const json items = arrayField(call.form, "review_log");
  sql::Transaction transaction(db_);
  for (const json& item : items) {
    const OwnedNote note = ownedNote(call.userId, requiredMember(item, "memo_id"));
    sql::Statement(db_,
                   "INSERT OR IGNORE INTO review_logs(memo_row, review_time, review_result, review_mode) "
                   "VALUES(?, ?, ?, ?)")
        .bindAll(note.row, textMember(item, "review_time").value_or(""),
                 textMember(item, "review_result").value_or(""), textMember(item, "review_mode").value_or(""))
        .run();
  }
  transaction.commit();
  return json::object();
}

}  // namespace devserver
