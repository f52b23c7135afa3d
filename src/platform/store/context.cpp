#include "platform/store/context.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/store/predicate.h"
#include "platform/store/store_private.h"

namespace store {
namespace detail {

// A row of the file that the context knows.
struct Live {
  std::weak_ptr<void> object;
  // The row as last read from or written to the file, taken when the record is first changed and
  // kept while it differs (or while a dropped record's change is pending). A record that is not
  // marked changed holds that row itself, so no copy of it is kept.
  std::optional<Row> snapshot;
  std::optional<Row> pending;  // the changed row of a record dropped before it was saved
};

struct Table {
  std::unordered_map<int64_t, Live> rows;
  // The rows with a snapshot: those whose live record is marked changed, and those holding a dropped
  // record's pending row. Every other live record equals its row in the file as last seen, so saves
  // and queries visit only these.
  std::set<int64_t> changed;
  std::vector<std::shared_ptr<void>> inserted;  // created and not saved yet, in creation order
  std::map<int64_t, Row> deleted;               // rowid -> the row as last seen, deleted and not saved yet
};

struct ContextState {
  ContextState(std::shared_ptr<Store> s, bool main) : store(std::move(s)), isMain(main) {}
  std::shared_ptr<Store> store;
  bool isMain;
  // Recursive: a record released or written during the context's own work re-enters.
  std::recursive_mutex mutex;
  std::unordered_map<const EntityDescription*, Table> tables;
};

namespace {

Reaper* reaperOf(const std::shared_ptr<void>& record) { return std::get_deleter<Reaper>(record); }

// A record changed in memory and not saved: a live record that differs from its snapshot, or the
// pending row of one that was dropped.
struct Dirty {
  int64_t rowid;
  std::shared_ptr<void> object;  // null for a dropped record
  Row current;
  const Row* snapshot;
};

struct Pending {
  std::vector<Dirty> dirty;
  // The records created and not saved yet, in creation order, each with its row when the rows were
  // asked for (a query matches them in memory; a save binds their cells in place).
  std::vector<std::pair<std::shared_ptr<void>, Row>> inserted;
  bool empty(const Table& table) const { return dirty.empty() && inserted.empty() && table.deleted.empty(); }
};

// The unsaved changes of `table`, changed rows in rowid order, with the new records' rows when
// `insertedRows`. Costs what changed, not what is held. Rows that turn out equal to their snapshot
// (changed back, or made equal by a merge) are settled here.
Pending pendingOf(const EntityDescription& entity, Table& table, bool insertedRows = true) {
  Pending pending;
  for (auto it = table.changed.begin(); it != table.changed.end();) {
    const int64_t rowid = *it;
    auto found = table.rows.find(rowid);
    Live* live = found == table.rows.end() ? nullptr : &found->second;
    if (live != nullptr && live->snapshot) {
      if (auto object = live->object.lock()) {
        if (!entity.equals(object.get(), *live->snapshot)) {
          pending.dirty.push_back({rowid, object, entity.read(object.get()), &*live->snapshot});
          ++it;
          continue;
        }
        reaperOf(object)->changed = false;
        live->snapshot.reset();
      } else if (live->pending && *live->pending != *live->snapshot) {
        pending.dirty.push_back({rowid, nullptr, *live->pending, &*live->snapshot});
        ++it;
        continue;
      } else {
        table.rows.erase(found);  // a dropped record whose row the file already holds
      }
    }
    it = table.changed.erase(it);
  }
  pending.inserted.reserve(table.inserted.size());
  for (const auto& object : table.inserted) {
    pending.inserted.emplace_back(object, insertedRows ? entity.read(object.get()) : Row());
  }
  return pending;
}

// Takes `fresh` (the file's row) into `current` where the context has not changed the attribute.
void refresh(Row& current, Row& snapshot, Row&& fresh) {
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i] != snapshot[i] && current[i] == snapshot[i]) current[i] = fresh[i];
  }
  snapshot = std::move(fresh);
}

Row readRow(const sql::Statement& statement, const EntityDescription& entity) {
  const auto& attributes = entity.attributes();
  Row row;
  row.reserve(attributes.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    row.push_back(statement.value(static_cast<int>(i) + 1, attributes[i].type));
  }
  return row;
}

}  // namespace

void recordWritten(Tracker& tracker) noexcept {
  auto& reaper = static_cast<Reaper&>(tracker);
  if (reaper.rowid <= 0) return;  // not saved yet (written whole by the next save), or detached
  auto state = reaper.context.lock();
  if (!state) return;
  std::lock_guard lock(state->mutex);
  auto& table = state->tables[reaper.entity];
  auto found = table.rows.find(reaper.rowid);
  if (found == table.rows.end()) return;
  Live& live = found->second;
  auto object = live.object.lock();
  if (!object) return;
  // Called before the first change is made: the record still holds the row as last seen.
  live.snapshot = reaper.entity->read(object.get());
  reaper.changed = true;
  table.changed.insert(reaper.rowid);
}

