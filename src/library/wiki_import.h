// Importing checked library entries as new notes of one of the user's knowledge sets.
//
// The set is the user's live set with the given name and course id; when there is none, one is made
// with that name and course id (and the subject name of that id), to be created on the server by the
// next upload pass. Each entry becomes a note of the set, first due tomorrow, pending upload:
//  - an entry whose title equals that of a live note of the user (in any set, including notes made by
//    this import) is skipped;
//  - the note's course_id and course_name are the set's;
//  - the note's native_memo_id is the next id of the process's note sequence
//    (EpochSequence::nextNativeMemoId), passed over while the store already holds it, so that every
//    id is distinct.
// The set (when made) and the notes are written in one background save: a failed save leaves
// nothing behind. A successful import sets "kFirstAdd_HeadView" and posts "NeedUpload_Notification".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "library/wiki.h"

inline constexpr const char* kNeedUploadNotification = "NeedUpload_Notification";
inline constexpr const char* kFirstAddHeadViewKey = "kFirstAdd_HeadView";

struct WikiImportRequest {
  std::string user_id;
  std::string set_name;
  std::string course_id;      // finds the set, and is the course of a set made by the import
  std::vector<Wiki> entries;  // the checked entries, in the order they were checked
};

struct WikiImportOutcome {
  enum class Status { NothingChecked, Imported, SaveFailed };
  Status status = Status::NothingChecked;
  int imported = 0;  // notes made
  int skipped = 0;   // entries passed over for a title the user already has

  bool succeeded() const { return status == Status::Imported; }
  // The text the screen shows for the outcome.
  const char* message() const;
};

inline constexpr const char* kImportNothingCheckedMessage = "请选择要加入的知识";
inline constexpr const char* kImportSucceededMessage = "已成功加入";
inline constexpr const char* kImportFailedMessage = "加入失败,请重新再试";

class WikiImport {
 public:
  WikiImport() = delete;
  // REQUIRES: main thread, a store set up. Runs the import; `done` runs once, on the main run loop,
  // never inside this call. With no entry nothing is written and no set is made.
  static void start(WikiImportRequest request, std::function<void(const WikiImportOutcome&)> done);
};
