// Record types and the tables that describe them to the store.
//
// A record is a plain struct whose attributes are store::Text, store::Integer or store::Flag members
// (field.h), with a static function entity() giving its store::Entity: the entity's name, its
// attribute table (name and member) and the indexes its queries need. Generic code loads, diffs and
// saves records through that table; nothing is written per entity.
//
//   struct Subject {
//     store::Text course_id;
//     store::Text name;
//     static const store::Entity<Subject>& entity();
//   };
//   const store::Entity<Subject>& Subject::entity() {
//     static const store::Entity<Subject> e{"Subject", {{"course_id", &Subject::course_id},
//                                                      {"name", &Subject::name}}};
//     return e;
//   }
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/store/field.h"
#include "platform/store/value.h"

namespace store {

namespace detail {
struct Reaper;
}

struct AttributeDescription {
  std::string name;
  AttributeType type;
};

// The type-erased view of an entity that the store works with.
class EntityDescription {
 public:
  // An index over the named attributes, in that order. "_id" names the row's id, which is the store's
  // order: an index with "_id" after attributes compared for equality hands their matches over in the
  // store's order, so a query in that order needs no sort and reads no further than it takes.
  using Index = std::vector<std::string>;

  EntityDescription(std::string name, std::vector<AttributeDescription> attributes, std::vector<Index> indexes);
  virtual ~EntityDescription() = default;
  EntityDescription(const EntityDescription&) = delete;
  EntityDescription& operator=(const EntityDescription&) = delete;

  const std::string& name() const { return name_; }
  const std::vector<AttributeDescription>& attributes() const { return attributes_; }
  const std::vector<Index>& indexes() const { return indexes_; }
  // The position of `attribute` in the table, or none.
  std::optional<size_t> indexOf(std::string_view attribute) const;

  // Cell `i` of `record` (a record of this entity). A flag reads 0 or 1.
  virtual Value get(const void* record, size_t i) const = 0;
  // The same without copying a text (see CellView).
  virtual CellView view(const void* record, size_t i) const = 0;
  // Sets cell `i` without marking the record changed: the store's own writes of what the file holds.
  // REQUIRES: `value` fits the attribute's type (NULL only for texts).
  virtual void set(void* record, size_t i, Value value) const = 0;
  // Whether every attribute of `record` equals its cell in `row` (without copying them).
  virtual bool equals(const void* record, const Row& row) const = 0;
  // A new record with every attribute at its default (texts absent, numbers 0, flags NO), owned by a
  // shared pointer whose deleter is `reaper`, every attribute attached to that deleter's change mark.
  virtual std::shared_ptr<void> make(detail::Reaper reaper) const = 0;

  Row read(const void* record) const;
  // Sets every cell (see set), taking the texts of `row` when it is an rvalue.
  void write(void* record, const Row& row) const;
  void write(void* record, Row&& row) const;

 private:
  std::string name_;
  std::vector<AttributeDescription> attributes_;
  std::vector<Index> indexes_;
};

// One line of an attribute table: the attribute's name and the member that holds it; the member's
// type gives the attribute's type.
template <class R>
struct Attribute {
  using Member = std::variant<Text R::*, Integer R::*, Flag R::*>;

  Attribute(std::string_view n, Text R::*m) : name(n), member(m) {}
  Attribute(std::string_view n, Integer R::*m) : name(n), member(m) {}
  Attribute(std::string_view n, Flag R::*m) : name(n), member(m) {}

  std::string_view name;
  Member member;
};

template <class R>
class Entity;

template <class R>
concept Record = std::default_initializable<R> && requires {
  { R::entity() } -> std::same_as<const Entity<R>&>;
};

}  // namespace store

#include "platform/store/reaper.h"

namespace store {

template <class R>
class Entity final : public EntityDescription {
 public:
  Entity(std::string name, std::initializer_list<Attribute<R>> attributes, std::vector<Index> indexes = {})
      : EntityDescription(std::move(name), describe(attributes), std::move(indexes)), members_(attributes) {}

  Value get(const void* record, size_t i) const override {
    const R& r = *static_cast<const R*>(record);
    return std::visit(
        [&](auto member) -> Value {
          const auto& v = (r.*member).get();
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Text::value_type>) {
            return v ? Value(*v) : Value();
          } else {
            return Value(static_cast<int64_t>(v));
          }
        },
        members_[i].member);
  }

  CellView view(const void* record, size_t i) const override {
    const R& r = *static_cast<const R*>(record);
    return std::visit(
        [&](auto member) -> CellView {
          const auto& v = (r.*member).get();
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Text::value_type>) {
            return v ? CellView(std::string_view(*v)) : CellView();
          } else {
            return CellView(static_cast<int64_t>(v));
          }
        },
        members_[i].member);
  }

  void set(void* record, size_t i, Value value) const override {
    R& r = *static_cast<R*>(record);
    std::visit(
        [&](auto member) {
          auto& v = (r.*member).raw();
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Text::value_type>) {
            if (auto* s = std::get_if<std::string>(&value)) {
              v = std::move(*s);
            } else {
              v.reset();
            }
          } else {
            const auto* n = std::get_if<int64_t>(&value);
            v = static_cast<T>(n ? *n : 0);
          }
        },
        members_[i].member);
  }

  bool equals(const void* record, const Row& row) const override {
    const R& r = *static_cast<const R*>(record);
    for (size_t i = 0; i < members_.size(); ++i) {
      bool same = std::visit(
          [&](auto member) {
            const auto& v = (r.*member).get();
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Text::value_type>) {
              const auto* s = std::get_if<std::string>(&row[i]);
              return v ? (s != nullptr && *s == *v) : std::holds_alternative<std::monostate>(row[i]);
            } else {
              const auto* n = std::get_if<int64_t>(&row[i]);
              return n != nullptr && *n == static_cast<int64_t>(v);
            }
          },
          members_[i].member);
      if (!same) return false;
    }
    return true;
  }

  std::shared_ptr<void> make(detail::Reaper reaper) const override {
    auto record = std::shared_ptr<R>(new R(), std::move(reaper));
    // The deleter lives in the shared pointer's control block as long as the record does.
    detail::Tracker* tracker = std::get_deleter<detail::Reaper>(record);
    for (const auto& attribute : members_) {
      std::visit([&](auto member) { ((*record).*member).attach(tracker); }, attribute.member);
    }
    return record;
  }

 private:
  static std::vector<AttributeDescription> describe(std::initializer_list<Attribute<R>> attributes) {
    std::vector<AttributeDescription> out;
    for (const auto& a : attributes) {
      AttributeType type = std::visit(
          [](auto member) {
            using T = std::remove_reference_t<decltype(std::declval<R&>().*member)>;
            if constexpr (std::is_same_v<T, Text>) {
              return AttributeType::Text;
            } else if constexpr (std::is_same_v<T, Flag>) {
              return AttributeType::Flag;
            } else {
              return AttributeType::Integer;
            }
          },
          a.member);
      out.push_back({std::string(a.name), type});
    }
    return out;
  }

  std::vector<Attribute<R>> members_;
};

// The compiled model: every entity of a store and the schema version of their tables. Raising the
// version lets an existing file gain the tables, columns and indexes added since.
struct Model {
  int version = 1;
  std::vector<const EntityDescription*> entities;
};

}  // namespace store