void recordReleased(const std::weak_ptr<ContextState>& context, const EntityDescription* entity, int64_t rowid,
                    bool changed, const void* record) noexcept {
  if (rowid <= 0) return;
  auto state = context.lock();
  if (!state) return;
  std::lock_guard lock(state->mutex);
  auto& table = state->tables[entity];
  auto found = table.rows.find(rowid);
  if (found == table.rows.end() || !found->second.object.expired()) return;
  Live& live = found->second;
  if (!changed || !live.snapshot || entity->equals(record, *live.snapshot)) {
    table.rows.erase(found);
    table.changed.erase(rowid);
  } else {
    live.pending = entity->read(record);
  }
}

void merge(ContextState& main, const ChangeSet& changes) {
  std::lock_guard lock(main.mutex);
  for (const auto& update : changes.updates) {
    auto& rows = main.tables[update.entity].rows;
    auto found = rows.find(update.rowid);
    if (found == rows.end()) continue;
    Live& live = found->second;
    auto object = live.object.lock();
    for (const auto& [i, value] : update.cells) {
      if (!live.snapshot) {
        // Unchanged: the record holds the file's row, so it takes every saved column.
        if (object) update.entity->set(object.get(), i, value);
        continue;
      }
      Row& snapshot = *live.snapshot;
      if (object) {
        if (update.entity->get(object.get(), i) == snapshot[i]) update.entity->set(object.get(), i, value);
      } else if (live.pending && (*live.pending)[i] == snapshot[i]) {
        (*live.pending)[i] = value;
      }
      snapshot[i] = value;
    }
  }
  for (const auto& id : changes.deletions) {
    auto& table = main.tables[id.entity];
    table.deleted.erase(id.rowid);
    table.changed.erase(id.rowid);
    auto found = table.rows.find(id.rowid);
    if (found == table.rows.end()) continue;
    if (auto object = found->second.object.lock()) {
      if (auto* reaper = reaperOf(object)) reaper->rowid = -1;  // detached: its row is gone
    }
    table.rows.erase(found);
  }
}

}  // namespace detail

using detail::ContextState;
using detail::Live;
using detail::Predicate;
using detail::Table;

ObjectID objectID(const std::shared_ptr<const void>& record) {
  const auto* reaper = record ? std::get_deleter<detail::Reaper>(record) : nullptr;
  if (reaper == nullptr || reaper->rowid <= 0) return {};
  return {reaper->entity, reaper->rowid};
}

Context::Context(std::shared_ptr<Store> store, bool isMain)
    : state_(std::make_shared<ContextState>(std::move(store), isMain)) {
  if (isMain) {
    auto& d = state_->store->internals();
    std::lock_guard lock(d.mainMutex);
    d.main = state_;
  }
}

Context::~Context() = default;

bool Context::isMain() const { return state_->isMain; }

