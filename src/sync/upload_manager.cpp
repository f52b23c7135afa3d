#include "sync/upload_manager.h"

#include <atomic>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "api/server_reply.h"
#include "api/upload_requests.h"
#include "common/forced_logout.h"
#include "editor/pv_image_cache.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/upload_image.h"
#include "model/user.h"
#include "model/user_manager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/store/store.h"
#include "sync/confirmation.h"
#include "sync/review_batch.h"

namespace {

constexpr double kImageUploadQuality = 1.0;

using ReplyHandler = std::function<void(const ServerReply&)>;

// Runs `change` on the record of `id` in the main context and saves it into its parent; nothing when
// the record is gone.
template <store::Record R>
void changeRecord(store::ObjectID id, const std::function<void(R&)>& change) {
  auto& context = store::mainContext();
  if (auto record = context.existing<R>(id)) {
    change(*record);
    context.saveIntoParent();
  }
}

template <store::Record R>
void deleteRecord(store::ObjectID id) {
  auto& context = store::mainContext();
  if (auto record = context.existing<R>(id)) {
    context.deleteRecord(record);
    context.saveIntoParent();
  }
}

bool hasServerId(const Memo& note) { return note.memo_id && !note.memo_id->empty(); }

template <store::Record R>
struct Claimed {
  store::ObjectID id;
  std::shared_ptr<R> record;
};

// The records of `predicate` that this call claimed in `inFlight`, as the file holds them after the
// claim. The first fetch may predate a reply that confirmed a record and released its claim just before
// this claim: the second fetch (which refreshes the context's live records from the file) drops such a
// record, and its claim is released again, so a stale copy is never sent. Pending records another pass
// has in flight are added to `busy` when given.
template <store::Record R>
std::vector<Claimed<R>> claimPending(store::Context& context, InFlightRegistry& inFlight, std::string_view predicate,
                                     const store::Arguments& arguments, std::vector<store::ObjectID>* busy = nullptr) {
  std::map<int64_t, store::ObjectID> claims;
  for (const auto& record : context.findAll<R>(predicate, arguments)) {
    const auto id = store::objectID(record);
    if (inFlight.claim(id)) {
      claims.emplace(id.rowid, id);
    } else if (busy) {
      busy->push_back(id);
    }
  }
  std::vector<Claimed<R>> claimed;
  if (claims.empty()) return claimed;
  for (const auto& record : context.findAll<R>(predicate, arguments)) {
    auto found = claims.find(store::objectID(record).rowid);
    if (found == claims.end()) continue;
    claimed.push_back({found->second, record});
    claims.erase(found);
  }
  for (const auto& [rowid, id] : claims) inFlight.release(id);
  return claimed;
}

}  // namespace

// One pass: its user, the gate that holds its replies back until every step has started its
// requests, and its outcome.
struct UploadManager::Pass : std::enable_shared_from_this<Pass> {
  std::string user_id;
  std::optional<std::string> session_id;  // of user_id, taken with it
  // The store's generation the pass read its user and records in. The records' ids are good only in
  // it: once the store has been reset (a damaged file set aside and a new one opened), a new record
  // may have the row id of a record sent, so replies that arrive after that change nothing.
  uint64_t generation = 0;
  bool current() const { return store::generation() == generation; }
  std::atomic<int> stepsLeft{0};
  std::function<void()> announce;  // runs on the worker of the last step to finish

  // The outcome: `finished` runs on the main thread once nothing of the pass is unsettled: the steps
  // (one count, settled when the last step finishes) and every request or upload started (one count
  // each, settled after its reply or failure has been handled).
  std::function<void(bool)> finished;
  std::atomic<int> unsettled{1};
  std::atomic<bool> failed{false};

  void fail() { failed = true; }
  void started() { ++unsettled; }
  void settle() {
    if (--unsettled != 0 || !finished) return;
    foundation::dispatch::asyncMain([finished = finished, ok = !failed.load()] { finished(ok); });
  }

