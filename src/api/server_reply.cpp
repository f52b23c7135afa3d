/*
 * Turns reply texts into ServerReply values in two ways. parse builds a JSON tree and keeps its
 * "response_data" member. parseItems feeds the text to ItemsReader as SAX events, so list items go
 * straight into ReplyItems without a tree. In both, the code goes through wholeNumber, so only
 * whole numbers that fit in an int count, and the message is kept only when it is a text. dataText
 * and dataInteger read members of an object "response_data" through dataMember, and takeItems
 * moves the parsed items out.
 */
#include "api/server_reply.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "api/reply_items.h"
#include "platform/net/request.h"

namespace {

using nlohmann::json;

// A whole number that fits in T; none for anything else.
template <class T>
std::optional<T> wholeNumber(const json& value) {
  if (value.is_number_integer()) {
    // is_number_integer is also true for unsigned numbers, so they are tested first; get<int64_t>
    // would otherwise wrap values above INT64_MAX.
    if (value.is_number_unsigned()) {
      auto u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
      return static_cast<T>(u);
    }
    auto i = value.get<int64_t>();
    if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(i);
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    // Rejects fractions, infinity and NaN: 3.0 reads as 3, while 3.5 reads as none.
    if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
    if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
        d >= static_cast<double>(std::numeric_limits<T>::max()) + 1.0) {
      return std::nullopt;
    }
    return static_cast<T>(d);
  }
  return std::nullopt;
}

const json* dataMember(const json& data, std::string_view key) {
  if (!data.is_object()) return nullptr;
  auto it = data.find(key);
  return it == data.end() ? nullptr : &*it;
}

}  // namespace

ServerReply ServerReply::parse(std::string_view text) {
  ServerReply reply;
  // On bad text the parse gives a discarded value, which is not an object, so a default reply with
  // code 0 is returned.
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return reply;
  // A code that is not a whole number fitting in an int, such as a text or 1.5, gives 0.
  if (auto it = root.find("response_code"); it != root.end()) reply.code_ = wholeNumber<int>(*it).value_or(0);
  if (auto it = root.find("response_data"); it != root.end()) {
    // Moves the member out of the tree instead of copying it; the rest of the tree is dropped on
    // return.
    reply.data_ = std::make_shared<const json>(std::move(*it));
  }
  if (auto it = root.find("response_error_message"); it != root.end() && it->is_string()) {
    reply.message_ = it->get<std::string>();
  }
  return reply;
}

ServerReply ServerReply::of(const net::Request& request) { return parse(request.responseString()); }

const json& ServerReply::response_data() const {
  // A static null, so the returned reference stays valid for replies without data.
  static const json kNull;
  return data_ ? *data_ : kNull;
}

std::optional<std::string> ServerReply::dataText(std::string_view key) const {
  const json* value = dataMember(response_data(), key);
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  // A whole-valued float such as 12.0 gives "12"; 12.5 gives none.
  if (auto number = wholeNumber<int64_t>(*value)) return std::to_string(*number);
  return std::nullopt;
}

std::optional<int64_t> ServerReply::dataInteger(std::string_view key) const {
  const json* value = dataMember(response_data(), key);
  return value ? wholeNumber<int64_t>(*value) : std::nullopt;
}

namespace {

// The reader of parseItems: the envelope's members as parse reads them, and the items of a
// "response_data" list straight into a ReplyItems. Depths count the open objects and arrays: 1 is the
// envelope, 2 the data list, 3 an item's members; anything deeper is skipped.
class ItemsReader : public nlohmann::json_sax<json> {
 public:
  explicit ItemsReader(api::ReplyItems& items) : items_(items) {}

  // Null and binary values reach value() as Other, so at depth 2 they still add an item without
  // members.
  bool null() override { return scalar(api::Scalar{}); }
  bool boolean(bool value) override {
    api::Scalar s;
    s.kind = api::Scalar::Kind::Flag;
    s.flag = value;
    return scalar(s);
  }
  bool number_integer(number_integer_t value) override {
    api::Scalar s;
    s.kind = api::Scalar::Kind::Integer;
    s.integer = value;
    return scalar(s);
  }
  bool number_unsigned(number_unsigned_t value) override {
    api::Scalar s;
    s.kind = api::Scalar::Kind::Unsigned;
    s.whole = value;
    return scalar(s);
  }
  bool number_float(number_float_t value, const string_t&) override {
    api::Scalar s;
    s.kind = api::Scalar::Kind::Float;
    s.real = value;
    return scalar(s);
  }
  bool string(string_t& value) override {
    api::Scalar s;
    s.kind = api::Scalar::Kind::Text;
    // The view points into the parser's buffer and lasts only for this callback; addMember copies
    // the bytes out.
    s.text = value;
    return scalar(s);
  }
  bool binary(binary_t&) override { return scalar(api::Scalar{}); }

  bool start_object(std::size_t) override {
    // container() runs before the depth is raised, so it sees the depth at which the new object or
    // array sits as a value.
    container(/*object=*/true);
    ++depth_;
    return true;
  }
  bool end_object() override { return end(); }
  bool start_array(std::size_t) override {
    container(/*object=*/false);
    ++depth_;
    return true;
  }
  bool end_array() override { return end(); }

