/*
 * Reads wiki-list reply items into Wiki values without throwing: integer keys go through integerAt
 * and text keys through textAt, and each keeps its default when the key is missing or holds
 * another type.
 */
#include "library/wiki.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace {

// Unlike the tag reader, only integer numbers and wholly decimal texts count; a float gives 0, and
// so does a text out of the int32 range such as "3000000000".
int32_t integerAt(const nlohmann::json& item, const char* key) {
  auto it = item.find(key);
  if (it == item.end()) return 0;
  if (it->is_number_integer()) return it->get<int32_t>();
  if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  return 0;
}

// A number or null under a text key gives an empty text.
std::string textAt(const nlohmann::json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Wiki Wiki::fromJson(const nlohmann::json& item) {
  Wiki wiki;
  // Anything but an object gives a Wiki with zero ids and empty texts.
  if (!item.is_object()) return wiki;
  wiki.wiki_id = integerAt(item, "wiki_id");
  wiki.tag_id = integerAt(item, "tag_id");
  wiki.title = textAt(item, "title");
  wiki.subtitle = textAt(item, "subtitle");
  wiki.content = textAt(item, "content");
  wiki.img = textAt(item, "img");
  wiki.last_edit_time = textAt(item, "last_edit_time");
  return wiki;
}

std::vector<Wiki> Wiki::listFromReplyData(const nlohmann::json& data) {
  std::vector<Wiki> wikis;
  if (!data.is_array()) return wikis;
  // Non-object items are skipped, so the list can be shorter than the reply array.
  for (const auto& item : data)
    if (item.is_object()) wikis.push_back(fromJson(item));
  return wikis;
}