namespace {

// The record of `rowid` with the file's row `fresh`: the live one (refreshed), or a new one.
std::shared_ptr<void> materialize(const std::shared_ptr<ContextState>& state, const EntityDescription& entity,
                                  Table& table, int64_t rowid, Row&& fresh) {
  auto [found, added] = table.rows.try_emplace(rowid);
  Live& live = found->second;
  if (!added) {
    if (auto object = live.object.lock()) {
      if (!live.snapshot) {
        if (!entity.equals(object.get(), fresh)) entity.write(object.get(), std::move(fresh));
      } else if (fresh != *live.snapshot) {
        Row current = entity.read(object.get());
        detail::refresh(current, *live.snapshot, std::move(fresh));
        entity.write(object.get(), std::move(current));
      }
      return object;
    }
  }
  auto object = entity.make(detail::Reaper{state, &entity, rowid});
  if (live.pending) {
    // The dropped record's changes come back with it, still marked (its row stays in `changed`).
    detail::refresh(*live.pending, *live.snapshot, std::move(fresh));
    entity.write(object.get(), std::move(*live.pending));
    live.pending.reset();
    detail::reaperOf(object)->changed = true;
  } else {
    entity.write(object.get(), std::move(fresh));
  }
  live.object = object;
  return object;
}

// The same as materialize with the file's row under `statement` (its columns the entity's attributes,
// from column 1). A row the context holds no record of becomes a record straight from the statement's
// cells, without a row in between: a large fetch makes one allocation fewer per record.
std::shared_ptr<void> materialize(const std::shared_ptr<ContextState>& state, const EntityDescription& entity,
                                  Table& table, int64_t rowid, const sql::Statement& statement) {
  auto [found, added] = table.rows.try_emplace(rowid);
  Live& live = found->second;
  if (!added && (live.pending || !live.object.expired())) {
    return materialize(state, entity, table, rowid, detail::readRow(statement, entity));
  }
  auto object = entity.make(detail::Reaper{state, &entity, rowid});
  const auto& attributes = entity.attributes();
  Value cell;
  for (size_t i = 0; i < attributes.size(); ++i) {
    statement.read(static_cast<int>(i) + 1, attributes[i].type, cell);
    entity.set(object.get(), i, std::move(cell));
  }
  live.object = object;
  return object;
}

// The live record of a changed row (recreated from its pending row when it was dropped).
std::shared_ptr<void> dirtyObject(const std::shared_ptr<ContextState>& state, const EntityDescription& entity,
                                  Table& table, detail::Dirty& dirty) {
  if (!dirty.object) {
    Row snapshot = *dirty.snapshot;
    dirty.object = materialize(state, entity, table, dirty.rowid, std::move(snapshot));
  }
  return dirty.object;
}

struct Item {
  int64_t order;  // rowid; after every saved row for records not saved yet
  Value sortValue;
  std::shared_ptr<void> object;
};

std::optional<size_t> sortIndexOf(const EntityDescription& entity, std::string_view sortAttribute) {
  if (sortAttribute.empty()) return std::nullopt;
  auto index = entity.indexOf(sortAttribute);
  if (!index) throw std::logic_error("store: unknown sort attribute " + std::string(sortAttribute));
  return index;
}

std::vector<size_t> columnsOf(const EntityDescription& entity, const std::vector<std::string_view>& attributes) {
  std::vector<size_t> columns;
  columns.reserve(attributes.size() + 1);
  for (auto attribute : attributes) {
    auto index = entity.indexOf(attribute);
    if (!index) throw std::logic_error("store: unknown attribute " + std::string(attribute));
    columns.push_back(*index);
  }
  return columns;
}

// ---- Statement texts, built once per entity and shape ----

enum class Kind { Records, Values, ValuesInAnyOrder, Count, ById, Insert, Update, Delete };

struct Shape {
  std::uintptr_t source;        // the compiled predicate, or the entity for statements without one
  Kind kind;
  std::vector<size_t> columns;  // Values: the selected attributes; Update: the written ones
  std::optional<size_t> sort;
  Order order = Order::Ascending;
  auto operator<=>(const Shape&) const = default;
};

std::string listOf(const EntityDescription& entity, const std::vector<size_t>& columns, const char* suffix = "") {
  std::string list;
  for (size_t column : columns) {
    list += (list.empty() ? "" : ", ") + sql::quoted(entity.attributes()[column].name) + suffix;
  }
  return list;
}

std::vector<size_t> everyColumn(const EntityDescription& entity) {
  std::vector<size_t> columns(entity.attributes().size());
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = i;
  return columns;
}

std::string buildText(const EntityDescription& entity, const Predicate* predicate, const Shape& shape) {
  const std::string table = sql::quoted(entity.name());
  switch (shape.kind) {
    case Kind::Records:
    case Kind::Values: {
      const auto columns = shape.kind == Kind::Records ? everyColumn(entity) : shape.columns;
      const std::string select = "SELECT \"_id\", " + listOf(entity, columns) + " FROM " + table + " WHERE ";
      if (shape.kind == Kind::Records) {
        // Whole rows come in the order the file finds them and are put in order in memory, sorted
        // or by rowid (Context::all): SQLite would sort the whole rows, which outgrows its cache past
        // some ten thousand matches, or one record of megabytes (a long note), and spills to temporary
        // files, so a fetch would grow faster than the rows it returns.
        return select + predicate->where();
      }
      if (shape.sort) {
        return select + predicate->where() + " ORDER BY " + sql::quoted(entity.attributes()[*shape.sort].name) +
               (shape.order == Order::Ascending ? " ASC" : " DESC") + ", \"_id\"";
      }
      return select + predicate->where() + " ORDER BY \"_id\"";
    }
    case Kind::ValuesInAnyOrder:
      return "SELECT \"_id\", " + listOf(entity, shape.columns) + " FROM " + table + " WHERE " + predicate->where();
    case Kind::Count:
      return "SELECT COUNT(*) FROM " + table + " WHERE " + predicate->where();
    case Kind::ById:
      return "SELECT \"_id\", " + listOf(entity, everyColumn(entity)) + " FROM " + table + " WHERE \"_id\" = ?";
    case Kind::Insert: {
      std::string places;
      for (size_t i = 0; i < entity.attributes().size(); ++i) places += i == 0 ? "?" : ", ?";
      return "INSERT INTO " + table + " (" + listOf(entity, everyColumn(entity)) + ") VALUES (" + places + ")";
    }
    case Kind::Update:
      return "UPDATE " + table + " SET " + listOf(entity, shape.columns, " = ?") + " WHERE \"_id\" = ?";
    case Kind::Delete:
      return "DELETE FROM " + table + " WHERE \"_id\" = ?";
  }
  return {};
}

// The SQL text of `shape` over `entity` (and `predicate`, for the queries). Texts live as long as the
// process, like compiled predicates, so the reference stays valid.
const std::string& statementText(const EntityDescription& entity, const Predicate* predicate, Shape shape) {
  static std::mutex mutex;
  static std::map<Shape, std::string> texts;
  shape.source = predicate ? reinterpret_cast<std::uintptr_t>(predicate) : reinterpret_cast<std::uintptr_t>(&entity);
  std::lock_guard lock(mutex);
  auto found = texts.find(shape);
  if (found == texts.end()) {
    std::string text = buildText(entity, predicate, shape);
    found = texts.emplace(std::move(shape), std::move(text)).first;
  }
  return found->second;
}

// Whether `a` comes before `b`: by the sort value if any (in SQLite's order: null, integers, texts by
// their bytes), then by rowid, as the SQL "ORDER BY <attribute>, _id" orders them.
template <class T>
bool itemBefore(const T& a, const T& b, std::optional<size_t> sortIndex, Order order) {
  if (sortIndex && a.sortValue != b.sortValue) {
    return order == Order::Ascending ? a.sortValue < b.sortValue : b.sortValue < a.sortValue;
  }
  return a.order < b.order;
}

// Puts the rows of the file and the context's unsaved ones merged after them into one order: by the
// sort value when there is one, then by rowid (unsaved records last, in creation order).
template <class T>
void sortMerged(std::vector<T>& items, std::optional<size_t> sortIndex, Order order) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return itemBefore(a, b, sortIndex, order); });
}

