// The object store: one SQLite file per store name in the data folder, and the convenience layer
// (the default store, its main context, background save blocks) through which the application reads
// and writes.
//
// File: "<dataFolder>/<name>.sqlite", WAL journal, owner-only permissions. A table per entity and a
// column per attribute; its schema version is PRAGMA user_version. Opening a file of an older version
// adds the missing tables, columns and indexes. A file of a newer version, or one that is not a
// database, is reported in the debug log and left untouched; the store then stays closed: fetches
// find nothing and saves fail.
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

class Store : public std::enable_shared_from_this<Store> {
 public:
  // Opens (creating when missing) the file and brings its schema to `model`. Always returns a store;
  // isOpen() tells whether the file can be used.
  static std::shared_ptr<Store> open(const std::filesystem::path& file, const Model& model);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool isOpen() const;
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
// could be opened. Any store set up before is cleaned up first.
bool setUp(std::string_view name, const Model& model);
// REQUIRES: main thread. Waits for background save blocks, then closes the store and drops the main
// context. Pending unsaved changes of the main context are discarded.
void cleanUp();
// Whether a store is set up (even one that could not be opened).
bool isSetUp();

// REQUIRES: main thread, a store set up. The context bound to the main thread.
Context& mainContext();
// REQUIRES: a store set up. A private context for the calling thread.
std::unique_ptr<Context> newContext();

// Runs `block` on a worker thread with a private context, then saves that context through to the
// file and merges the changed attributes into the main context's live records (and their snapshots).
// Then `completion`, when given, runs on the main thread with whether the save succeeded.
void saveInBackground(std::function<void(Context&)> block, std::function<void(bool)> completion = {});

}  // namespace store
