/*
 * Runs the first pull after a login: four requests (memo sets, notes, subjects, upload token) go
 * into one request chain and their replies are merged into the store for one user. A reply's path
 * chooses its MergeStep. List replies are parsed straight into compact items of the step's keys;
 * the token reply is parsed as a JSON tree. Stored records are matched by native id, and a local
 * record still awaiting upload keeps its local values. A failed request, or a reply saying the
 * account signed in elsewhere, abandons the login and calls the failed handler.
 */
#include "account/first_pull.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <unordered_map>

#include "account/logged_in_user.h"
#include "account/reply_values.h"
#include "api/pull_requests.h"
#include "api/reply_items.h"
#include "api/server_reply.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/subject.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/review_manager.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/request_chain.h"
#include "platform/store/store.h"
#include "sync/confirmation.h"

namespace {

using nlohmann::json;
using account::itemText;

constexpr const char* kSetsPath = "/memo_set/all_sets";
constexpr const char* kNotesPath = "/memo/all_my_memos";
constexpr const char* kSubjectsPath = "/tag/subject_list";
constexpr const char* kTokenPath = "/memo/upload_token";

// A set deleted on the phone waits with isupload NO; one deleted and still confirmed is revived
// by the server's list.
bool setPending(const MemoSet& set) { return !set.isupload || set.modify; }
// A note is pending while not uploaded or while needsRequest holds for it; mergeNotes leaves
// pending notes untouched.
bool notePending(const Memo& note) { return !note.is_upload || needsRequest(note); }

// Records of `userId` keyed by a native id: the first live record of each id, else the first one.
template <class R>
std::unordered_map<std::string, std::shared_ptr<R>> byNativeId(const std::string& userId,
                                                               store::Text R::*nativeId) {
  std::unordered_map<std::string, std::shared_ptr<R>> index;
  for (auto& record : store::mainContext().findAll<R>("user_id == %@", {userId})) {
    const auto& id = ((*record).*nativeId).get();
    if (!id) continue;
    auto& slot = index[*id];
    // Records without a native id are skipped. With duplicate ids, a deleted record gives way to a
    // later live one, but a live record is never replaced. Example: deleted A then live A keeps
    // the live one.
    if (!slot || (slot->isdelete && !record->isdelete)) slot = std::move(record);
  }
  return index;
}

// The keys a list merge reads, with their positions in ReplyItems.
enum SetKey : std::size_t { kSetNativeId, kSetName, kSetCourseId, kSetCreateTime, kSetLastEditTime };
// The order must match SetKey, since items are read by position.
const std::vector<std::string> kSetKeys = {"native_set_id", "set_name", "course_id", "create_time",
                                           "last_edit_time"};

void mergeSets(const std::string& userId, api::ReplyItems items) {
  auto& context = store::mainContext();
  auto sets = byNativeId<MemoSet>(userId, &MemoSet::native_set_id);
  items.consume([&](const api::ReplyItems::Item& item) {
    const auto nativeSetId = item.text(kSetNativeId);
    if (!nativeSetId || nativeSetId->empty()) return;
    // operator[] inserts an empty entry for a new id, so a later item with the same id finds the
    // record made here instead of creating a second.
    auto& set = sets[std::string(*nativeSetId)];
    if (set && setPending(*set)) return;
    if (!set) set = context.create<MemoSet>();
    set->set_name = item.textCopy(kSetName);
    set->native_set_id = std::string(*nativeSetId);
    set->course_id = item.textCopy(kSetCourseId);
    set->courese_name = CourseUtils::courseid_to_courename(set->course_id.value_or(""));
    set->create_time = item.textCopy(kSetCreateTime);
    set->last_edit_time = item.int32(kSetLastEditTime);
    // Marking the set uploaded and not deleted revives a set deleted locally but still present on
    // the server.
    set->isupload = true;
    set->user_id = userId;
    set->isdelete = false;
  });
}

// A note item's native id is key 0, its texts follow, then its integers.
constexpr std::pair<const char*, store::Text Memo::*> kNoteTexts[] = {
    {"allow_review", &Memo::allow_review}, {"plan_update_time", &Memo::plan_update_time},
    {"due_time", &Memo::due_time},         {"create_time", &Memo::create_time},
    {"img", &Memo::img},                   {"content", &Memo::content},
    {"title", &Memo::title},               {"wiki_id", &Memo::wiki_id},
    {"memo_id", &Memo::memo_id},           {"native_set_id", &Memo::native_set_id},
};
constexpr std::pair<const char*, store::Integer Memo::*> kNoteIntegers[] = {
    {"forgotten_times", &Memo::forgotten_times},
    {"reviewed_times", &Memo::reviewed_times},
    {"reviewed_times_in_plan", &Memo::reviewed_times_in_plan},
    {"last_edit_time", &Memo::last_edit_time},
};
constexpr std::size_t kNoteNativeId = 0;
constexpr std::size_t kFirstNoteText = 1;
// Texts occupy positions 1 to 10 and integers start at 11, so there are 15 keys in all.
constexpr std::size_t kFirstNoteInteger = kFirstNoteText + std::size(kNoteTexts);

std::vector<std::string> noteKeys() {
  // The key order must equal the positions mergeNotes reads: the native id, then kNoteTexts, then
  // kNoteIntegers.
  std::vector<std::string> keys = {"native_memo_id"};
  for (const auto& [key, attribute] : kNoteTexts) keys.emplace_back(key);
  for (const auto& [key, attribute] : kNoteIntegers) keys.emplace_back(key);
  return keys;
}

void mergeNotes(const std::string& userId, api::ReplyItems items) {
  auto& context = store::mainContext();
  auto notes = byNativeId<Memo>(userId, &Memo::native_memo_id);
  std::unordered_map<std::string, std::optional<std::string>> liveSetCourse;
  for (const auto& set : context.findAll<MemoSet>("user_id == %@ AND isdelete == %@", {userId, false})) {
    // Maps each live set's native id to its course id; try_emplace keeps the first of duplicate
    // ids.
    if (set->native_set_id) liveSetCourse.try_emplace(*set->native_set_id, set->course_id.get());
  }
  items.consume([&](const api::ReplyItems::Item& item) {
    const auto nativeMemoId = item.text(kNoteNativeId);
    if (!nativeMemoId || nativeMemoId->empty()) return;
    auto& note = notes[std::string(*nativeMemoId)];
    if (note && notePending(*note)) return;
    if (!note) note = context.create<Memo>();  // modify and activity_status_change start NO
    note->user_id = userId;
    note->native_memo_id = std::string(*nativeMemoId);
    for (std::size_t i = 0; i < std::size(kNoteTexts); ++i) {
      (*note).*kNoteTexts[i].second = item.textCopy(kFirstNoteText + i);
    }
    for (std::size_t i = 0; i < std::size(kNoteIntegers); ++i) {
      (*note).*kNoteIntegers[i].second = item.int32(kFirstNoteInteger + i);
    }
    std::optional<std::string> courseId;
    // A note whose set is deleted or unknown gets no course id and the course name of "".
    if (auto it = liveSetCourse.find(note->native_set_id.value_or("")); it != liveSetCourse.end()) {
      courseId = it->second;
    }
    note->course_id = courseId;
    note->course_name = CourseUtils::courseid_to_courename(courseId.value_or(""));
    note->is_upload = true;
    note->isdelete = false;
    note->reviewmodify = false;
  });
}

enum SubjectKey : std::size_t { kSubjectId, kSubjectName, kSubjectCourseId };
const std::vector<std::string> kSubjectKeys = {"id", "name", "course_id"};

void mergeSubjects(const std::string&, api::ReplyItems items) {
  auto& context = store::mainContext();
  // Subjects carry no pending check: stored ones are deleted first, and each item becomes a new
  // Subject.
  context.deleteAll<Subject>("", {});
  items.consume([&](const api::ReplyItems::Item& item) {
    auto subject = context.create<Subject>();
    subject->subjectid = item.textCopy(kSubjectId);
    subject->name = item.textCopy(kSubjectName);
    subject->course_id = item.textCopy(kSubjectCourseId);
  });
}

void mergeToken(const std::string& userId, const json& data) {
  auto user = store::mainContext().findFirst<User>("user_id == %@ AND isLogin == %@", {userId, true});
  // With no logged-in user of that id, the token is dropped.
  if (user) user->upload_token = itemText(data, "upload_token");
}

// How a reply is read and merged: a list reply as compact items of `keys` (its text never becomes a
// JSON tree, and its items are freed as they are merged), the token's object as a tree.
struct MergeStep {
  std::vector<std::string> keys;
  void (*list)(const std::string& userId, api::ReplyItems items) = nullptr;
  void (*object)(const std::string& userId, const json& data) = nullptr;
};

const MergeStep* stepFor(const std::string& path) {
  static const MergeStep kSets{kSetKeys, mergeSets};
  static const MergeStep kNotes{noteKeys(), mergeNotes};
  static const MergeStep kSubjects{kSubjectKeys, mergeSubjects};
  static const MergeStep kToken{{}, nullptr, mergeToken};
  if (path == kSetsPath) return &kSets;
  if (path == kNotesPath) return &kNotes;
  if (path == kSubjectsPath) return &kSubjects;
  if (path == kTokenPath) return &kToken;
  // An unknown path gives nullptr; parseReply then reads it as a tree and mergeReplies skips it.
  return nullptr;
}

// Reads a reply of `path`, taking its text (freed once read).
ServerReply parseReply(const std::string& path, std::string text) {
  const MergeStep* step = stepFor(path);
  // List steps use parseItems, so the text never becomes a JSON tree. Every other path, unknown
  // ones included, uses parse.
  if (step && step->list) return ServerReply::parseItems(std::move(text), step->keys);
  return ServerReply::parse(text);
}

void fail(const std::string& userId, const std::string& message, const FirstPull::Handlers& handlers) {
  // The login is abandoned before the handler runs, so the handler sees nobody logged in. An empty
  // message becomes kFailureMessage.
  abandonLogin(userId);
  if (handlers.failed) handlers.failed(message.empty() ? FirstPull::kFailureMessage : message);
}

// A finished reply with its text parsed.
struct ParsedReply {
  std::string path;
  ServerReply reply;
};

// The merge of FirstPull::merge, on replies parsed once (the pull reads each reply's code before).
// Each list reply's items are handed over to its step, which frees them as it merges them.
void mergeReplies(const std::string& userId, std::vector<ParsedReply>& replies) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setBool("kShowReviewDone", false);
  defaults.setBool("kReviewNotice", true);
  defaults.setBool("kFirstAdd_HeadView", false);
  defaults.synchronize();

