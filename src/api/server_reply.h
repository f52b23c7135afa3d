// The reply of every server call: a JSON object with "response_code", "response_data" and
// "response_error_message". This is the one place where reply texts are parsed.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace api {
class ReplyItems;
}

namespace net {
class Request;
}

// The call was carried out.
inline constexpr int kResponseSuccess = 10000;
// The account was signed in on another phone; the session of this one has ended.
inline constexpr int kResponseSignedInElsewhere = 10003;

class ServerReply {
 public:
  // Reads `text` as UTF-8 JSON. Text that does not parse, or that is not an object, gives code 0
  // (which no caller takes as success), no data and no message. Never throws.
  static ServerReply parse(std::string_view text);
  // The reply text of a finished request.
  static ServerReply of(const net::Request& request);
  // Reads `text` like parse, except that a "response_data" list is read as it is parsed into compact
  // items (api::ReplyItems) keeping the members named in `keys`, never into a JSON tree: takeItems()
  // hands them over and response_data() is null. Data that is no list gives no items. Text that does
  // not parse gives code 0 and no items, whatever was read before the fault. The text is freed once
  // read, so a large reply is never held as text and items for longer than the parse.
  static ServerReply parseItems(std::string text, std::vector<std::string> keys);

  // "response_code" as an integer; 0 when absent or not a whole number.
  int response_code() const { return code_; }
  bool succeeded() const { return code_ == kResponseSuccess; }
  // "response_data" (an object or an array); a JSON null when absent.
  const nlohmann::json& response_data() const;
  // "response_error_message"; empty when absent or not a text.
  const std::string& response_error_message() const { return message_; }

  // The items read by parseItems (none otherwise), handed over: the reply keeps none.
  api::ReplyItems takeItems();

  // The member `key` of an object "response_data": a text as is, an integer as decimal text;
  // none otherwise.
  std::optional<std::string> dataText(std::string_view key) const;
  // The member `key` of an object "response_data" when it is a whole number.
  std::optional<int64_t> dataInteger(std::string_view key) const;

 private:
  int code_ = 0;
  std::shared_ptr<const nlohmann::json> data_;
  std::shared_ptr<api::ReplyItems> items_;
  std::string message_;
};
