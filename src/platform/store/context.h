// A context: a unit of work over one store, with an identity map.
//
// Invariants:
//  - One live record per row per context: two fetches of one row give the same object while either is
//    held, so a change made through one is seen through the other.
//  - The context keeps a snapshot of each live row as last read or written. A save writes only the
//    attributes where a record differs from its snapshot, all in one transaction, so a record that is
//    stale in some column never overwrites what another context wrote there.
//  - A record marks itself changed when one of its attributes is written (field.h), and only marked
//    records are compared with their snapshots: a save, and a query that must see unsaved changes,
//    costs what changed, not what the context holds. A record changed and changed back writes nothing.
//  - Fetches and counts see the context's own unsaved changes: created records, deleted records and
//    changed attributes. Results come in creation order (the store's order) unless sorted.
//  - A record dropped with unsaved changes keeps them pending in its context until the next save.
//  - A fetch that meets a live record refreshes, from the file, the attributes not changed in memory.
//
// A context and its records belong to one thread: the main context to the main thread, a private
// context to the thread that made it. A record must not be handed to another context's thread; pass
// its ObjectID (or plain values) and find it again there.
//
// Predicates are the query texts of the application: comparisons "attribute OP %@" with OP one of
// "==", "!=", "<", "<=", ">", ">=" (texts compare byte by byte), "attribute CONTAINS %@" (the
// argument's bytes occur in the text's bytes: literal, case-sensitive, and the same on the file and in
// memory, whatever the texts hold) and "attribute IN %@" (a text attribute, a list of texts: the text
// is one of them; many look-ups in one query), joined by AND and OR (AND binds tighter) and grouped by
// parentheses. Each "%@" takes the next argument. A predicate that does not parse, names an unknown
// attribute, or gets arguments of the wrong number or type is a programming error: std::logic_error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/store/argument.h"
#include "platform/store/entity.h"

namespace store {

class Store;

enum class Order { Ascending, Descending };

// Names one saved row of an entity, valid across contexts and threads.
struct ObjectID {
  const EntityDescription* entity = nullptr;
  int64_t rowid = 0;
  explicit operator bool() const { return entity != nullptr && rowid != 0; }
  bool operator==(const ObjectID&) const = default;
};

// The id of `record`'s row; empty while the record has never been saved or for a record that no
// context handed out.
ObjectID objectID(const std::shared_ptr<const void>& record);
template <Record R>
ObjectID objectID(const std::shared_ptr<R>& record) {
  return objectID(std::shared_ptr<const void>(record));
}

// One match of a projection (Context::findValues): the asked attributes of one row, without a record.
struct Projection {
  ObjectID id;                   // empty for a record created in the context and not saved yet
  std::shared_ptr<void> object;  // the live record when the context holds unsaved changes of the row
  Row values;                    // the asked attributes' cells, in the order asked
};

namespace sql {
class Statement;
}
class Context;

// One match handed to a visitor (Context::visitValues): the asked attributes of one row, each read
// only when asked for. A row of the file is read straight from the statement that found it, so a
// walk pays for the cells it looks at, not for every cell of every row it passes. Valid during the
// visit only, and so are the texts it views.
class RowView {
 public:
  ObjectID id() const;
  // The live record when the context holds unsaved changes of the row; nullptr otherwise.
  std::shared_ptr<void> object() const { return object_ ? *object_ : nullptr; }
  // Asked attribute `i` (in the order asked), a text viewed in place without a copy.
  CellView view(size_t i) const;
  // The same, as a text (none when the cell is NULL or not a text).
  std::optional<std::string_view> text(size_t i) const;
  // Asked attribute `i`, copied.
  Value value(size_t i) const;
  // Every asked attribute, copied.
  Row values() const;
  Projection projection() const { return Projection{id(), object(), values()}; }

 private:
  friend class Context;
  // A row of the file, at the current step of `statement`: column 0 the id, then the attributes at
  // `columns` of the entity's attribute table, in that order.
  RowView(const EntityDescription& entity, const sql::Statement& statement, const std::vector<size_t>& columns)
      : entity_(&entity), statement_(&statement), columns_(&columns) {}
  // A row held in memory: `cells` in the order of the entity's attribute table, viewed at `columns`.
  RowView(ObjectID id, const std::shared_ptr<void>& object, const Row& cells, const std::vector<size_t>& columns)
      : entity_(id.entity), id_(id.rowid), object_(&object), cells_(&cells), columns_(&columns) {}

