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

  // The arguments of one use: as the statement binds them, and as rows in memory are matched.
  struct Values {
    std::vector<Value> bound;  // one cell per "?" of where(), in order (an IN list as a JSON array text)
    std::vector<std::vector<std::string>> lists;  // by argument: the sorted texts of an IN list; empty
                                                  // when the predicate has no IN
  };

  // The WHERE clause ("1" for every record) with one "?" per argument, in order.
  const std::string& where() const { return where_; }
  // The arguments as cells of the attributes they are compared with. Throws std::logic_error when
  // their number or a type does not fit.
  Values values(const Arguments& arguments) const;
  // Whether `row` matches, with the same result as the SQL clause.
  bool matches(const Row& row, const Values& values) const;

  // What the argument of one "%@" must be.
  struct Slot {
    AttributeType type;
    bool list;  // a list of texts (IN)
  };

  enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Contains, In, And, Or };
  struct Node {
    Op op;
    size_t attribute = 0;  // comparisons
    size_t slot = 0;       // comparisons: the argument's position
    std::vector<Node> children;  // And, Or
  };

 private:
  Predicate() = default;
  bool evaluate(const Node& node, const Row& row, const Values& values) const;

  std::string text_;
  std::string where_;
  std::vector<Slot> slots_;
  std::optional<Node> root_;  // none: every record
};

}  // namespace store::detail
