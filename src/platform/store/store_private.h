// Internal: what contexts share through their store.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/store/sqlite.h"
#include "platform/store/store.h"
#include "platform/store/value.h"

namespace store {

namespace detail {

// What one save wrote, to be merged into the main context.
struct ChangeSet {
  struct Update {
    const EntityDescription* entity;
    int64_t rowid;
    std::vector<std::pair<size_t, Value>> cells;
  };
  std::vector<Update> updates;
  std::vector<ObjectID> deletions;
  bool empty() const { return updates.empty() && deletions.empty(); }
};

// REQUIRES: main thread. Merges `changes` into the live records of the main context `main` and their
// snapshots; attributes the main context changed itself and has not saved keep its own values.
void merge(ContextState& main, const ChangeSet& changes);

}  // namespace detail

struct Store::Private {
  std::filesystem::path file;
  Model model;
  // The WAL's checkpoints (store.cpp); declared before `database`, whose commits report to it, so that
  // it outlives the connection.
  std::shared_ptr<void> checkpoints;
  // Guards `database` and every statement of it. Taken after a context's own lock, never before.
  std::mutex mutex;
  std::unique_ptr<sql::Database> database;  // null while closed
  Trouble trouble = Trouble::None;           // why it is closed, when the file is at fault
  // Set by the convenience layer before the store is shared; each runs on the thread that met the
  // failure, with `mutex` held: `damaged` once the store has closed for damage, `saveFailed` after a
  // save that failed for another reason.
  std::function<void(const std::string& detail)> damaged;
  std::function<void(SaveFailure, const std::string& detail)> saveFailed;

  // REQUIRES: `mutex` held. Every failure of the file goes through here: one that says the file is
  // damaged closes the database without writing anything more (and runs `damaged`); a failed save
  // (`saving`) of any other kind runs `saveFailed`.
  void failed(const sql::Error& error, bool saving);
  // The main context, when one exists, to merge the saves of other contexts into.
  std::mutex mainMutex;
  std::weak_ptr<detail::ContextState> main;
};

}  // namespace store