struct ProjectedItem {
  int64_t order;
  Value sortValue;
  Projection projection;
};

// The cells `columns` of `row`, the first `kept` of them.
Row cellsOf(const Row& row, const std::vector<size_t>& columns, size_t kept) {
  Row cells;
  cells.reserve(kept);
  for (size_t i = 0; i < kept; ++i) cells.push_back(row[columns[i]]);
  return cells;
}

// Runs `sql` on the file with `values` bound, under the store's lock, and calls `visit(statement, dirty)`
// for each row the context has not deleted, `dirty` being the context's unsaved change of that row
// (nullptr when it has none), until `visit` returns false; the row's id is column 0. A row's id is read
// here only when the context has deleted or changed rows of the table to screen out. A failure of the
// file is logged and ends the rows. The statement is one query: one read transaction.
template <class Visit>
void forEachFileRow(ContextState& state, const EntityDescription& entity, const Table& table,
                    std::vector<detail::Dirty>& dirty, const std::string& sql, const std::vector<Value>& values,
                    Visit&& visit) {
  auto& d = state.store->internals();
  std::lock_guard storeLock(d.mutex);
  if (!d.database) return;
  const bool screened = !table.deleted.empty() || !dirty.empty();
  try {
    auto statement = d.database->cached(sql);
    for (size_t i = 0; i < values.size(); ++i) statement->bind(static_cast<int>(i) + 1, values[i]);
    while (statement->step()) {
      detail::Dirty* changed = nullptr;
      if (screened) {
        const int64_t rowid = statement->integer(0);
        if (table.deleted.contains(rowid)) continue;
        auto found = std::lower_bound(dirty.begin(), dirty.end(), rowid,
                                      [](const detail::Dirty& entry, int64_t id) { return entry.rowid < id; });
        if (found != dirty.end() && found->rowid == rowid) changed = &*found;
      }
      if (!visit(*statement, changed)) break;
    }
  } catch (const sql::Error& error) {
    foundation::debugLogf("store fetch of %s failed: %s", entity.name().c_str(), error.what());
    d.failed(error, false);
  }
}

}  // namespace

ObjectID RowView::id() const {
  if (statement_) return {entity_, statement_->integer(0)};
  return {id_ ? entity_ : nullptr, id_};
}

CellView RowView::view(size_t i) const {
  const size_t attribute = (*columns_)[i];
  if (statement_) return statement_->view(static_cast<int>(i) + 1, entity_->attributes()[attribute].type);
  return std::visit([](const auto& cell) -> CellView { return cell; }, (*cells_)[attribute]);
}