  std::mutex mutex;
  bool open = false;
  std::vector<foundation::Task> deferred;

  // Runs `reply` now, or once the pass is announced. Called on the main thread, or by a step (the
  // pass is not announced before its steps have finished, so the reply is held back then).
  void deliver(foundation::Task reply) {
    {
      std::lock_guard lock(mutex);
      if (!open) {
        deferred.push_back(std::move(reply));
        return;
      }
    }
    reply();
  }

  void stepFinished() {
    if (--stepsLeft != 0) return;
    if (announce) announce();
    std::vector<foundation::Task> ready;
    {
      std::lock_guard lock(mutex);
      open = true;
      ready.swap(deferred);
    }
    for (auto& reply : ready) foundation::dispatch::asyncMain(std::move(reply));
    settle();
  }

  // Starts `request`. On the main thread, once the pass is announced, its reply is handled by
  // `onReply` (after an HTTP success, parsed) or `onFailure`; then `release` runs. Empty handlers
  // are skipped, and so are both handlers once the pass's generation is no longer current (which fails
  // the pass). A failure, or a reply whose code is not 10000, fails the pass; a handler may fail it
  // for a reply that lacks what it needs.
  void send(const std::shared_ptr<ServerRequest>& request, ReplyHandler onReply, foundation::Task onFailure,
            foundation::Task release) {
    started();
    auto finish = [self = shared_from_this(), release](const foundation::Task& handle) {
      if (!self->current()) {
        self->fail();
      } else if (handle) {
        handle();
      }
      if (release) release();
      self->settle();
    };
    auto failure = [self = shared_from_this(), onFailure] {
      self->fail();
      if (onFailure) onFailure();
    };
    if (request->sessionID() != session_id) {
      // The account changed since the pass began: these records must not go out under another
      // user's session. They stay pending for a pass of their own user.
      deliver([failure, finish] { finish(failure); });
      return;
    }
    request->start(
        [self = shared_from_this(), onReply, finish](net::Request& r) {
          self->deliver([self, reply = ServerReply::of(r), onReply, finish] {
            finish([&] {
              if (!reply.succeeded()) self->fail();
              if (onReply) onReply(reply);
            });
          });
        },
        [self = shared_from_this(), failure, finish](net::Request&) {
          self->deliver([failure, finish] { finish(failure); });
        });
  }
};

// A pending note claimed by a step, with the copy of it that is sent.
struct UploadManager::NoteToSend {
  store::ObjectID id;
  std::shared_ptr<const Memo> sent;
};

UploadManager& UploadManager::sharedInstance() {
  static UploadManager instance(PVImageCache::sharedImageCache(), net::UploadClient());
  return instance;
}

UploadManager::UploadManager(PVImageCache& images, net::UploadClient uploader)
    : images_(images), uploader_(std::move(uploader)) {}

void UploadManager::setForcedLogoutHandler(std::function<void()> handler) { forcedLogout_ = std::move(handler); }

void UploadManager::forcedLogout() const {
  if (forcedLogout_) {
    forcedLogout_();
  } else {
    showForcedLogoutAlert();
  }
}

void UploadManager::startupload() {
  start(true, [] { foundation::debugLog("upload pass: every request started"); });
}

void UploadManager::startupload_fromSettingwithSuccBlock(std::function<void(bool)> block) {
  start(false, [block = std::move(block)] {
    if (block) block(true);
  });
}

void UploadManager::startupload_fromSettingwithResultBlock(std::function<void(bool)> finished) {
  start(false, {}, std::move(finished));
}

