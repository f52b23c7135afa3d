// The reply of every server call: a JSON object with "response_code", "response_data" and
// "response_error_message". This is the one place where reply texts are parsed.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

  // "response_code" as an integer; 0 when absent or not a whole number.
  int response_code() const { return code_; }
  bool succeeded() const { return code_ == kResponseSuccess; }
  // "response_data" (an object or an array); a JSON null when absent.
  const nlohmann::json& response_data() const;
  // "response_error_message"; empty when absent or not a text.
  const std::string& response_error_message() const { return message_; }

  // The member `key` of an object "response_data": a text as is, an integer as decimal text;
  // none otherwise.
  std::optional<std::string> dataText(std::string_view key) const;
  // The member `key` of an object "response_data" when it is a whole number.
  std::optional<int64_t> dataInteger(std::string_view key) const;

 private:
  int code_ = 0;
  std::shared_ptr<const nlohmann::json> data_;
  std::string message_;
};