std::optional<std::string_view> RowView::text(size_t i) const {
  const CellView cell = view(i);
  const auto* text = std::get_if<std::string_view>(&cell);
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

Value RowView::value(size_t i) const {
  return std::visit(
      [](const auto& cell) -> Value {
        using T = std::decay_t<decltype(cell)>;
        if constexpr (std::is_same_v<T, std::string_view>) {
          return std::string(cell);
        } else {
          return cell;
        }
      },
      view(i));
}

Row RowView::values() const {
  Row cells;
  cells.reserve(columns_->size());
  for (size_t i = 0; i < columns_->size(); ++i) cells.push_back(value(i));
  return cells;
}

std::shared_ptr<void> Context::createRecord(const EntityDescription& entity) {
  std::lock_guard lock(state_->mutex);
  auto object = entity.make(detail::Reaper{state_, &entity, 0});
  state_->tables[&entity].inserted.push_back(object);
  return object;
}

std::shared_ptr<void> Context::first(const EntityDescription& entity, std::string_view predicate,
                                     const Arguments& arguments) {
  auto found = all(entity, predicate, arguments, {}, Order::Ascending);
  return found.empty() ? nullptr : found.front();
}

std::shared_ptr<void> Context::firstByAttribute(const EntityDescription& entity, std::string_view attribute,
                                                const Argument& value) {
  return first(entity, std::string(attribute) + " == %@", {value});
}

std::vector<std::shared_ptr<void>> Context::allByAttribute(const EntityDescription& entity, std::string_view attribute,
                                                           const Argument& value) {
  return all(entity, std::string(attribute) + " == %@", {value}, {}, Order::Ascending);
}

std::vector<std::shared_ptr<void>> Context::all(const EntityDescription& entity, std::string_view predicate,
                                                const Arguments& arguments, std::string_view sortAttribute,
                                                Order order) {
  auto compiled = Predicate::compile(entity, predicate);
  auto values = compiled->values(arguments);
  const auto sortIndex = sortIndexOf(entity, sortAttribute);
  const std::string& sql = statementText(entity, compiled.get(), {0, Kind::Records, {}, sortIndex, order});

  std::lock_guard lock(state_->mutex);
  Table& table = state_->tables[&entity];
  auto pending = detail::pendingOf(entity, table);
  std::vector<Item> items;
  forEachFileRow(*state_, entity, table, pending.dirty, sql, values.bound,
                 [&](const sql::Statement& statement, detail::Dirty* dirty) {
                   const int64_t rowid = statement.integer(0);
                   if (dirty) {
                     // Changed in memory: take others' writes to the other attributes, then decide in memory.
                     dirty->object = materialize(state_, entity, table, rowid, detail::readRow(statement, entity));
                     dirty->current = entity.read(dirty->object.get());
                     return true;
                   }
                   Value sortValue =
                       sortIndex ? statement.value(static_cast<int>(*sortIndex) + 1, entity.attributes()[*sortIndex].type)
                                 : Value();
                   auto object = materialize(state_, entity, table, rowid, statement);
                   items.push_back({rowid, std::move(sortValue), std::move(object)});
                   return true;
                 });

  bool merged = false;
  for (auto& dirty : pending.dirty) {
    if (!compiled->matches(dirty.current, values)) continue;
    Value sortValue = sortIndex ? dirty.current[*sortIndex] : Value();
    items.push_back({dirty.rowid, std::move(sortValue), dirtyObject(state_, entity, table, dirty)});
    merged = true;
  }
  int64_t next = std::numeric_limits<int64_t>::max() - static_cast<int64_t>(pending.inserted.size());
  for (auto& [object, row] : pending.inserted) {
    ++next;
    if (!compiled->matches(row, values)) continue;
    items.push_back({next, sortIndex ? row[*sortIndex] : Value(), object});
    merged = true;
  }
  // The file's rows come in the order it found them (see buildText).
  const bool inOrder = !merged && std::is_sorted(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    return itemBefore(a, b, sortIndex, order);
  });
  if (!inOrder) sortMerged(items, sortIndex, order);
  std::vector<std::shared_ptr<void>> out;
  out.reserve(items.size());
  for (auto& item : items) out.push_back(std::move(item.object));
  return out;
}