void UploadManager::start(bool withImages, std::function<void()> announce, std::function<void(bool)> finished) {
  auto pass = std::make_shared<Pass>();
  pass->user_id = UserManager::sharedInstance().getUser_id().value_or("");
  pass->session_id = UserManager::sharedInstance().getUser_sessionID();
  if (pass->session_id && pass->session_id->empty()) pass->session_id.reset();
  pass->generation = store::generation();
  pass->announce = std::move(announce);
  pass->finished = std::move(finished);
  using Step = void (UploadManager::*)(const PassPtr&);
  std::vector<Step> steps = {&UploadManager::uploadMemoSet, &UploadManager::uploadMemo};
  if (withImages) steps.push_back(&UploadManager::uploadImage);
  pass->stepsLeft = int(steps.size());
  for (Step step : steps) {
    foundation::dispatch::async(foundation::dispatch::Priority::High, [this, pass, step] {
      // A store reset since the pass began holds none of its user's records.
      if (!pass->user_id.empty() && pass->current()) (this->*step)(pass);
      pass->stepFinished();
    });
  }
}

// A pass that reports its outcome must not report success for records it found pending but left
// alone because an earlier pass has them on the wire: it waits for those requests to settle, and
// fails when a record is still pending then (its request failed, or it changed meanwhile).
void UploadManager::awaitOtherPasses(const PassPtr& pass, const std::vector<store::ObjectID>& busy,
                                     std::function<bool(store::ObjectID)> stillPending) {
  if (!pass->finished) return;
  for (const auto id : busy) {
    pass->started();
    inFlight_.whenReleased(id, [pass, id, stillPending] {
      foundation::dispatch::asyncMain([pass, id, stillPending] {
        if (!pass->current() || stillPending(id)) pass->fail();
        pass->settle();
      });
    });
  }
}

// ---- Sets ----

void UploadManager::uploadMemoSet(const PassPtr& pass) {
  auto context = store::newContext();
  std::vector<store::ObjectID> busy;
  for (const auto& [id, set] : claimPending<MemoSet>(*context, inFlight_, "user_id == %@ AND isupload == %@",
                                                     {pass->user_id, false}, &busy)) {
    // The claim is held by the set's one request.
    auto sent = std::make_shared<const MemoSet>(*set);
    auto release = [this, id] { inFlight_.release(id); };
    if (sent->isdelete) {
      const std::string nativeSetId = sent->native_set_id.value_or("");
      pass->send(
          std::make_shared<DeleteMemosetRequest>(nativeSetId),
          [this, user = pass->user_id, nativeSetId](const ServerReply& reply) {
            if (reply.succeeded()) {
              auto& main = store::mainContext();
              main.deleteAll<MemoSet>("user_id == %@ AND native_set_id == %@", {user, nativeSetId});
              main.saveIntoParent();
            } else if (reply.response_code() == kResponseSignedInElsewhere) {
              forcedLogout();
            }
          },
          {}, release);
    } else {
      std::shared_ptr<ServerRequest> request;
      if (sent->modify) {
        request = std::make_shared<ReviseMemosetReuquest>(sent);
      } else {
        request = std::make_shared<AddMemoSetRequest>(sent);
      }
      pass->send(
          request,
          [this, id, sent](const ServerReply& reply) {
            if (reply.succeeded()) {
              changeRecord<MemoSet>(id, [&](MemoSet& set) { confirmSet(set, *sent); });
            } else if (reply.response_code() == kResponseSignedInElsewhere) {
              forcedLogout();
            }
          },
          [] { foundation::debugLog("---------------------上传失败"); }, release);
    }
  }
  awaitOtherPasses(pass, busy, [](store::ObjectID id) {
    auto set = store::mainContext().existing<MemoSet>(id);
    return set && !set->isupload;
  });
}

// ---- Notes ----