  auto& context = store::mainContext();
  for (auto& [path, reply] : replies) {
    const MergeStep* step = stepFor(path);
    // Unknown paths and unsuccessful replies are skipped while the others still merge.
    if (!step || !reply.succeeded()) continue;
    if (step->list) {
      step->list(userId, reply.takeItems());
    } else {
      step->object(userId, reply.response_data());
    }
    // Each step is saved on its own; a failed save is only logged, and later steps still run.
    if (!context.saveThrough()) foundation::debugLog("first pull: " + path + " could not be stored");
  }
  ReviewManager::defaultValue();
  // The notification is posted only after every step has run.
  foundation::NotificationCenter::defaultCenter().post(FirstPull::kLoginSucceededNotification);
}

// The message of a failed request: its reply's message when the reply text is the envelope.
std::string failureMessage(const net::Request& request) {
  // An empty text gives an empty message, which fail() replaces with kFailureMessage.
  return request.responseString().empty() ? std::string() : ServerReply::of(request).response_error_message();
}

}  // namespace

void FirstPull::start(Handlers handlers) {
  const auto userId = UserManager::sharedInstance().getUser_id();
  if (!userId) {
    // The failure is posted to the main run loop rather than called directly, so start() returns
    // before the handler runs. abandonLogin is not called on this path.
    foundation::RunLoop::main().post([handlers] {
      if (handlers.failed) handlers.failed(kFailureMessage);
    });
    return;
  }
  net::RequestChain chain;
  chain.add(std::make_shared<GetMemosetRequest>());
  chain.add(std::make_shared<GetallmemoRequest>());
  chain.add(std::make_shared<GetsubjectsetRequest>());
  chain.add(std::make_shared<GettokenRequest>());
  chain.start(
      [user = *userId, handlers](const net::RequestChain::Requests& requests) {
        // If another user is logged in by now, the results are dropped without calling any
        // handler.
        if (UserManager::sharedInstance().getUser_id() != user) return;  // logged out meanwhile
        std::vector<ParsedReply> replies;
        for (const auto& request : requests) {
          // Each text is dropped once read: a large reply is never held as text and items at once
          // beside the other replies' texts.
          auto reply = parseReply(request->path(), request->takeResponseString());
          // One such reply fails the whole pull before anything is merged. Other non-success codes
          // are kept and skipped at merge time.
          if (reply.response_code() == kResponseSignedInElsewhere) {
            return fail(user, reply.response_error_message(), handlers);
          }
          replies.push_back({request->path(), std::move(reply)});
        }
        // willMerge runs only after every reply parsed cleanly, just before the store changes.
        if (handlers.willMerge) handlers.willMerge();
        mergeReplies(user, replies);
      },
      [user = *userId, handlers](net::Request& request) {
        foundation::debugLog("first pull: " + request.path() + " failed: " + request.failureReason());
        // A failed request in the chain ends the pull the same way, with its reply's message if it
        // has one.
        fail(user, failureMessage(request), handlers);
      });
}

void FirstPull::merge(const std::string& userId, std::vector<Reply> replies) {
  std::vector<ParsedReply> parsed;
  parsed.reserve(replies.size());
  // Each text is moved into parsing so it is freed once read. This entry point has no
  // signed-in-elsewhere check and no handlers.
  for (auto& reply : replies) parsed.push_back({reply.path, parseReply(reply.path, std::move(reply.text))});
  mergeReplies(userId, parsed);
}