std::vector<Projection> Context::project(const EntityDescription& entity, std::string_view predicate,
                                         const Arguments& arguments, const std::vector<std::string_view>& attributes,
                                         std::string_view sortAttribute, Order order) {
  const auto sortIndex = sortIndexOf(entity, sortAttribute);
  std::vector<Projection> out;
  if (!sortIndex) {
    visitProjections(entity, predicate, arguments, attributes, [&](const RowView& match) {
      out.push_back(match.projection());
      return true;
    });
    return out;
  }
  auto compiled = Predicate::compile(entity, predicate);
  auto values = compiled->values(arguments);
  // The asked attributes, then the sort attribute when it was not asked.
  std::vector<size_t> columns = columnsOf(entity, attributes);
  const size_t asked = columns.size();
  auto found = std::find(columns.begin(), columns.end(), *sortIndex);
  const auto sortColumn = static_cast<size_t>(found - columns.begin());
  if (found == columns.end()) columns.push_back(*sortIndex);
  const std::string& sql = statementText(entity, compiled.get(), {0, Kind::Values, columns, sortIndex, order});

  std::lock_guard lock(state_->mutex);
  Table& table = state_->tables[&entity];
  auto pending = detail::pendingOf(entity, table);
  // The file's matches, already in order; the context's unsaved matches are merged in below.
  std::vector<Value> sortValues;  // beside `out`
  forEachFileRow(*state_, entity, table, pending.dirty, sql, values.bound,
                 [&](const sql::Statement& statement, const detail::Dirty* dirty) {
                   // Rows changed in memory are judged below, on the context's own view of them.
                   if (dirty) return true;
                   const int64_t rowid = statement.integer(0);
                   Row cells;
                   cells.reserve(columns.size());
                   for (size_t i = 0; i < columns.size(); ++i) {
                     const auto type = entity.attributes()[columns[i]].type;
                     cells.push_back(statement.value(static_cast<int>(i) + 1, type));
                   }
                   sortValues.push_back(cells[sortColumn]);
                   cells.resize(asked);
                   out.push_back(Projection{{&entity, rowid}, nullptr, std::move(cells)});
                   return true;
                 });

  std::vector<ProjectedItem> items;
  for (auto& dirty : pending.dirty) {
    if (!compiled->matches(dirty.current, values)) continue;
    items.push_back({dirty.rowid, dirty.current[*sortIndex],
                     Projection{{&entity, dirty.rowid}, dirtyObject(state_, entity, table, dirty),
                                cellsOf(dirty.current, columns, asked)}});
  }
  int64_t next = std::numeric_limits<int64_t>::max() - static_cast<int64_t>(pending.inserted.size());
  for (auto& [object, row] : pending.inserted) {
    ++next;
    if (!compiled->matches(row, values)) continue;
    items.push_back({next, row[*sortIndex], Projection{{}, object, cellsOf(row, columns, asked)}});
  }
  if (items.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i) {
    items.push_back({out[i].id.rowid, std::move(sortValues[i]), std::move(out[i])});
  }
  sortMerged(items, sortIndex, order);
  out.clear();
  for (auto& item : items) out.push_back(std::move(item.projection));
  return out;
}

void Context::visitProjections(const EntityDescription& entity, std::string_view predicate,
                               const Arguments& arguments, const std::vector<std::string_view>& attributes,
                               const std::function<bool(const RowView&)>& visit, bool inStoreOrder) {
  auto compiled = Predicate::compile(entity, predicate);
  auto values = compiled->values(arguments);
  const std::vector<size_t> columns = columnsOf(entity, attributes);
  const std::string& sql = statementText(
      entity, compiled.get(), {0, inStoreOrder ? Kind::Values : Kind::ValuesInAnyOrder, columns, {}, Order::Ascending});

  std::lock_guard lock(state_->mutex);
  Table& table = state_->tables[&entity];
  auto pending = detail::pendingOf(entity, table);
  // In the store's order the file's rows come in rowid order and the context's changed rows are offered
  // in their place; in any order the changed rows come first. The new records come after them all.
  bool going = true;
  auto nextDirty = pending.dirty.begin();
  auto offerChangedBelow = [&](int64_t rowid) {
    for (; going && nextDirty != pending.dirty.end() && nextDirty->rowid < rowid; ++nextDirty) {
      if (!compiled->matches(nextDirty->current, values)) continue;
      const auto object = dirtyObject(state_, entity, table, *nextDirty);
      going = visit(RowView({&entity, nextDirty->rowid}, object, nextDirty->current, columns));
    }
  };
  if (!inStoreOrder) offerChangedBelow(std::numeric_limits<int64_t>::max());
  if (going) {
    forEachFileRow(*state_, entity, table, pending.dirty, sql, values.bound,
                   [&](const sql::Statement& statement, const detail::Dirty* dirty) {
                     if (inStoreOrder && nextDirty != pending.dirty.end()) offerChangedBelow(statement.integer(0));
                     if (!going || dirty) return going;
                     going = visit(RowView(entity, statement, columns));
                     return going;
                   });
  }
  offerChangedBelow(std::numeric_limits<int64_t>::max());
  for (auto& [object, row] : pending.inserted) {
    if (!going) break;
    if (compiled->matches(row, values)) going = visit(RowView({&entity, 0}, object, row, columns));
  }
}

