// The upload pass: carries every local change marked by the records' flags to the server, and retries
// the note images whose first upload failed.
//
// A pass takes the current user's id (on the main thread) and runs three steps side by side on the
// high-priority global queue: sets, notes, images. Each step reads its pending records in a store
// context of its own, takes a copy of each record it sends (the state sent) and only starts requests.
// Replies are applied on the main thread, through the main context, and only after every step of
// their pass has started its requests; a failed request changes nothing, so the record stays pending
// for the next pass. There is no retry timer.
//
// Guarantees:
//  - a success reply confirms the state that was sent (see sync/confirmation.h): a change made while
//    its request was in flight stays pending;
//  - a record whose request is in flight is left alone by an overlapping pass, so no record is sent
//    twice at once and no note is created twice;
//  - a note stays pending (is_upload NO) while any of its flags still calls for a request;
//  - activity_status_change is cleared only by a reply to "/memo/change_review_status": the add and
//    update-all replies carry allow_review too, yet a status change still goes out by its own call;
//  - the review batch is confirmed only when both "/review/log_detail" and "/memo/update_review"
//    succeeded (both are safe to repeat), so no answer's log is lost;
//  - a note reviewed before its first upload sends its counts with "/memo/add_memo" and, once the
//    reply names the note, its latest answer to "/review/log_detail"; its review part is confirmed
//    only by that log's success (else the next pass's batch sends it);
//  - a request is sent only under the session of the pass's user: when the account changed after the
//    pass began, its records stay pending for a pass of their own user;
//  - replies reach only the store the pass read: once the store has been reset (store::generation; a
//    new file reuses row ids), the replies of requests started before change nothing and fail the pass;
//  - a reply with response_code 10003 to "/memo_set/create", "/memo_set/modify", "/memo_set/discard" or
//    "/memo/update_all_fields" runs the forced log-out handler (once per reply).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/upload_client.h"
#include "sync/in_flight.h"

struct Memo;

class PVImageCache;

class UploadManager {
 public:
  // The application's manager: the shared image store and the configured upload endpoint.
  static UploadManager& sharedInstance();

  // A manager reading note images from `images` and putting them through `uploader`. REQUIRES: it
  // outlives the replies of its passes.
  UploadManager(PVImageCache& images, net::UploadClient uploader);
  UploadManager(const UploadManager&) = delete;
  UploadManager& operator=(const UploadManager&) = delete;

  // What a 10003 reply (see above) runs on the main thread; by default the forced log-out alert
  // (showForcedLogoutAlert). Tests may count the calls instead.
  void setForcedLogoutHandler(std::function<void()> handler);

  // REQUIRES: main thread. A full pass: set, note and image steps. Nothing happens while nobody is
  // logged in.
  void startupload();
  // REQUIRES: main thread. A pass of the set and note steps only. When both have started their
  // requests, `block` (when given) runs with true on the global queue — before any reply of the pass
  // is applied.
  void startupload_fromSettingwithSuccBlock(std::function<void(bool)> block);
  // REQUIRES: main thread. The same pass, reporting its outcome: once every reply of the pass has been
  // applied (or its request has failed), `finished` runs on the main thread with true only when every
  // request of the pass succeeded (a pass with nothing to send succeeds). A request held back because
  // the account changed counts as failed. A pending record an earlier pass has on the wire is waited
  // for: the outcome is false when it is still pending once that request has settled. With nobody logged in the pass sends nothing and succeeds.
  void startupload_fromSettingwithResultBlock(std::function<void(bool allSucceeded)> finished);

 private:
  struct Pass;
  struct NoteToSend;
  using PassPtr = std::shared_ptr<Pass>;

  void start(bool withImages, std::function<void()> announce, std::function<void(bool)> finished = {});
  void uploadMemoSet(const PassPtr& pass);
  void uploadMemo(const PassPtr& pass);
  void uploadImage(const PassPtr& pass);

  void sendReviewBatch(const PassPtr& pass, const std::vector<NoteToSend>& notes);
  void sendNote(const PassPtr& pass, const NoteToSend& note, bool& deletedLocally, store::Context& context);
  void sendAddedNotesLog(const PassPtr& pass, store::ObjectID id, const std::shared_ptr<const Memo>& sent,
                         const std::string& memoId);
  void forcedLogout() const;
  void awaitOtherPasses(const PassPtr& pass, const std::vector<store::ObjectID>& busy,
                        std::function<bool(store::ObjectID)> stillPending);

  PVImageCache& images_;
  net::UploadClient uploader_;
  InFlightRegistry inFlight_;
  std::function<void()> forcedLogout_;
};