void UploadManager::uploadMemo(const PassPtr& pass) {
  auto context = store::newContext();
  std::vector<NoteToSend> notes;
  std::vector<store::ObjectID> busy;
  for (const auto& [id, note] : claimPending<Memo>(*context, inFlight_, "user_id == %@ AND is_upload == %@",
                                                   {pass->user_id, false}, &busy)) {
    notes.push_back({id, std::make_shared<const Memo>(*note)});
  }
  awaitOtherPasses(pass, busy, [](store::ObjectID id) {
    auto note = store::mainContext().existing<Memo>(id);
    return note && !note->is_upload;
  });
  sendReviewBatch(pass, notes);
  bool deletedLocally = false;
  for (const auto& note : notes) sendNote(pass, note, deletedLocally, *context);
  if (deletedLocally) context->saveThrough();
  for (const auto& note : notes) inFlight_.release(note.id);
}

void UploadManager::sendReviewBatch(const PassPtr& pass, const std::vector<NoteToSend>& notes) {
  std::vector<Memo> candidates;
  std::vector<const NoteToSend*> owners;
  for (const auto& note : notes) {
    const Memo& m = *note.sent;
    if (m.reviewmodify && !m.isdelete && !m.modify) {
      candidates.push_back(m);
      owners.push_back(&note);
    }
  }
  if (candidates.empty()) return;
  const ReviewBatch batch = ReviewBatch::build(candidates);
  std::vector<NoteToSend> sent;
  for (size_t i : batch.included) {
    sent.push_back(*owners[i]);
    inFlight_.retain(owners[i]->id);
  }

  // The review records are confirmed only when the server took both the answers' log and the data:
  // a lost log would otherwise never be sent again. Both calls are safe to repeat.
  struct Outcome {
    bool logStored = false;
    bool dataStored = false;
    int answered = 0;
  };
  auto outcome = std::make_shared<Outcome>();
  auto settle = [this, sent, outcome] {
    if (++outcome->answered < 2) return;
    if (outcome->logStored && outcome->dataStored) {
      for (const auto& note : sent) {
        changeRecord<Memo>(note.id, [&](Memo& m) { confirmNote(m, *note.sent, kReview); });
      }
    }
    for (const auto& note : sent) inFlight_.release(note.id);
  };
  pass->send(
      std::make_shared<ReviewLogRequest>(batch.review_log),
      [outcome](const ServerReply& reply) {
        outcome->logStored = reply.succeeded();
        if (reply.succeeded()) foundation::debugLog("log 上传成功");
      },
      {}, settle);
  pass->send(
      std::make_shared<UpdateReviewRequest>(batch.memo_review_data),
      [outcome, pass](const ServerReply& reply) {
        outcome->dataStored = reply.succeeded() && reply.dataInteger("done") == 1;
        if (!outcome->dataStored) pass->fail();
      },
      {}, settle);
}

