// The object store: one SQLite file per store name in the data folder, and the convenience layer
// (the default store, its main context, background save blocks) through which the application reads
// and writes.
//
// File: "<dataFolder>/<name>.sqlite", WAL journal, owner-only permissions. A table per entity and a
// column per attribute; its schema version is PRAGMA user_version. Opening a file of an older version
// adds the missing tables, columns and indexes. Opening checks the file (PRAGMA quick_check) before
// anything is written. A file that is damaged, not a database, of a newer version or unreadable is
// reported in the debug log and left untouched; the store then stays closed: fetches find nothing and
// saves fail (trouble() says why).
//
// A damaged file is never written: when a read or a save meets SQLite's damage codes (SQLITE_CORRUPT,
// SQLITE_NOTADB) the store closes at once, without the checkpoint a close would otherwise write.
//
// The convenience layer's default store goes further (setUp): a file it cannot use is moved aside,
// untouched, and a new empty file takes its place; the damage handler hears of it.
//
// Durability: synchronous=NORMAL in WAL mode: a save that returned survives the process being killed;
// a save interrupted half-way leaves the previous state whole.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/store/context.h"
#include "platform/store/entity.h"

namespace store {

// Why a store file could not be used.
enum class Trouble {
  None,         // usable, or closed for no fault of the file
  Damaged,      // SQLite finds it damaged, or it is not a database
  NewerSchema,  // written by a newer model
  Unreadable,   // it could not be opened or read (permissions, I/O errors)
};

// The default store's file set aside: what was wrong and where the file now lies, as it was. Its
// write-ahead log, when it had one, lies beside it under the same name with "-wal" appended, as SQLite
// expects it.
struct DamageReport {
  Trouble trouble = Trouble::None;
  std::filesystem::path keptAs;  // empty when it could not be moved: the default store is closed then
  std::string detail;            // SQLite's words
};

// Why a save failed (a damaged file aside, which the damage handler reports).
enum class SaveFailure {
  DiskFull,  // no space left on the device
  ReadOnly,  // the file or its folder cannot be written
  Other,     // any other failure to write (I/O errors, file size limits, ...)
};

class Store : public std::enable_shared_from_this<Store> {
 public:
  // Opens (creating when missing) the file and brings its schema to `model`. Always returns a store;
  // isOpen() tells whether the file can be used.
  static std::shared_ptr<Store> open(const std::filesystem::path& file, const Model& model);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool isOpen() const;
  // Why the file is not in use: set when opening failed, or when a read or save found the file damaged
  // and closed the store.
  Trouble trouble() const;
  const std::filesystem::path& file() const;
  const Model& model() const;

  // Internal to the store's implementation.
  struct Private;
  Private& internals() const { return *d_; }

 private:
  Store();
  std::unique_ptr<Private> d_;
};

// ---- The convenience layer: the application's default store ----

// REQUIRES: main thread. Opens the store `name` of the data folder with `model`; returns whether it
// could be opened. Any store set up before is cleaned up first. A file that cannot be used (see
// Trouble; a busy or locked file aside) is renamed "<file>.damaged-<yyyyMMdd-HHmmss>" (local time of
// the clock; "-2", "-3"... added when taken), its write-ahead log and shared-memory files with it, and
// a new empty file is opened in its place; the damage handler is told.
bool setUp(std::string_view name, const Model& model);

// REQUIRES: main thread. What runs on the main run loop (posted, never inside the call that found it)
// each time the default store's file is found unusable: at setUp (a new empty file is in use then), or
// later, when a read or a save met a damaged file: the store is closed, its file moved aside (as at
// setUp), and the caller decides what follows (setUp again gives a new empty file). An empty handler
// only logs.
void setDamageHandler(std::function<void(const DamageReport&)> handler);

// REQUIRES: main thread. What runs on the main run loop (posted) after a save of any context of the
// default store failed to write the file, with the reason and SQLite's words. The changes stay pending
// in their context; nothing of the save is in the file. An empty handler only logs.
void setSaveFailureHandler(std::function<void(SaveFailure, const std::string& detail)> handler);
// REQUIRES: main thread. Waits for background save blocks, then closes the store and drops the main
// context. Pending unsaved changes of the main context are discarded.
void cleanUp();
// The default store's generation: a number that changes at every setUp and cleanUp, never back to
// one used before in the process. A row's ObjectID names that row only within its generation: a new
// file (one that replaced a file set aside) numbers its rows afresh, so work that keeps ids while it
// waits (an upload request's reply) takes the generation with them and drops them once it is no
// longer current. Any thread.
uint64_t generation();
// Whether a store is set up (even one that could not be opened).
bool isSetUp();
// Whether a store is set up and its file is open (not closed for a fault of the file).
bool isOpen();

// REQUIRES: main thread, a store set up. The context bound to the main thread.
Context& mainContext();
// REQUIRES: a store set up. A private context for the calling thread.
std::unique_ptr<Context> newContext();

// Runs `block` on a worker thread with a private context, then saves that context through to the
// file and merges the changed attributes into the main context's live records (and their snapshots).
// Then `completion`, when given, runs on the main thread with whether the save succeeded.
void saveInBackground(std::function<void(Context&)> block, std::function<void(bool)> completion = {});

}  // namespace store
