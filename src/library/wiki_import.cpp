/*
 * Turns checked library entries into notes inside one background store save. start answers an
 * empty request by posting a default outcome to the main run loop. Otherwise it hands a shared
 * copy of the request to store::saveInBackground. Its block runs importInto, which finds or makes
 * the set, then either counts each entry as skipped or adds it as a note with an unused id,
 * writing the counts into a shared outcome. The completion sets the status from the save result,
 * clears the counts on failure, and on success sets the first-add flag and posts the upload
 * notification before calling done.
 */
#include "library/wiki_import.h"

#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

#include "model/memo.h"
#include "model/memo_set.h"
#include "plan/course_utils.h"
#include "plan/epoch_sequence.h"
#include "plan/time_uitls.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/store.h"

namespace {

// The whole text must parse as one int64: trailing characters, an empty text or an out-of-range
// number all give nullopt, e.g. "17a" gives nullopt.
std::optional<int64_t> parseDecimal(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The first epoch text at or after `start` (whole units, decimal) that no record of R holds in
// `attribute`, as `context` sees it (its own unsaved records included).
template <class R>
std::string distinctEpochText(store::Context& context, const char* predicate, const std::string& start) {
  // A start that is not decimal counts from 0. For example, if "1700000000" is taken, the next try
  // is "1700000001", and so on until the count is zero.
  int64_t value = parseDecimal(start).value_or(0);
  std::string text = std::to_string(value);
  while (context.count<R>(predicate, {text}) > 0) text = std::to_string(++value);
  return text;
}

// A live set matching user, course and name is reused as is; only a new set gets the fields below.
std::shared_ptr<MemoSet> findOrMakeSet(store::Context& context, const WikiImportRequest& request) {
  auto set = context.findFirst<MemoSet>("user_id == %@ AND course_id == %@ AND set_name == %@ AND isdelete == %@",
                                        {request.user_id, request.course_id, request.set_name, false});
  if (set) return set;
  // One clock read feeds create_time, last_edit_time and the first candidate id, so all three
  // agree.
  const std::string now = TimeUitls::miao();
  set = context.create<MemoSet>();
  set->set_name = request.set_name;
  set->course_id = request.course_id;
  set->courese_name = CourseUtils::courseid_to_courename(request.course_id);
  set->create_time = now;
  set->last_edit_time = parseDecimal(now).value_or(0);
  set->native_set_id = distinctEpochText<MemoSet>(context, "native_set_id == %@", now);
  set->user_id = request.user_id;
  set->isupload = false;
  set->isdelete = false;
  return set;
}

void addNote(store::Context& context, const MemoSet& set, const std::string& userID, const Wiki& entry,
             const std::string& nativeMemoID) {
  const std::string now = TimeUitls::miao();
  auto memo = context.create<Memo>();
  memo->title = entry.title;
  memo->content = entry.content;
  memo->user_id = userID;
  // A shorter img value is not copied and the field stays unset.
  if (entry.img.size() >= 4) memo->img = entry.img;
  memo->native_set_id = set.native_set_id.get();
  memo->native_memo_id = nativeMemoID;
  memo->reviewed_times = 0;
  memo->reviewed_times_in_plan = 0;
  memo->forgotten_times = 0;
  memo->plan_update_time = TimeUitls::getCurrentTime_yyyy_MM_dd();
  memo->due_time = TimeUitls::currentDay_add(1);
  memo->allow_review = "1";
  memo->last_edit_time = parseDecimal(now).value_or(0);
  memo->create_time = now;
  memo->is_upload = false;
  memo->isdelete = false;
  memo->course_id = set.course_id.get();
  // When the set carries no subject name, it is looked up from the set's course id, or from an
  // empty id when that is absent too.
  memo->course_name = set.courese_name.has_value() ? set.courese_name.get()
                                                   : CourseUtils::courseid_to_courename(set.course_id.get().value_or(""));
}

void importInto(store::Context& context, const WikiImportRequest& request, WikiImportOutcome& outcome) {
  auto set = findOrMakeSet(context, request);
  for (const auto& entry : request.entries) {
    // The count goes through the same context that holds the notes added earlier in this loop. A
    // second entry with a title already imported in this request is therefore skipped as well.
    if (context.count<Memo>("user_id == %@ AND title == %@ AND isdelete == %@", {request.user_id, entry.title, false}) >
        0) {
      ++outcome.skipped;
      continue;
    }
    // Ids are drawn again until the store holds none equal, so a collision costs one more draw.
    std::string id = EpochSequence::nextNativeMemoId();
    while (context.count<Memo>("native_memo_id == %@", {id}) > 0) id = EpochSequence::nextNativeMemoId();
    addNote(context, *set, request.user_id, entry, id);
    ++outcome.imported;
  }
}

}  // namespace

const char* WikiImportOutcome::message() const {
  switch (status) {
    case Status::NothingChecked:
      return kImportNothingCheckedMessage;
    case Status::Imported:
      return kImportSucceededMessage;
    case Status::SaveFailed:
      return kImportFailedMessage;
  }
  // Reached only by a status value outside the three cases.
  return kImportFailedMessage;
}

void WikiImport::start(WikiImportRequest request, std::function<void(const WikiImportOutcome&)> done) {
  // Posting instead of calling keeps done from running inside start. The default outcome is
  // NothingChecked with zero counts.
  if (request.entries.empty()) {
    foundation::RunLoop::main().post([done = std::move(done)] {
      if (done) done(WikiImportOutcome{});
    });
    return;
  }
  // The block owns its copy of the request and writes its counts into the shared outcome; the
  // completion reads them after the block has finished.
  auto outcome = std::make_shared<WikiImportOutcome>();
  auto shared = std::make_shared<const WikiImportRequest>(std::move(request));
  store::saveInBackground([shared, outcome](store::Context& context) { importInto(context, *shared, *outcome); },
                          [outcome, done = std::move(done)](bool saved) {
                            if (saved) {
                              outcome->status = WikiImportOutcome::Status::Imported;
                              auto& defaults = foundation::UserDefaults::standard();
                              defaults.setBool(kFirstAddHeadViewKey, true);
                              defaults.synchronize();
                              foundation::NotificationCenter::defaultCenter().post(kNeedUploadNotification);
                            } else {
                              outcome->status = WikiImportOutcome::Status::SaveFailed;
                              // A failed save keeps none of the counted notes, so the counts are
                              // cleared to match.
                              outcome->imported = 0;
                              outcome->skipped = 0;
                            }
                            if (done) done(*outcome);
                          });
}
