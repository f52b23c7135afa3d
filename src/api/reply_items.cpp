/*
 * Converts JSON scalars into the two values a merge reads, their text and their 32-bit integer,
 * and stores list items in blocks of kItemsPerBlock items. A reader calls beginItem, then
 * addMember for each kept member. addMember converts the value once, appends its text to the
 * current block's byte buffer and records its size, integer and key in a Cell. An item finds a
 * member's bytes by adding up the sizes of its earlier cells, starting at the item's firstByte.
 * consume visits the blocks in order and frees each one after its last item.
 */
#include "api/reply_items.h"

#include <nlohmann/json.hpp>

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace api {

namespace detail {

// One kept member: its bytes follow the item's earlier members' bytes in the block's buffer.
struct Cell {
  // Stays 0 for a member without text, so it adds nothing to the offsets of later members.
  uint32_t size = 0;    // bytes of its text
  int32_t number = 0;   // scalarInt32
  // Fits in eight bits because the constructor asserts there are at most 255 keys.
  uint8_t key = 0;      // position in the reader's keys
  bool hasText = false; // scalarText is not none
};

// Items in order: item i has cells [firstCell[i], firstCell[i + 1]) and bytes from firstByte[i].
struct ItemBlock {
  std::string bytes;
  std::vector<Cell> cells;
  std::vector<uint32_t> firstCell;
  std::vector<uint32_t> firstByte;
  std::size_t items() const { return firstCell.size(); }
  // No end marker is pushed, so the last item of a block ends at cells.size().
  std::size_t cellEnd(std::size_t item) const {
    return item + 1 < firstCell.size() ? firstCell[item + 1] : cells.size();
  }
};

}  // namespace detail

namespace {

// Items per block: small enough that a block is freed soon after its items are merged and that its
// buffers' growth wastes little, large enough that the blocks' own cost does not count.
constexpr std::size_t kItemsPerBlock = 4096;

// Clamps to the int32 range. For example, 3000000000 gives 2147483647.
int32_t saturated(long long value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace

Scalar Scalar::of(const nlohmann::json& value) {
  Scalar s;
  // The text is a view into `value`, so the Scalar must not outlive it. Null, arrays and objects
  // match no branch and stay Other.
  if (value.is_string()) {
    s.kind = Kind::Text;
    s.text = value.get_ref<const std::string&>();
  } else if (value.is_number_unsigned()) {
    s.kind = Kind::Unsigned;
    s.whole = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    s.kind = Kind::Integer;
    s.integer = value.get<int64_t>();
  } else if (value.is_number_float()) {
    s.kind = Kind::Float;
    s.real = value.get<double>();
  } else if (value.is_boolean()) {
    s.kind = Kind::Flag;
    s.flag = value.get<bool>();
  }
  return s;
}

std::optional<std::string> scalarText(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::Text:
      return std::string(value.text);
    case Scalar::Kind::Integer:
      return std::to_string(value.integer);
    case Scalar::Kind::Unsigned:
      return std::to_string(value.whole);
    case Scalar::Kind::Float:
      // Uses the JSON library's number format, so 1.5 gives "1.5".
      return nlohmann::json(value.real).dump();
    case Scalar::Kind::Flag:
      return value.flag ? "1" : "0";
    case Scalar::Kind::Other:
      break;
  }
  return std::nullopt;
}

int32_t scalarInt32(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::Unsigned:
      // Keeps the low 32 bits. For example, 4294967297 gives 1 and 4294967295 gives -1.
      return static_cast<int32_t>(static_cast<uint32_t>(value.whole));
    case Scalar::Kind::Integer:
      return static_cast<int32_t>(static_cast<uint32_t>(value.integer));
    case Scalar::Kind::Float: {
      const double d = std::trunc(value.real);
      // Infinity and NaN give 0. The ±9e18 bounds keep the cast to long long in range before
      // saturating, so 3.7e9 gives 2147483647 and -2.9 gives -2.
      if (!std::isfinite(d)) return 0;
      return saturated(d < -9e18   ? std::numeric_limits<long long>::min()
                       : d > 9e18 ? std::numeric_limits<long long>::max()
                                  : static_cast<long long>(d));
    }
    case Scalar::Kind::Text: {
      const std::string text(value.text);  // strtoll reads up to a NUL
      errno = 0;
      // A text without leading digits gives 0, and "12abc" gives 12.
      return saturated(std::strtoll(text.c_str(), nullptr, 10));  // strtoll saturates at its own limits too
    }
    case Scalar::Kind::Flag:
      return value.flag ? 1 : 0;
    case Scalar::Kind::Other:
      break;
  }
  return 0;
}

namespace {

const nlohmann::json* member(const nlohmann::json& item, std::string_view key) {
  if (!item.is_object()) return nullptr;
  auto it = item.find(key);
  return it == item.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> memberText(const nlohmann::json& item, std::string_view key) {
  const auto* value = member(item, key);
  return value ? scalarText(Scalar::of(*value)) : std::nullopt;
}

int32_t memberInt32(const nlohmann::json& item, std::string_view key) {
  const auto* value = member(item, key);
  return value ? scalarInt32(Scalar::of(*value)) : 0;
}

const detail::Cell* ReplyItems::Item::find(std::size_t key, std::size_t& offset) const {
  const detail::Cell* found = nullptr;
  // Scans every cell of the item so that the last match wins. The offset is the item's firstByte
  // plus the sizes of the earlier cells: with sizes 3, 0, 5 and a match on the third cell, the
  // offset is firstByte + 3.
  std::size_t at = block_->firstByte[item_];
  for (std::size_t c = block_->firstCell[item_], end = block_->cellEnd(item_); c < end; ++c) {
    const detail::Cell& cell = block_->cells[c];
    if (cell.key == key) {
      found = &cell;
      offset = at;
    }
    at += cell.size;
  }
  return found;
}

std::optional<std::string_view> ReplyItems::Item::text(std::size_t key) const {
  std::size_t offset = 0;
  const detail::Cell* cell = find(key, offset);
  // A member that was kept without text, such as a null, reads as none here, while int32 reads it
  // as 0.
  if (!cell || !cell->hasText) return std::nullopt;
  // The view points into the block's buffer and is valid only until consume frees that block;
  // textCopy gives an owned string.
  return std::string_view(block_->bytes).substr(offset, cell->size);
}

std::optional<std::string> ReplyItems::Item::textCopy(std::size_t key) const {
  auto view = text(key);
  return view ? std::optional<std::string>(std::string(*view)) : std::nullopt;
}

int32_t ReplyItems::Item::int32(std::size_t key) const {
  std::size_t offset = 0;
  const detail::Cell* cell = find(key, offset);
  return cell ? cell->number : 0;
}

ReplyItems::ReplyItems(std::vector<std::string> keys) : keys_(std::move(keys)) {
  // Cell::key is a uint8_t, so key positions must fit in it.
  assert(keys_.size() <= 255);
}
ReplyItems::ReplyItems(ReplyItems&&) noexcept = default;
ReplyItems& ReplyItems::operator=(ReplyItems&&) noexcept = default;
ReplyItems::~ReplyItems() = default;

std::optional<std::size_t> ReplyItems::keyIndex(std::string_view key) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return i;
  }
  return std::nullopt;
}

// Trims the finished block's buffers, since nothing more is appended to a block once a new one
// starts or consume begins.
void ReplyItems::closeBlock() {
  if (blocks_.empty()) return;
  auto& block = *blocks_.back();
  block.bytes.shrink_to_fit();
  block.cells.shrink_to_fit();
}

void ReplyItems::beginItem() {
  // A block never holds more than kItemsPerBlock items, so its two index vectors are reserved to
  // exactly that size.
  if (blocks_.empty() || blocks_.back()->items() == kItemsPerBlock) {
    closeBlock();
    blocks_.push_back(std::make_unique<detail::ItemBlock>());
    blocks_.back()->firstCell.reserve(kItemsPerBlock);
    blocks_.back()->firstByte.reserve(kItemsPerBlock);
  }
  auto& block = *blocks_.back();
  // Records where the new item starts. addMember always appends to the last block, so beginItem
  // must come first, as the assert there checks.
  block.firstCell.push_back(static_cast<uint32_t>(block.cells.size()));
  block.firstByte.push_back(static_cast<uint32_t>(block.bytes.size()));
  ++count_;
}

void ReplyItems::addMember(std::size_t key, const Scalar& value) {
  assert(!blocks_.empty() && key < keys_.size());
  auto& block = *blocks_.back();
  detail::Cell cell;
  cell.key = static_cast<uint8_t>(key);
  // The integer is stored for every kind, so int32 answers even for text members.
  cell.number = scalarInt32(value);
  // Text is appended straight from the view. Other kinds go through scalarText, and Other leaves
  // hasText false with size 0.
  if (value.kind == Scalar::Kind::Text) {
    cell.hasText = true;
    block.bytes.append(value.text);
    cell.size = static_cast<uint32_t>(value.text.size());
  } else if (auto text = scalarText(value)) {
    cell.hasText = true;
    block.bytes.append(*text);
    cell.size = static_cast<uint32_t>(text->size());
  }
  block.cells.push_back(cell);
}

void ReplyItems::clear() {
  blocks_.clear();
  count_ = 0;
}

// Items and text views point into the current block, so they must not be kept after that block has
// been handed over.
void ReplyItems::consume(const std::function<void(const Item&)>& visit) {
  closeBlock();
  for (auto& block : blocks_) {
    Item item;
    item.block_ = block.get();
    for (std::size_t i = 0; i < block->items(); ++i) {
      item.item_ = i;
      visit(item);
    }
    // Frees the block's memory at once. The final clear drops the emptied pointers and resets the
    // count.
    block.reset();
  }
  clear();
}

}  // namespace api
