#include "account/reply_values.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace account {

namespace {

const nlohmann::json* member(const nlohmann::json& item, std::string_view key) {
  if (!item.is_object()) return nullptr;
  auto it = item.find(key);
  return it == item.end() ? nullptr : &*it;
}

int32_t saturated(long long value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<std::string> itemText(const nlohmann::json& item, std::string_view key) {
  const auto* value = member(item, key);
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
  if (value->is_number()) return value->dump();
  return std::nullopt;
}

int32_t itemInt32(const nlohmann::json& item, std::string_view key) {
  const auto* value = member(item, key);
  if (!value) return 0;
  if (value->is_number_unsigned()) return static_cast<int32_t>(static_cast<uint32_t>(value->get<uint64_t>()));
  if (value->is_number_integer()) return static_cast<int32_t>(static_cast<uint32_t>(value->get<int64_t>()));
  if (value->is_number_float()) {
    const double d = std::trunc(value->get<double>());
    if (!std::isfinite(d)) return 0;
    return saturated(d < -9e18 ? std::numeric_limits<long long>::min()
                     : d > 9e18 ? std::numeric_limits<long long>::max()
                                : static_cast<long long>(d));
  }
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    return saturated(parsed);  // strtoll saturates at its own limits too
  }
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  return 0;
}

}  // namespace account
