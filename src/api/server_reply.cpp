#include "api/server_reply.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "platform/net/request.h"

namespace {

using nlohmann::json;

// A whole number that fits in T; none for anything else.
template <class T>
std::optional<T> wholeNumber(const json& value) {
  if (value.is_number_integer()) {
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
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return reply;
  if (auto it = root.find("response_code"); it != root.end()) reply.code_ = wholeNumber<int>(*it).value_or(0);
  if (auto it = root.find("response_data"); it != root.end()) {
    reply.data_ = std::make_shared<const json>(std::move(*it));
  }
  if (auto it = root.find("response_error_message"); it != root.end() && it->is_string()) {
    reply.message_ = it->get<std::string>();
  }
  return reply;
}

ServerReply ServerReply::of(const net::Request& request) { return parse(request.responseString()); }

const json& ServerReply::response_data() const {
  static const json kNull;
  return data_ ? *data_ : kNull;
}

std::optional<std::string> ServerReply::dataText(std::string_view key) const {
  const json* value = dataMember(response_data(), key);
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (auto number = wholeNumber<int64_t>(*value)) return std::to_string(*number);
  return std::nullopt;
}

std::optional<int64_t> ServerReply::dataInteger(std::string_view key) const {
  const json* value = dataMember(response_data(), key);
  return value ? wholeNumber<int64_t>(*value) : std::nullopt;
}