int64_t Context::countRecords(const EntityDescription& entity, std::string_view predicate, const Arguments& arguments) {
  auto compiled = Predicate::compile(entity, predicate);
  auto values = compiled->values(arguments);
  const std::string& sql = statementText(entity, compiled.get(), {0, Kind::Count});
  std::lock_guard lock(state_->mutex);
  Table& table = state_->tables[&entity];
  auto pending = detail::pendingOf(entity, table);

  int64_t count = 0;
  auto& d = state_->store->internals();
  {
    std::lock_guard storeLock(d.mutex);
    if (d.database) {
      try {
        auto statement = d.database->cached(sql);
        for (size_t i = 0; i < values.bound.size(); ++i) statement->bind(static_cast<int>(i) + 1, values.bound[i]);
        if (statement->step()) count = statement->integer(0);
      } catch (const sql::Error& error) {
        foundation::debugLogf("store count of %s failed: %s", entity.name().c_str(), error.what());
        d.failed(error, false);
      }
    }
  }
  // The file counted each row as last saved; correct for what this context changed since.
  for (const auto& [rowid, row] : table.deleted) count -= compiled->matches(row, values);
  for (const auto& dirty : pending.dirty) {
    count += compiled->matches(dirty.current, values) - compiled->matches(*dirty.snapshot, values);
  }
  for (const auto& [object, row] : pending.inserted) count += compiled->matches(row, values);
  return count;
}

void Context::deleteObject(const EntityDescription& entity, const std::shared_ptr<void>& record) {
  auto* reaper = std::get_deleter<detail::Reaper>(record);
  if (reaper == nullptr || reaper->entity != &entity || reaper->context.lock() != state_) return;
  std::lock_guard lock(state_->mutex);
  Table& table = state_->tables[&entity];
  if (reaper->rowid == 0) {
    std::erase(table.inserted, record);
    return;
  }
  auto found = table.rows.find(reaper->rowid);
  if (found == table.rows.end()) return;
  Live& live = found->second;
  table.changed.erase(reaper->rowid);
  table.deleted.emplace(reaper->rowid, live.snapshot ? std::move(*live.snapshot) : entity.read(record.get()));
  table.rows.erase(found);
  reaper->rowid = -1;
}

std::shared_ptr<void> Context::existingRecord(const EntityDescription& entity, ObjectID id) {
  if (id.entity != &entity || id.rowid <= 0) return nullptr;
  const std::string& sql = statementText(entity, nullptr, {0, Kind::ById});
  std::lock_guard lock(state_->mutex);
  Table& table = state_->tables[&entity];
  if (table.deleted.contains(id.rowid)) return nullptr;
  if (auto found = table.rows.find(id.rowid); found != table.rows.end()) {
    if (auto object = found->second.object.lock()) return object;
  }
  auto& d = state_->store->internals();
  std::lock_guard storeLock(d.mutex);
  if (!d.database) return nullptr;
  try {
    auto statement = d.database->cached(sql);
    statement->bind(1, id.rowid);
    if (!statement->step()) return nullptr;
    return materialize(state_, entity, table, id.rowid, detail::readRow(*statement, entity));
  } catch (const sql::Error& error) {
    foundation::debugLogf("store fetch of %s failed: %s", entity.name().c_str(), error.what());
    d.failed(error, false);
    return nullptr;
  }
}

bool Context::hasChanges() {
  std::lock_guard lock(state_->mutex);
  for (auto& [entity, table] : state_->tables) {
    if (!detail::pendingOf(*entity, table, false).empty(table)) return true;
  }
  return false;
}

