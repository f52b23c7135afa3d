// The fixture of the upload-pass tests: the development service in-process, a store, an image store,
// an upload manager pointed at the service, and records made as the application's screens make them.
#pragma once

#include <memory>
#include <string>

#include "editor/pv_image_cache.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/upload_image.h"
#include "server/dev_server.h"
#include "support/environment_fixture.h"
#include "sync/upload_manager.h"

namespace synctest {

struct Account {
  std::string user_id;
  std::string session_id;
};

class SyncTest : public testsupport::AppTest {
 public:
  SyncTest();
  ~SyncTest() override;

  // Registers `email` with the service, stores the account as the logged-in user (with a fresh
  // upload token) and returns it.
  Account login(const std::string& email);
  // The current user's log-out as the settings screen does it.
  void logOut();

  // A full pass, run until every reply has been applied.
  void pass();

  // Records as the set editor, the note editor, a review, the review toggle and deletion leave them.
  std::shared_ptr<MemoSet> newSet(const std::string& nativeSetId, const std::string& name);
  std::shared_ptr<Memo> newNote(const std::string& nativeMemoId, const std::string& nativeSetId,
                                const std::string& title);
  void renameSet(MemoSet& set, const std::string& name);
  void deleteSet(MemoSet& set);
  void edit(Memo& note, const std::string& title);
  void review(Memo& note, bool remembered);
  void toggleReview(Memo& note);
  void deleteNote(Memo& note);
  // Stores a picture under `key` in the image store and records its failed first upload.
  std::shared_ptr<UploadImage> pendingImage(const std::string& key);

  std::shared_ptr<Memo> note(const std::string& nativeMemoId);
  std::shared_ptr<MemoSet> set(const std::string& nativeSetId);
  void save();

  devserver::DevServer server_;
  std::unique_ptr<PVImageCache> images_;
  std::unique_ptr<UploadManager> manager_;
  Account account_;
  int forcedLogouts_ = 0;
};

}  // namespace synctest
