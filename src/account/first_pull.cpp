#include "account/first_pull.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <unordered_map>

#include "account/logged_in_user.h"
#include "account/reply_values.h"
#include "api/pull_requests.h"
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
using account::itemInt32;
using account::itemText;

constexpr const char* kSetsPath = "/memo_set/all_sets";
constexpr const char* kNotesPath = "/memo/all_my_memos";
constexpr const char* kSubjectsPath = "/tag/subject_list";
constexpr const char* kTokenPath = "/memo/upload_token";

// A set deleted on the phone waits with isupload NO; one deleted and still confirmed is revived
// by the server's list.
bool setPending(const MemoSet& set) { return !set.isupload || set.modify; }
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
    if (!slot || (slot->isdelete && !record->isdelete)) slot = std::move(record);
  }
  return index;
}

const json& items(const json& data) {
  static const json kNone = json::array();
  return data.is_array() ? data : kNone;
}

void mergeSets(const std::string& userId, const json& data) {
  auto& context = store::mainContext();
  auto sets = byNativeId<MemoSet>(userId, &MemoSet::native_set_id);
  for (const auto& item : items(data)) {
    const auto nativeSetId = itemText(item, "native_set_id");
    if (!nativeSetId || nativeSetId->empty()) continue;
    auto& set = sets[*nativeSetId];
    if (set && setPending(*set)) continue;
    if (!set) set = context.create<MemoSet>();
    set->set_name = itemText(item, "set_name");
    set->native_set_id = nativeSetId;
    set->course_id = itemText(item, "course_id");
    set->courese_name = CourseUtils::courseid_to_courename(set->course_id.value_or(""));
    set->create_time = itemText(item, "create_time");
    set->last_edit_time = itemInt32(item, "last_edit_time");
    set->isupload = true;
    set->user_id = userId;
    set->isdelete = false;
  }
}

void mergeNotes(const std::string& userId, const json& data) {
  auto& context = store::mainContext();
  auto notes = byNativeId<Memo>(userId, &Memo::native_memo_id);
  std::unordered_map<std::string, std::optional<std::string>> liveSetCourse;
  for (const auto& set : context.findAll<MemoSet>("user_id == %@ AND isdelete == %@", {userId, false})) {
    if (set->native_set_id) liveSetCourse.try_emplace(*set->native_set_id, set->course_id.get());
  }
  static constexpr std::pair<const char*, store::Text Memo::*> kTexts[] = {
      {"allow_review", &Memo::allow_review}, {"plan_update_time", &Memo::plan_update_time},
      {"due_time", &Memo::due_time},         {"create_time", &Memo::create_time},
      {"img", &Memo::img},                   {"content", &Memo::content},
      {"title", &Memo::title},               {"wiki_id", &Memo::wiki_id},
      {"memo_id", &Memo::memo_id},           {"native_set_id", &Memo::native_set_id},
  };
  static constexpr std::pair<const char*, store::Integer Memo::*> kIntegers[] = {
      {"forgotten_times", &Memo::forgotten_times},
      {"reviewed_times", &Memo::reviewed_times},
      {"reviewed_times_in_plan", &Memo::reviewed_times_in_plan},
      {"last_edit_time", &Memo::last_edit_time},
  };
  for (const auto& item : items(data)) {
    const auto nativeMemoId = itemText(item, "native_memo_id");
    if (!nativeMemoId || nativeMemoId->empty()) continue;
    auto& note = notes[*nativeMemoId];
    if (note && notePending(*note)) continue;
    if (!note) note = context.create<Memo>();  // modify and activity_status_change start NO
    note->user_id = userId;
    note->native_memo_id = nativeMemoId;
    for (const auto& [key, attribute] : kTexts) (*note).*attribute = itemText(item, key);
    for (const auto& [key, attribute] : kIntegers) (*note).*attribute = itemInt32(item, key);
    std::optional<std::string> courseId;
    if (auto it = liveSetCourse.find(note->native_set_id.value_or("")); it != liveSetCourse.end()) {
      courseId = it->second;
    }
    note->course_id = courseId;
    note->course_name = CourseUtils::courseid_to_courename(courseId.value_or(""));
    note->is_upload = true;
    note->isdelete = false;
    note->reviewmodify = false;
  }
}