  const EntityDescription* entity_;
  const sql::Statement* statement_ = nullptr;  // a row of the file, or
  int64_t id_ = 0;                             // a row held in memory (0: created, not saved yet)
  const std::shared_ptr<void>* object_ = nullptr;
  const Row* cells_ = nullptr;
  const std::vector<size_t>* columns_;
};

class Context {
 public:
  // A context over `store`. The main context is made by store::setUp; others are private contexts
  // for the calling thread.
  Context(std::shared_ptr<Store> store, bool isMain);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool isMain() const;

  // A new record with every attribute at its default, inserted into the file at the next save.
  template <Record R>
  std::shared_ptr<R> create() {
    return cast<R>(createRecord(R::entity()));
  }

  // The first match in the store's order, or nullptr.
  template <Record R>
  std::shared_ptr<R> findFirst(std::string_view predicate, const Arguments& arguments = {}) {
    return cast<R>(first(R::entity(), predicate, arguments));
  }
  template <Record R>
  std::shared_ptr<R> findFirstByAttribute(std::string_view attribute, const Argument& value) {
    return cast<R>(firstByAttribute(R::entity(), attribute, value));
  }

  // Every record of the entity, in the store's order.
  template <Record R>
  std::vector<std::shared_ptr<R>> findAll() {
    return castAll<R>(all(R::entity(), {}, {}, {}, Order::Ascending));
  }
  // Every match, in the store's order. An empty predicate matches every record.
  template <Record R>
  std::vector<std::shared_ptr<R>> findAll(std::string_view predicate, const Arguments& arguments) {
    return castAll<R>(all(R::entity(), predicate, arguments, {}, Order::Ascending));
  }
  template <Record R>
  std::vector<std::shared_ptr<R>> findAllByAttribute(std::string_view attribute, const Argument& value) {
    return castAll<R>(allByAttribute(R::entity(), attribute, value));
  }
  // Every match, sorted by `sortAttribute` (absent texts first when ascending); records with equal
  // values keep the store's order.
  template <Record R>
  std::vector<std::shared_ptr<R>> findAllSorted(std::string_view predicate, const Arguments& arguments,
                                                std::string_view sortAttribute, Order order) {
    return castAll<R>(all(R::entity(), predicate, arguments, sortAttribute, order));
  }

  // The cells of `attributes` of every match, in the store's order (or sorted like findAllSorted),
  // without making records: the cheap way to read a few attributes of many rows, answered from an
  // index alone when one holds them. Sees this context's unsaved changes like findAll. Throws
  // std::logic_error for an unknown attribute.
  template <Record R>
  std::vector<Projection> findValues(std::string_view predicate, const Arguments& arguments,
                                     const std::vector<std::string_view>& attributes,
                                     std::string_view sortAttribute = {}, Order order = Order::Ascending) {
    return project(R::entity(), predicate, arguments, attributes, sortAttribute, order);
  }
  // Like findValues in the store's order, but hands each match to `visit` as it is read, until `visit`
  // returns false: a walk that stops early reads no further rows, nothing is collected, and a cell is
  // read only when `visit` asks for it (RowView). The match is valid during the call only. REQUIRES:
  // `visit` uses no context of this store (the file is being read while it runs).
  template <Record R>
  void visitValues(std::string_view predicate, const Arguments& arguments,
                   const std::vector<std::string_view>& attributes,
                   const std::function<bool(const RowView&)>& visit) {
    visitProjections(R::entity(), predicate, arguments, attributes, visit);
  }
  // Like visitValues, but in no particular order (the context's changed rows first, then the file's
  // rows in the order of the index that answers the query, then new records): the cheap way to ask
  // whether some match passes a test, as it stops at the first one without finding or sorting the
  // others. The same REQUIRES as visitValues.
  template <Record R>
  void visitValuesInAnyOrder(std::string_view predicate, const Arguments& arguments,
                             const std::vector<std::string_view>& attributes,
                             const std::function<bool(const RowView&)>& visit) {
    visitProjections(R::entity(), predicate, arguments, attributes, visit, false);
  }
  // The record of a projection's row as this context sees it (nullptr when it no longer exists).
  template <Record R>
  std::shared_ptr<R> record(const Projection& match) {
    return match.object ? cast<R>(match.object) : existing<R>(match.id);
  }

