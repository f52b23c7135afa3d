/*
 * Turns a tag-list reply into a TagTree in two passes. First every object item becomes a TagModel
 * in totalArray; then each third-level tag gets its fourth-level children, and those get their
 * fifth-level ones, all found by scanning totalArray. The children lists hold the same TagModel
 * objects as totalArray and dataArray, so a change made through one list shows through the others.
 */
#include "library/tag_model.h"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

namespace {

// Accepts an integer, a float (truncated toward zero, so 3.9 gives 3) or a text that is wholly a
// decimal number ("12" gives 12; "12a" and "" give 0). Any other type gives 0, and so does a
// result outside the int32 range, such as 3000000000.
int32_t integerAt(const nlohmann::json& item, const char* key) {
  auto it = item.find(key);
  if (it == item.end()) return 0;
  int64_t value = 0;
  if (it->is_number_integer()) {
    value = it->get<int64_t>();
  } else if (it->is_number_float()) {
    value = static_cast<int64_t>(it->get<double>());
  } else if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
  } else {
    return 0;
  }
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

// Does a full scan for each call and keeps reply order; a tag is a child only when both its level
// and its parent_id match.
std::vector<std::shared_ptr<TagModel>> childrenOf(const std::vector<std::shared_ptr<TagModel>>& all, int32_t level,
                                                  int32_t parent) {
  std::vector<std::shared_ptr<TagModel>> children;
  for (const auto& tag : all)
    if (tag->level == level && tag->parent_id == parent) children.push_back(tag);
  return children;
}

}  // namespace

TagTree TagTree::build(const nlohmann::json& responseData) {
  TagTree tree;
  if (!responseData.is_array()) return tree;
  for (const auto& item : responseData) {
    // Items that are not objects are skipped and leave no tag behind.
    if (!item.is_object()) continue;
    auto tag = std::make_shared<TagModel>();
    tag->level = integerAt(item, "level");
    auto name = item.find("name");
    if (name != item.end() && name->is_string()) tag->name = name->get<std::string>();
    tag->parent_id = integerAt(item, "parent_id");
    tag->tagid = integerAt(item, "id");
    tree.totalArray.push_back(std::move(tag));
  }
  for (const auto& tag : tree.totalArray) {
    if (tag->level != 3) continue;
    tree.dataArray.push_back(tag);
    // A third-level tag always gets a list, which is empty when no fourth-level tag names it as
    // parent.
    tag->subArray = childrenOf(tree.totalArray, 4, tag->tagid);
    for (const auto& section : *tag->subArray) {
      auto points = childrenOf(tree.totalArray, 5, section->tagid);
      // A fourth-level tag's list stays absent when it has no fifth-level children. If two
      // third-level tags share an id, the same child objects appear under both.
      if (!points.empty()) section->subArray = std::move(points);
    }
  }
  return tree;
}