  bool key(string_t& name) override {
    // Selects which envelope member the next value belongs to. Any other key resets the selection
    // to Other, so its value is ignored.
    if (depth_ == 1) {
      envelopeKey_ = name == "response_code"            ? Envelope::Code
                     : name == "response_data"          ? Envelope::Data
                     : name == "response_error_message" ? Envelope::Message
                                                        : Envelope::Other;
    } else if (depth_ == 3 && inItem_) {
      // Unknown keys give none, so their values are dropped.
      memberKey_ = items_.keyIndex(name);
    }
    return true;
  }

  // Returning false stops sax_parse, which then returns false.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool rootIsObject() const { return rootIsObject_; }
  int code() const { return code_; }
  std::string& message() { return message_; }

 private:
  enum class Envelope { Code, Data, Message, Other };

  // A value at the current depth (a scalar, or an object or array about to open).
  void value(const api::Scalar& s) {
    if (depth_ == 1) {
      if (envelopeKey_ == Envelope::Code) {
        // Null and object or array values give 0, and so do texts through wholeNumberOf. A
        // repeated "response_code" keeps its last value.
        code_ = s.kind == api::Scalar::Kind::Other ? 0 : wholeNumberOf(s);
      } else if (envelopeKey_ == Envelope::Message) {
        // A message that is not a text, including null, clears any earlier message.
        message_ = s.kind == api::Scalar::Kind::Text ? std::string(s.text) : std::string();
      } else if (envelopeKey_ == Envelope::Data) {
        items_.clear();  // data that is no list, or a later "response_data": no items
        inList_ = false;
      }
    } else if (depth_ == 2 && inList_) {
      items_.beginItem();  // an element that is no object: an item without members
      inItem_ = false;
    } else if (depth_ == 3 && inItem_ && memberKey_) {
      // A member whose key is not kept is skipped.
      items_.addMember(*memberKey_, s);
    }
  }

  bool end() {
    --depth_;
    // Closing an item object brings the depth from 3 to 2 and ends the item. Closing the list
    // brings it to 1 and ends the list.
    if (depth_ <= 2) inItem_ = false;
    if (depth_ <= 1) inList_ = false;
    return true;
  }

  bool scalar(const api::Scalar& s) {
    value(s);
    return true;
  }

  void container(bool object) {
    if (depth_ == 0) {
      rootIsObject_ = object;
      return;
    }
    // An array as "response_data" starts the list and clears earlier items, so a later
    // "response_data" replaces an earlier one. An object goes on to value(), which clears the
    // items and leaves no list.
    if (depth_ == 1 && envelopeKey_ == Envelope::Data && !object) {
      items_.clear();
      inList_ = true;
      return;
    }
    // Resets the key so that the previous item's last key cannot catch a value in the new item.
    if (depth_ == 2 && inList_ && object) {
      items_.beginItem();
      inItem_ = true;
      memberKey_.reset();
      return;
    }
    // Any other container counts as an Other value at its position. A nested array in the list
    // becomes an item without members, and an object or array member of an item is kept with no
    // text and 0. Containers deeper than that match no branch.
    value(api::Scalar{});
  }

  static int wholeNumberOf(const api::Scalar& s) {
    switch (s.kind) {
      case api::Scalar::Kind::Integer:
        // Wraps the scalar back into JSON so the streamed code follows the same rules as parse:
        // 10000.0 gives 10000 and 10000.5 gives 0.
        return wholeNumber<int>(json(s.integer)).value_or(0);
      case api::Scalar::Kind::Unsigned:
        return wholeNumber<int>(json(s.whole)).value_or(0);
      case api::Scalar::Kind::Float:
        return wholeNumber<int>(json(s.real)).value_or(0);
      default:
        return 0;
    }
  }

  api::ReplyItems& items_;
  int depth_ = 0;
  bool rootIsObject_ = false;
  bool inList_ = false;  // within the data list
  bool inItem_ = false;  // within an item of it that is an object
  Envelope envelopeKey_ = Envelope::Other;
  std::optional<std::size_t> memberKey_;
  int code_ = 0;
  std::string message_;
};

}  // namespace

ServerReply ServerReply::parseItems(std::string text, std::vector<std::string> keys) {
  auto items = std::make_shared<api::ReplyItems>(std::move(keys));
  ItemsReader reader(*items);
  const bool parsed = json::sax_parse(text, &reader);
  // Swapping with an empty string releases the text's buffer right after the parse.
  std::string().swap(text);
  ServerReply reply;
  // On a fault or a root that is not an object, the partly filled items are dropped along with the
  // shared pointer.
  if (!parsed || !reader.rootIsObject()) return reply;
  reply.code_ = reader.code();
  reply.message_ = std::move(reader.message());
  reply.items_ = std::move(items);
  return reply;
}

api::ReplyItems ServerReply::takeItems() {
  // Without parsed items, returns an empty list that keeps no keys.
  if (!items_) return api::ReplyItems({});
  api::ReplyItems taken = std::move(*items_);
  // Drops the emptied holder, so a second call returns the empty list.
  items_.reset();
  return taken;
}