  template <Record R>
  int64_t count() {
    return countRecords(R::entity(), {}, {});
  }
  template <Record R>
  int64_t count(std::string_view predicate, const Arguments& arguments) {
    return countRecords(R::entity(), predicate, arguments);
  }

  // Removes the record from this context; its row is deleted from the file at the next save.
  // A record of another context, or one already deleted, is left alone.
  template <Record R>
  void deleteRecord(const std::shared_ptr<R>& record) {
    if (record) deleteObject(R::entity(), record);
  }
  // Deletes every match (see deleteRecord).
  template <Record R>
  void deleteAll(std::string_view predicate, const Arguments& arguments) {
    for (const auto& r : all(R::entity(), predicate, arguments, {}, Order::Ascending)) deleteObject(R::entity(), r);
  }

  // The record of `id` as this context sees it, or nullptr when the row no longer exists (or `id`
  // names another entity or nothing).
  template <Record R>
  std::shared_ptr<R> existing(ObjectID id) {
    return cast<R>(existingRecord(R::entity(), id));
  }
  // The same record as `record` of another context, as this context sees it. REQUIRES: both
  // contexts belong to the calling thread (otherwise take the ObjectID on the other one's thread).
  template <Record R>
  std::shared_ptr<R> inContext(const std::shared_ptr<R>& record) {
    return existing<R>(objectID(record));
  }

  // Both saves write this context's changes to the file, synchronously and in one transaction, so
  // every later fetch of any context sees them. (The store has one saving context and a single file:
  // handing changes to the parent and writing them through are the same step.) A save of a private
  // context also merges its changed attributes into the main context's live records (at once on the
  // main thread, otherwise posted to it). Returns false when the file could not be written; the
  // changes then stay pending in the context and the file keeps its previous state whole.
  bool saveIntoParent();
  bool saveThrough();

  // Whether the context holds unsaved changes.
  bool hasChanges();

 private:
  friend class Store;

  template <Record R>
  static std::shared_ptr<R> cast(std::shared_ptr<void> p) {
    return std::static_pointer_cast<R>(std::move(p));
  }
  template <Record R>
  static std::vector<std::shared_ptr<R>> castAll(std::vector<std::shared_ptr<void>> records) {
    std::vector<std::shared_ptr<R>> out;
    out.reserve(records.size());
    for (auto& r : records) out.push_back(cast<R>(std::move(r)));
    return out;
  }

  std::shared_ptr<void> createRecord(const EntityDescription& entity);
  std::shared_ptr<void> first(const EntityDescription& entity, std::string_view predicate, const Arguments& arguments);
  std::shared_ptr<void> firstByAttribute(const EntityDescription& entity, std::string_view attribute,
                                         const Argument& value);
  std::vector<std::shared_ptr<void>> all(const EntityDescription& entity, std::string_view predicate,
                                         const Arguments& arguments, std::string_view sortAttribute, Order order);
  std::vector<std::shared_ptr<void>> allByAttribute(const EntityDescription& entity, std::string_view attribute,
                                                    const Argument& value);
  std::vector<Projection> project(const EntityDescription& entity, std::string_view predicate,
                                  const Arguments& arguments, const std::vector<std::string_view>& attributes,
                                  std::string_view sortAttribute, Order order);
  void visitProjections(const EntityDescription& entity, std::string_view predicate, const Arguments& arguments,
                        const std::vector<std::string_view>& attributes,
                        const std::function<bool(const RowView&)>& visit, bool inStoreOrder = true);
  int64_t countRecords(const EntityDescription& entity, std::string_view predicate, const Arguments& arguments);
  void deleteObject(const EntityDescription& entity, const std::shared_ptr<void>& record);
  std::shared_ptr<void> existingRecord(const EntityDescription& entity, ObjectID id);

  std::shared_ptr<detail::ContextState> state_;
};

}  // namespace store