void mergeSubjects(const std::string&, const json& data) {
  auto& context = store::mainContext();
  context.deleteAll<Subject>("", {});
  for (const auto& item : items(data)) {
    auto subject = context.create<Subject>();
    subject->subjectid = itemText(item, "id");
    subject->name = itemText(item, "name");
    subject->course_id = itemText(item, "course_id");
  }
}

void mergeToken(const std::string& userId, const json& data) {
  auto user = store::mainContext().findFirst<User>("user_id == %@ AND isLogin == %@", {userId, true});
  if (user) user->upload_token = itemText(data, "upload_token");
}

using MergeStep = void (*)(const std::string& userId, const json& data);

MergeStep stepFor(const std::string& path) {
  if (path == kSetsPath) return mergeSets;
  if (path == kNotesPath) return mergeNotes;
  if (path == kSubjectsPath) return mergeSubjects;
  if (path == kTokenPath) return mergeToken;
  return nullptr;
}

void fail(const std::string& userId, const std::string& message, const FirstPull::Handlers& handlers) {
  abandonLogin(userId);
  if (handlers.failed) handlers.failed(message.empty() ? FirstPull::kFailureMessage : message);
}

// A finished reply with its text parsed.
struct ParsedReply {
  std::string path;
  ServerReply reply;
};

// The merge of FirstPull::merge, on replies parsed once (the pull reads each reply's code before).
void mergeReplies(const std::string& userId, const std::vector<ParsedReply>& replies) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setBool("kShowReviewDone", false);
  defaults.setBool("kReviewNotice", true);
  defaults.setBool("kFirstAdd_HeadView", false);
  defaults.synchronize();

  auto& context = store::mainContext();
  for (const auto& [path, reply] : replies) {
    const auto step = stepFor(path);
    if (!step || !reply.succeeded()) continue;
    step(userId, reply.response_data());
    if (!context.saveThrough()) foundation::debugLog("first pull: " + path + " could not be stored");
  }
  ReviewManager::defaultValue();
  foundation::NotificationCenter::defaultCenter().post(FirstPull::kLoginSucceededNotification);
}

// The message of a failed request: its reply's message when the reply text is the envelope.
std::string failureMessage(const net::Request& request) {
  return request.responseString().empty() ? std::string() : ServerReply::of(request).response_error_message();
}

}  // namespace

void FirstPull::start(Handlers handlers) {
  const auto userId = UserManager::sharedInstance().getUser_id();
  if (!userId) {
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
        if (UserManager::sharedInstance().getUser_id() != user) return;  // logged out meanwhile
        std::vector<ParsedReply> replies;
        for (const auto& request : requests) {
          // Each text is dropped once parsed: a large reply is never held as text and tree at once
          // beside the other replies' texts.
          auto reply = ServerReply::parse(request->takeResponseString());
          if (reply.response_code() == kResponseSignedInElsewhere) {
            return fail(user, reply.response_error_message(), handlers);
          }
          replies.push_back({request->path(), std::move(reply)});
        }
        if (handlers.willMerge) handlers.willMerge();
        mergeReplies(user, replies);
      },
      [user = *userId, handlers](net::Request& request) {
        foundation::debugLog("first pull: " + request.path() + " failed: " + request.failureReason());
        fail(user, failureMessage(request), handlers);
      });
}

void FirstPull::merge(const std::string& userId, const std::vector<Reply>& replies) {
  std::vector<ParsedReply> parsed;
  parsed.reserve(replies.size());
  for (const auto& reply : replies) parsed.push_back({reply.path, ServerReply::parse(reply.text)});
  mergeReplies(userId, parsed);
}
