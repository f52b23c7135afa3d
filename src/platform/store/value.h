// Values of record attributes as the store sees them, independent of any record type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace store {

enum class AttributeType {
  Text,     // TEXT, NULL while never set
  Integer,  // INTEGER NOT NULL DEFAULT 0
  Flag,     // INTEGER NOT NULL DEFAULT 0, holds 0 or 1; a flag never written reads NO
};

// One cell: NULL (an absent text), an integer (integers and flags) or a text.
using Value = std::variant<std::monostate, int64_t, std::string>;
// The cells of one record, in the order of its entity's attribute table.
using Row = std::vector<Value>;
// A cell read in place: a text views the record's own string, valid while the record is unchanged.
using CellView = std::variant<std::monostate, int64_t, std::string_view>;

}  // namespace store
