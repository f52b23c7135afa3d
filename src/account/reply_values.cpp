#include "account/reply_values.h"

#include "api/reply_items.h"

namespace account {

// One set of rules for every item reader, whether it reads a JSON tree or compact items.
std::optional<std::string> itemText(const nlohmann::json& item, std::string_view key) {
  return api::memberText(item, key);
}

int32_t itemInt32(const nlohmann::json& item, std::string_view key) { return api::memberInt32(item, key); }

}  // namespace account
