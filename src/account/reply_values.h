// Reading the values of server items into store attributes.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace account {

// The member `key` of `item` as a text attribute takes it: a text as is, a number as its decimal
// text, a flag as "1" or "0"; none when absent, null, or an array or object (or `item` is no object).
std::optional<std::string> itemText(const nlohmann::json& item, std::string_view key);

// The member `key` of `item` read as a 32-bit signed integer: a whole number keeps its low 32 bits,
// a fraction is cut towards zero, a text is read by its leading decimal digits (with an optional
// sign; out of range saturates), anything else is 0.
int32_t itemInt32(const nlohmann::json& item, std::string_view key);

}  // namespace account
