#include "platform/store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/store_private.h"

namespace store {
namespace {

std::string columnDefinition(const AttributeDescription& attribute) {
  return sql::quoted(attribute.name) +
         (attribute.type == AttributeType::Text ? " TEXT" : " INTEGER NOT NULL DEFAULT 0");
}

// Creates the tables, columns and indexes that `entity` has and the file lacks.
void migrate(sql::Database& db, const EntityDescription& entity) {
  std::string table = sql::quoted(entity.name());
  std::string create = "CREATE TABLE IF NOT EXISTS " + table + " (\"_id\" INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const auto& attribute : entity.attributes()) create += ", " + columnDefinition(attribute);
  db.exec(create + ")");

  std::vector<std::string> present;
  {
    sql::Statement info(db.handle(), "SELECT name FROM pragma_table_info(?)");
    info.bind(1, std::string_view(entity.name()));
    while (info.step()) present.push_back(std::get<std::string>(info.value(0, AttributeType::Text)));
  }
  for (const auto& attribute : entity.attributes()) {
    if (std::find(present.begin(), present.end(), attribute.name) == present.end()) {
      db.exec("ALTER TABLE " + table + " ADD COLUMN " + columnDefinition(attribute));
    }
  }
  for (const auto& index : entity.indexes()) {
    std::string name = entity.name();
    std::string columns;
    for (const auto& attribute : index) {
      name += "_" + attribute;
      columns += (columns.empty() ? "" : ", ") + sql::quoted(attribute);
    }
    db.exec("CREATE INDEX IF NOT EXISTS " + sql::quoted(name) + " ON " + table + " (" + columns + ")");
  }
}

// Creates a missing file empty with owner-only permissions; SQLite gives its journal files the same.
void createPrivately(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// The code of the error that says the file's schema is newer than the model.
constexpr int kNewerSchemaCode = -1;

std::unique_ptr<sql::Database> openDatabase(const std::filesystem::path& file, const Model& model) {
  createPrivately(file);
  auto db = std::make_unique<sql::Database>(file);
  int64_t version = 0;
  try {
    db->exec("PRAGMA busy_timeout = 5000");
    // Read before anything is written: a file that is not a database, is damaged or is newer fails
    // here, untouched.
    version = db->queryInteger("PRAGMA user_version");
    if (version > model.version) {
      throw sql::Error("schema version " + std::to_string(version) + " is newer than " + std::to_string(model.version),
                       kNewerSchemaCode);
    }
    if (auto problems = db->quickCheck(); !problems.empty()) {
      throw sql::Error("quick_check: " + problems.front(), SQLITE_CORRUPT);
    }
    {
      sql::Statement journal(db->handle(), "PRAGMA journal_mode = WAL");
      if (!journal.step() || std::get<std::string>(journal.value(0, AttributeType::Text)) != "wal") {
        throw sql::Error("WAL journal unavailable", SQLITE_CANTOPEN);
      }
    }
  } catch (const sql::Error&) {
    db->abandon();
    throw;
  }
  db->exec("PRAGMA synchronous = NORMAL");
  // Reads go through a memory map of the file rather than one read call per page: a query that
  // visits rows scattered over the file (a subject's notes among all the user's) costs no system calls.
  db->exec("PRAGMA mmap_size = 1073741824");
  if (version < model.version) {
    sql::Transaction transaction(*db);
    for (const auto* entity : model.entities) migrate(*db, *entity);
    db->exec("PRAGMA user_version = " + std::to_string(model.version));
    transaction.commit();
  }
  return db;
}

Trouble troubleOf(const sql::Error& error) {
  if (error.code() == kNewerSchemaCode) return Trouble::NewerSchema;
  if (error.isDamage()) return Trouble::Damaged;
  switch (error.code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
      return Trouble::None;  // not the file's fault: it stays where it is, the store closed
    default:
      return Trouble::Unreadable;
  }
}

SaveFailure saveFailureOf(const sql::Error& error) {
  switch (error.code() & 0xff) {
    case SQLITE_FULL:
      return SaveFailure::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      return SaveFailure::ReadOnly;
    default:
      return SaveFailure::Other;
  }
}

// Renames `file` and the files SQLite keeps beside it to "<file>.damaged-<time>" (with "-wal" and "-shm"
// after it); the kept name, or empty when the file could not be moved (it is left where it was then).
std::filesystem::path setAside(const std::filesystem::path& file) {
  const std::string stamp = foundation::formatLocal(foundation::Clock::current().now(), "%Y%m%d-%H%M%S");
  std::filesystem::path kept = file.string() + ".damaged-" + stamp;
  for (int n = 2; std::filesystem::exists(kept) || std::filesystem::exists(kept.string() + "-wal"); ++n) {
    kept = file.string() + ".damaged-" + stamp + "-" + std::to_string(n);
  }
  std::error_code error;
  std::filesystem::rename(file, kept, error);
  if (error) {
    foundation::debugLogf("store %s cannot be moved aside: %s", file.filename().c_str(), error.message().c_str());
    return {};
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::filesystem::path beside = file.string() + suffix;
    if (!std::filesystem::exists(beside, error)) continue;
    std::filesystem::rename(beside, kept.string() + suffix, error);
    if (error && std::string_view(suffix) == "-wal") {
      // Left here, the log would be replayed into the new file: put the file back, closed.
      foundation::debugLogf("store %s: its log cannot be moved aside: %s", file.filename().c_str(),
                            error.message().c_str());
      std::filesystem::rename(kept, file, error);
      return {};
    }
  }
  foundation::debugLogf("store %s moved aside as %s", file.filename().c_str(), kept.filename().c_str());
  return kept;
}

// The WAL's checkpoints, off the thread that saves. SQLite's automatic checkpoint would run inside the
// commit that passes its threshold, on whichever thread saved (a main-thread save then stalls the screen
// for as long as copying the WAL into the file takes). Instead, a commit that leaves kCheckpointPages
// frames or more in the WAL asks for a PASSIVE checkpoint on a worker thread, through a connection of its
// own: it copies what no reader still needs, never waits for a lock, and holds up no save or read of the
// store's connection. The WAL is rewound by the first commit after a checkpoint that copied it whole.
// Durability is unchanged: a commit is durable in the WAL (synchronous=NORMAL) before any checkpoint.
class Checkpoints : public std::enable_shared_from_this<Checkpoints> {
 public:
  static constexpr int kCheckpointPages = 1000;  // SQLite's own default threshold

  explicit Checkpoints(std::filesystem::path file) : file_(std::move(file)) {}

  // Turns the connection's automatic checkpoint off and reports its commits here. REQUIRES: *this
  // outlives the connection.
  void attach(sqlite3* connection) { sqlite3_wal_hook(connection, &Checkpoints::committed, this); }

 private:
  // After every commit of the store's connection, on the committing thread, with the store's lock held.
  static int committed(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) static_cast<Checkpoints*>(self)->request();
    return SQLITE_OK;
  }

  void request() {
    if (requested_.exchange(true)) return;  // one checkpoint asked for covers every commit before it
    foundation::dispatch::async(foundation::dispatch::Priority::Background,
                                [self = shared_from_this(), pending = std::make_shared<foundation::PendingWork>(
                                                                &foundation::RunLoop::main())] { self->run(); });
  }

  void run() {
    requested_ = false;  // commits from now on may ask for the next one
    sqlite3* connection = nullptr;
    // An existing file only: a store closed and removed meanwhile is not brought back.
    if (sqlite3_open_v2(file_.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
      // A read first: a connection finds the file in WAL mode (and opens the WAL) only when it reads it.
      sqlite3_exec(connection, "PRAGMA schema_version", nullptr, nullptr, nullptr);
      sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close(connection);
  }

  const std::filesystem::path file_;
  std::atomic<bool> requested_{false};
};

// The convenience layer's default store. The pointers are read from any thread; set on the main thread.
struct Defaults {
  std::mutex mutex;
  std::shared_ptr<Store> store;
  std::unique_ptr<Context> main;
  // Raised with every change of `store` (under `mutex`); read from any thread.
  std::atomic<uint64_t> generation{0};
  foundation::dispatch::Group backgroundSaves;
  // Copied into each store set up; run on the main run loop.
  std::shared_ptr<std::function<void(const DamageReport&)>> damageHandler;
  std::shared_ptr<std::function<void(SaveFailure, const std::string&)>> saveFailureHandler;
};

Defaults& defaults() {
  static auto* d = new Defaults();  // outlives every static that might still post a save
  return *d;
}

std::shared_ptr<Store> defaultStore() {
  std::lock_guard lock(defaults().mutex);
  if (!defaults().store) throw std::logic_error("store: used before setUp");
  return defaults().store;
}

void requireMainThread(const char* what) {
  if (!foundation::RunLoop::isMainThread()) throw std::logic_error(std::string("store: ") + what + " off the main thread");
}

}  // namespace

Store::Store() : d_(std::make_unique<Private>()) {}
Store::~Store() = default;

std::shared_ptr<Store> Store::open(const std::filesystem::path& file, const Model& model) {
  auto store = std::shared_ptr<Store>(new Store());
  store->d_->file = file;
  store->d_->model = model;
  try {
    store->d_->database = openDatabase(file, model);
    auto checkpoints = std::make_shared<Checkpoints>(file);
    checkpoints->attach(store->d_->database->handle());
    store->d_->checkpoints = std::move(checkpoints);
  } catch (const sql::Error& error) {
    store->d_->trouble = troubleOf(error);
    foundation::debugLogf("store %s left untouched, cannot be opened: %s", file.filename().c_str(), error.what());
  }
  return store;
}

bool Store::isOpen() const { return d_->database != nullptr; }
Trouble Store::trouble() const {
  std::lock_guard lock(d_->mutex);
  return d_->trouble;
}
const std::filesystem::path& Store::file() const { return d_->file; }
const Model& Store::model() const { return d_->model; }

void Store::Private::failed(const sql::Error& error, bool saving) {
  if (error.isDamage()) {
    if (!database) return;
    foundation::debugLogf("store %s is damaged, closed: %s", file.filename().c_str(), error.what());
    database->abandon();
    database.reset();
    trouble = Trouble::Damaged;
    if (damaged) damaged(error.what());
    return;
  }
  if (saving && saveFailed) saveFailed(saveFailureOf(error), error.what());
}

namespace {

// Posts `report` to the default store's damage handler, or logs it.
void reportDamage(const std::shared_ptr<std::function<void(const DamageReport&)>>& handler, DamageReport report) {
  foundation::RunLoop::main().post([handler, report = std::move(report)] {
    if (handler && *handler) (*handler)(report);
  });
}

// Hooks the default store's failures to the handlers as they are now.
void connectHandlers(Store& store) {
  auto damageHandler = defaults().damageHandler;
  auto saveFailureHandler = defaults().saveFailureHandler;
  auto& d = store.internals();
  d.damaged = [file = store.file(), damageHandler](const std::string& detail) {
    reportDamage(damageHandler, DamageReport{Trouble::Damaged, setAside(file), detail});
  };
  d.saveFailed = [saveFailureHandler](SaveFailure failure, const std::string& detail) {
    foundation::RunLoop::main().post([saveFailureHandler, failure, detail] {
      if (saveFailureHandler && *saveFailureHandler) (*saveFailureHandler)(failure, detail);
    });
  };
}

}  // namespace

bool setUp(std::string_view name, const Model& model) {
  requireMainThread("setUp");
  cleanUp();
  auto folder = foundation::dataFolder();
  const auto file = folder / (std::string(name) + ".sqlite");
  auto store = Store::open(file, model);
  if (!store->isOpen() && store->trouble() != Trouble::None) {
    DamageReport report{store->trouble(), setAside(file), "cannot be opened"};
    if (!report.keptAs.empty()) store = Store::open(file, model);
    reportDamage(defaults().damageHandler, std::move(report));
  }
  connectHandlers(*store);
  auto main = std::make_unique<Context>(store, true);
  std::lock_guard lock(defaults().mutex);
  defaults().store = store;
  defaults().main = std::move(main);
  ++defaults().generation;
  return store->isOpen();
}

void setDamageHandler(std::function<void(const DamageReport&)> handler) {
  requireMainThread("setDamageHandler");
  defaults().damageHandler = std::make_shared<std::function<void(const DamageReport&)>>(std::move(handler));
}

void setSaveFailureHandler(std::function<void(SaveFailure, const std::string& detail)> handler) {
  requireMainThread("setSaveFailureHandler");
  defaults().saveFailureHandler =
      std::make_shared<std::function<void(SaveFailure, const std::string&)>>(std::move(handler));
}

void cleanUp() {
  requireMainThread("cleanUp");
  defaults().backgroundSaves.wait();
  std::unique_ptr<Context> main;
  std::shared_ptr<Store> store;
  {
    std::lock_guard lock(defaults().mutex);
    main = std::move(defaults().main);
    store = std::move(defaults().store);
    ++defaults().generation;
  }
}

uint64_t generation() { return defaults().generation.load(); }

bool isSetUp() {
  std::lock_guard lock(defaults().mutex);
  return defaults().store != nullptr;
}

bool isOpen() {
  std::lock_guard lock(defaults().mutex);
  return defaults().store && defaults().store->isOpen();
}

Context& mainContext() {
  requireMainThread("mainContext");
  std::lock_guard lock(defaults().mutex);
  if (!defaults().main) throw std::logic_error("store: used before setUp");
  return *defaults().main;
}

std::unique_ptr<Context> newContext() { return std::make_unique<Context>(defaultStore(), false); }

void saveInBackground(std::function<void(Context&)> block, std::function<void(bool)> completion) {
  auto store = defaultStore();
  defaults().backgroundSaves.async(
      foundation::dispatch::Priority::Default,
      [store, block = std::move(block), completion = std::move(completion)]() mutable {
        bool saved = false;
        {
          Context context(store, false);
          block(context);
          saved = context.saveThrough();  // posts its merge into the main context first
        }
        if (completion) {
          foundation::RunLoop::main().post([completion = std::move(completion), saved] { completion(saved); });
        }
      });
}

}  // namespace store
