// One tag of a subject's knowledge-library tree, and the building of the tree from a "/tag/tag_list" reply.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TagModel {
  int32_t level = 0;  // depth in the service's tree; the screens use 3, 4 and 5
  std::string name;
  int32_t parent_id = 0;
  std::string profile;  // never filled from a reply
  int32_t tagid = 0;
  // The children found by the tree building: set on third-level tags and on fourth-level tags that
  // have fifth-level children; absent otherwise.
  std::optional<std::vector<std::shared_ptr<TagModel>>> subArray;

  // A copy: the same values, and a new list holding the same child objects.
  std::shared_ptr<TagModel> copy() const { return std::make_shared<TagModel>(*this); }
  bool hasChildren() const { return subArray && !subArray->empty(); }
};

struct TagTree {
  std::vector<std::shared_ptr<TagModel>> totalArray;  // every tag of the reply, in reply order
  std::vector<std::shared_ptr<TagModel>> dataArray;   // the third-level tags, in reply order

  // Builds the tree from a reply's "response_data". Each object item becomes a tag ("level",
  // "parent_id" and "id" read as numbers or numeric texts alike, a missing or unreadable one as 0;
  // "name" a text). A third-level tag's children are the fourth-level tags naming it as parent, in
  // reply order; a fourth-level tag's children are the fifth-level tags naming it, when there are any.
  // Tags of other levels, or whose parent is no third- or fourth-level tag of the reply, appear only
  // in totalArray. Anything but an array gives an empty tree. Never throws.
  static TagTree build(const nlohmann::json& responseData);
};