namespace {

struct EntityWork {
  const EntityDescription* entity;
  Table* table;
  detail::Pending pending;
};

void writeUpdate(sql::Database& db, const EntityDescription& entity, const detail::Dirty& dirty,
                 detail::ChangeSet& changes) {
  detail::ChangeSet::Update update{&entity, dirty.rowid, {}};
  std::vector<size_t> columns;
  for (size_t i = 0; i < dirty.current.size(); ++i) {
    if (dirty.current[i] == (*dirty.snapshot)[i]) continue;
    columns.push_back(i);
    update.cells.emplace_back(i, dirty.current[i]);
  }
  auto statement = db.cached(statementText(entity, nullptr, {0, Kind::Update, std::move(columns)}));
  int parameter = 1;
  for (const auto& [i, value] : update.cells) statement->bind(parameter++, value);
  statement->bind(parameter, dirty.rowid);
  statement->run();
  changes.updates.push_back(std::move(update));
}

// Inserts the new records `inserted`, each bound from its own cells (no copy of its texts is made).
std::vector<int64_t> writeInserts(sql::Database& db, const EntityDescription& entity,
                                  const std::vector<std::pair<std::shared_ptr<void>, Row>>& inserted) {
  std::vector<int64_t> rowids;
  if (inserted.empty()) return rowids;
  rowids.reserve(inserted.size());
  auto statement = db.cached(statementText(entity, nullptr, {0, Kind::Insert}));
  const size_t cells = entity.attributes().size();
  for (const auto& [object, row] : inserted) {
    for (size_t i = 0; i < cells; ++i) statement->bindInPlace(static_cast<int>(i) + 1, entity.view(object.get(), i));
    statement->run();
    statement->reset();
    rowids.push_back(db.lastInsertRowid());
  }
  return rowids;
}

// Writes every change of `work` in one transaction. Returns the new rows' ids per entity, in order.
std::vector<std::vector<int64_t>> writeAll(sql::Database& db, std::vector<EntityWork>& work, detail::ChangeSet& changes) {
  std::vector<std::vector<int64_t>> rowids(work.size());
  sql::Transaction transaction(db);
  for (size_t w = 0; w < work.size(); ++w) {
    const auto& entity = *work[w].entity;
    for (const auto& [rowid, row] : work[w].table->deleted) {
      auto statement = db.cached(statementText(entity, nullptr, {0, Kind::Delete}));
      statement->bind(1, rowid);
      statement->run();
      changes.deletions.push_back({&entity, rowid});
    }
    for (const auto& dirty : work[w].pending.dirty) writeUpdate(db, entity, dirty, changes);
    rowids[w] = writeInserts(db, entity, work[w].pending.inserted);
  }
  transaction.commit();
  return rowids;
}

// After a successful write: snapshots follow what was written; new records become live rows.
void settle(EntityWork& work, const std::vector<int64_t>& rowids) {
  Table& table = *work.table;
  table.deleted.clear();
  for (auto& dirty : work.pending.dirty) {
    table.changed.erase(dirty.rowid);
    auto found = table.rows.find(dirty.rowid);
    if (found == table.rows.end()) continue;
    if (dirty.object) {
      found->second.snapshot.reset();  // the record now holds what the file holds
      detail::reaperOf(dirty.object)->changed = false;
    } else {
      table.rows.erase(found);
    }
  }
  table.rows.reserve(table.rows.size() + rowids.size());
  for (size_t i = 0; i < rowids.size(); ++i) {
    auto& [object, row] = work.pending.inserted[i];
    auto* reaper = detail::reaperOf(object);
    reaper->rowid = rowids[i];
    reaper->changed = false;
    table.rows[rowids[i]] = Live{object, std::nullopt, std::nullopt};
  }
  table.inserted.clear();
}

void deliverToMain(Store& store, detail::ChangeSet changes) {
  auto& d = store.internals();
  std::weak_ptr<ContextState> main;
  {
    std::lock_guard lock(d.mainMutex);
    main = d.main;
  }
  auto apply = [main, changes = std::move(changes)] {
    if (auto state = main.lock()) detail::merge(*state, changes);
  };
  if (foundation::RunLoop::isMainThread()) {
    apply();
  } else {
    foundation::RunLoop::main().post(std::move(apply));
  }
}

}  // namespace

bool Context::saveThrough() {
  std::lock_guard lock(state_->mutex);
  std::vector<EntityWork> work;
  for (auto& [entity, table] : state_->tables) {
    auto pending = detail::pendingOf(*entity, table, false);
    if (!pending.empty(table)) work.push_back({entity, &table, std::move(pending)});
  }
  if (work.empty()) return true;

  detail::ChangeSet changes;
  std::vector<std::vector<int64_t>> rowids;
  auto& d = state_->store->internals();
  {
    std::lock_guard storeLock(d.mutex);
    if (!d.database) return false;
    try {
      rowids = writeAll(*d.database, work, changes);
    } catch (const sql::Error& error) {
      foundation::debugLogf("store save failed, nothing written: %s", error.what());
      d.failed(error, true);
      return false;
    }
  }
  for (size_t w = 0; w < work.size(); ++w) settle(work[w], rowids[w]);
  if (!state_->isMain && !changes.empty()) deliverToMain(*state_->store, std::move(changes));
  return true;
}

bool Context::saveIntoParent() { return saveThrough(); }

}  // namespace store
