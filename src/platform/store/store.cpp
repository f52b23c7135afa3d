#include "platform/store/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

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

std::unique_ptr<sql::Database> openDatabase(const std::filesystem::path& file, const Model& model) {
  createPrivately(file);
  auto db = std::make_unique<sql::Database>(file);
  db->exec("PRAGMA busy_timeout = 5000");
  // Read before anything is written: a file that is not a database fails here, untouched.
  int64_t version = db->queryInteger("PRAGMA user_version");
  if (version > model.version) {
    throw sql::Error("schema version " + std::to_string(version) + " is newer than " +
                     std::to_string(model.version));
  }
  {
    sql::Statement journal(db->handle(), "PRAGMA journal_mode = WAL");
    if (!journal.step() || std::get<std::string>(journal.value(0, AttributeType::Text)) != "wal") {
      throw sql::Error("WAL journal unavailable");
    }
  }
  db->exec("PRAGMA synchronous = NORMAL");
  if (version < model.version) {
    sql::Transaction transaction(*db);
    for (const auto* entity : model.entities) migrate(*db, *entity);
    db->exec("PRAGMA user_version = " + std::to_string(model.version));
    transaction.commit();
  }
  return db;
}

// The convenience layer's default store. The pointers are read from any thread; set on the main thread.
struct Defaults {
  std::mutex mutex;
  std::shared_ptr<Store> store;
  std::unique_ptr<Context> main;
  foundation::dispatch::Group backgroundSaves;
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
  } catch (const sql::Error& error) {
    foundation::debugLogf("store %s left untouched, cannot be opened: %s", file.filename().c_str(), error.what());
  }
  return store;
}

bool Store::isOpen() const { return d_->database != nullptr; }
const std::filesystem::path& Store::file() const { return d_->file; }
const Model& Store::model() const { return d_->model; }

bool setUp(std::string_view name, const Model& model) {
  requireMainThread("setUp");
  cleanUp();
  auto folder = foundation::dataFolder();
  auto store = Store::open(folder / (std::string(name) + ".sqlite"), model);
  auto main = std::make_unique<Context>(store, true);
  std::lock_guard lock(defaults().mutex);
  defaults().store = store;
  defaults().main = std::move(main);
  return store->isOpen();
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
  }
}

bool isSetUp() {
  std::lock_guard lock(defaults().mutex);
  return defaults().store != nullptr;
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
