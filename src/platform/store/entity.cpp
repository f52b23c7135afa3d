/*
 * Implements the entity table's shared work: finding an attribute by name, and copying a record's
 * cells to a Row and back through the virtual get and set, plus printing fields for logs.
 */
#include "platform/store/entity.h"

#include <ostream>

namespace store {

EntityDescription::EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                                     std::vector<Index> indexes)
    : name_(std::move(name)), attributes_(std::move(attributes)), indexes_(std::move(indexes)) {}

// A linear scan by exact name; the first equal name wins.
std::optional<size_t> EntityDescription::indexOf(std::string_view attribute) const {
  for (size_t i = 0; i < attributes_.size(); ++i) {
    if (attributes_[i].name == attribute) return i;
  }
  return std::nullopt;
}

Row EntityDescription::read(const void* record) const {
  Row row;
  row.reserve(attributes_.size());
  for (size_t i = 0; i < attributes_.size(); ++i) row.push_back(get(record, i));
  return row;
}

// REQUIRES: `row` holds a cell for every attribute, in table order. Goes through set, so the
// record is not marked changed.
void EntityDescription::write(void* record, const Row& row) const {
  for (size_t i = 0; i < attributes_.size(); ++i) set(record, i, row[i]);
}

void EntityDescription::write(void* record, Row&& row) const {
  for (size_t i = 0; i < attributes_.size(); ++i) set(record, i, std::move(row[i]));
}

std::ostream& operator<<(std::ostream& out, const Text& text) {
  // An empty text prints as "" while an absent one prints (absent), so the two stay distinct.
  return text ? out << '"' << *text << '"' : out << "(absent)";
}
std::ostream& operator<<(std::ostream& out, const Integer& number) { return out << number.get(); }
std::ostream& operator<<(std::ostream& out, const Flag& flag) { return out << (flag.get() ? "YES" : "NO"); }

}  // namespace store
