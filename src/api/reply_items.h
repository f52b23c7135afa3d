// The items of a list reply ("response_data" an array of objects), held compactly.
//
// A large list (the first pull's notes: 250,000 items, 100 MB of text) read into a JSON tree costs
// several times its text. A list read with ServerReply::parseItems keeps, of each item, only the members
// the reader names, each as the two values a merge reads from it: the text and the 32-bit integer it
// stands for (memberText and memberInt32, the rules of every item reader). They sit in blocks of a few
// thousand items, one buffer of bytes per block, and consume() frees each block once it has been handed
// over, so a merge that walks the list gives the memory back as it goes.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace api {

// A scalar member of an item: a text, a number or a flag (JSON null, arrays and objects are Other).
struct Scalar {
  enum class Kind { Text, Integer, Unsigned, Float, Flag, Other };
  Kind kind = Kind::Other;
  std::string_view text;  // Text
  int64_t integer = 0;    // Integer
  uint64_t whole = 0;     // Unsigned
  double real = 0;        // Float
  bool flag = false;      // Flag

  static Scalar of(const nlohmann::json& value);
};

// A member as a text attribute takes it: a text as is, a number as its JSON text, a flag as "1" or "0";
// none for anything else.
std::optional<std::string> scalarText(const Scalar& value);
// A member read as a 32-bit signed integer: a whole number keeps its low 32 bits, a fraction is cut
// towards zero (out of range saturates), a text is read by its leading decimal digits (with an optional
// sign; out of range saturates), a flag is 1 or 0, anything else is 0.
int32_t scalarInt32(const Scalar& value);

// The member `key` of `item` by those rules (none, or 0, when absent or `item` is no object).
std::optional<std::string> memberText(const nlohmann::json& item, std::string_view key);
int32_t memberInt32(const nlohmann::json& item, std::string_view key);

namespace detail {
struct Cell;
struct ItemBlock;
}  // namespace detail

class ReplyItems {
 public:
  // One item during consume(): its kept members, looked up by their position in the reader's keys.
  // A key that occurs more than once in the item reads as its last occurrence, as in a JSON tree.
  class Item {
   public:
    std::optional<std::string_view> text(std::size_t key) const;
    std::optional<std::string> textCopy(std::size_t key) const;
    int32_t int32(std::size_t key) const;

   private:
    friend class ReplyItems;
    // The last member of `key`, or nullptr.
    const detail::Cell* find(std::size_t key, std::size_t& offset) const;
    const detail::ItemBlock* block_ = nullptr;
    std::size_t item_ = 0;
  };

  // Items are kept of the members named in `keys` (at most 255).
  explicit ReplyItems(std::vector<std::string> keys);
  ReplyItems(ReplyItems&&) noexcept;
  ReplyItems& operator=(ReplyItems&&) noexcept;
  ~ReplyItems();

  std::size_t size() const { return count_; }
  // Hands every item to `visit` in the list's order, freeing each block once its items have been
  // handed over; the list is empty afterwards.
  void consume(const std::function<void(const Item&)>& visit);

  // Building, for the reader: a new item, then its members.
  void beginItem();
  // The position of `key` in the keys, or none.
  std::optional<std::size_t> keyIndex(std::string_view key) const;
  void addMember(std::size_t key, const Scalar& value);
  void clear();

 private:
  void closeBlock();

  std::vector<std::string> keys_;
  std::vector<std::unique_ptr<detail::ItemBlock>> blocks_;
  std::size_t count_ = 0;
};

}  // namespace api
