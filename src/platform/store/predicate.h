// Internal: query texts compiled into SQL with bound parameters, and evaluated on rows in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/argument.h"
#include "platform/store/entity.h"
#include "platform/store/value.h"

namespace store::detail {

class Predicate {
 public:
  // The compiled form of `text` for `entity`, compiled once per entity and text. An empty text matches
  // every record. Throws std::logic_error when the text does not parse or names an unknown attribute.
  static std::shared_ptr<const Predicate> compile(const EntityDescription& entity, std::string_view text);

  // The WHERE clause ("1" for every record) with one "?" per argument, in order.
  const std::string& where() const { return where_; }
  // The arguments as cells of the attributes they are compared with. Throws std::logic_error when
  // their number or a type does not fit.
  std::vector<Value> values(const Arguments& arguments) const;
  // Whether `row` matches, with the same result as the SQL clause.
  bool matches(const Row& row, const std::vector<Value>& values) const;

  enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Contains, And, Or };
  struct Node {
    Op op;
    size_t attribute = 0;  // comparisons
    size_t slot = 0;       // comparisons: the argument's position
    std::vector<Node> children;  // And, Or
  };

 private:
  Predicate() = default;
  bool evaluate(const Node& node, const Row& row, const std::vector<Value>& values) const;

  std::string text_;
  std::string where_;
  std::vector<AttributeType> slotTypes_;
  std::optional<Node> root_;  // none: every record
};

}  // namespace store::detail