void UploadManager::sendNote(const PassPtr& pass, const NoteToSend& note, bool& deletedLocally,
                             store::Context& context) {
  const Memo& m = *note.sent;
  const auto id = note.id;
  auto release = [this, id] { inFlight_.release(id); };
  // Confirms `parts` of the sent state on 10000; `signedOut` tells whether 10003 forces a log-out.
  auto confirming = [this, id, sent = note.sent](unsigned parts, bool signedOut) -> ReplyHandler {
    return [this, id, sent, parts, signedOut](const ServerReply& reply) {
      if (reply.succeeded()) {
        changeRecord<Memo>(id, [&](Memo& current) { confirmNote(current, *sent, parts); });
      } else if (signedOut && reply.response_code() == kResponseSignedInElsewhere) {
        forcedLogout();
      }
    };
  };

  std::shared_ptr<ServerRequest> request;
  ReplyHandler onReply;
  if (hasServerId(m) && m.isdelete) {
    request = std::make_shared<DeleteMemoRequest>(*m.memo_id);
    onReply = [id](const ServerReply& reply) {
      if (reply.succeeded()) deleteRecord<Memo>(id);
    };
  } else if (hasServerId(m) && m.modify && m.reviewmodify) {
    request = std::make_shared<UpdatememoRequest>(note.sent);
    // Its allow_review goes along, but only the status call confirms a change of review status.
    onReply = confirming(kEdit | kReview, true);
  } else if (hasServerId(m) && m.modify) {
    request = std::make_shared<ModifyMemoRequest>(note.sent);
    onReply = confirming(kEdit, false);
  } else if (hasServerId(m) && m.activity_status_change) {
    request = std::make_shared<ModifyActivityRequest>(note.sent);
    onReply = confirming(kActivity, false);
  } else if (hasServerId(m)) {
    return;  // only its review record is pending: the batch carries it
  } else if (m.isdelete) {
    context.deleteRecord(context.existing<Memo>(id));  // the server never had it
    deletedLocally = true;
    return;
  } else {
    request = std::make_shared<AddMemoRequest>(note.sent);
    onReply = [this, id, pass, sent = note.sent](const ServerReply& reply) {
      auto memoId = reply.dataText("memo_id");
      if (!reply.succeeded() || !memoId || memoId->empty()) {
        pass->fail();
        return;
      }
      // The add carries the review counts but not the latest answer: a note reviewed before its first
      // upload keeps its review part pending until the answer's log, which needs the id, is stored too.
      const bool answerToLog = sent->reviewmodify;
      changeRecord<Memo>(id, [&](Memo& current) {
        current.memo_id = *memoId;
        confirmNote(current, *sent, answerToLog ? kEdit : kEdit | kReview);  // status: by its own call
      });
      if (answerToLog) sendAddedNotesLog(pass, id, sent, *memoId);
    };
  }
  inFlight_.retain(id);
  pass->send(request, std::move(onReply), {}, release);
}

// REQUIRES: main thread, the pass announced. The log of the answer `sent` carries, for the note the
// add just stored as `memoId`; its success confirms the review part of `sent`. On a failure the review
// part stays pending and the next pass sends it in its batch (log and data, both safe to repeat).
void UploadManager::sendAddedNotesLog(const PassPtr& pass, store::ObjectID id, const std::shared_ptr<const Memo>& sent,
                                      const std::string& memoId) {
  auto withId = std::make_shared<Memo>(*sent);
  withId->memo_id = memoId;
  const ReviewBatch batch = ReviewBatch::build(std::span<const Memo>(withId.get(), 1));
  if (batch.included.empty()) return;  // not sendable as JSON: the next pass's batch has the same fate
  inFlight_.retain(id);
  pass->send(
      std::make_shared<ReviewLogRequest>(batch.review_log),
      [id, withId](const ServerReply& reply) {
        if (reply.succeeded()) changeRecord<Memo>(id, [&](Memo& current) { confirmNote(current, *withId, kReview); });
      },
      {}, [this, id] { inFlight_.release(id); });
}

// ---- Images ----

void UploadManager::uploadImage(const PassPtr& pass) {
  auto context = store::newContext();
  auto user = context->findFirst<User>("isLogin == %@", {true});
  const std::string token = user ? user->upload_token.value_or("") : "";
  for (const auto& [id, record] : claimPending<UploadImage>(*context, inFlight_, "is_upload == %@", {false})) {
    const std::string key = record->image_name.value_or("");
    auto image = key.empty() ? nullptr : images_.imageFromDiskCacheForKey(key);
    auto bytes = image ? graphics::encodeJpeg(*image, kImageUploadQuality) : std::vector<uint8_t>();
    if (bytes.empty()) {  // no name, or no longer on the phone: the record stays pending
      inFlight_.release(id);
      continue;
    }
    pass->started();
    uploader_.put(std::move(bytes), key, token, [this, pass, id, key](int status) {
      pass->deliver([this, pass, id, key, status] {
        if (!pass->current()) {
          pass->fail();
        } else if (status == 200) {
          changeRecord<UploadImage>(id, [](UploadImage& r) { r.is_upload = true; });
          foundation::debugLogf("离线上传图片成功:%s", key.c_str());
        } else {
          pass->fail();
        }
        inFlight_.release(id);
        pass->settle();
      });
    });
  }
}
