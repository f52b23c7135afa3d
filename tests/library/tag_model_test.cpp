/*
 * Checks that TagTree::build turns a JSON array of tag records into two things: a flat totalArray
 * of every object record, and a tree whose roots are the level-3 records, with level-4 and level-5
 * descendants kept in each parent's optional subArray. The first test feeds the same records once
 * as numbers and once as numeric strings. The second feeds malformed replies: non-arrays, missing
 * or unparsable fields, out-of-range ids and non-object items. The last checks that TagModel::copy
 * gives a new node whose own child list points at the same child nodes.
 */
#include "library/tag_model.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Collects the names in list order, so a single comparison checks both which tags a level holds
// and their order.
std::vector<std::string> names(const std::vector<std::shared_ptr<TagModel>>& tags) {
  std::vector<std::string> out;
  for (const auto& tag : tags) out.push_back(tag->name);
  return out;
}

// The same tree with its numbers as numbers and as numeric texts.
TEST(TagTreeTest, BuildsThirdFourthAndFifthLevelsFromNumbersOrNumericTexts) {
  // Both passes share every expectation below, so numeric strings must parse exactly like numbers.
  for (bool asText : {false, true}) {
    SCOPED_TRACE(asText ? "texts" : "numbers");
    // Wraps each value either as a JSON integer or as its decimal string, so the two passes
    // describe the identical tree.
    auto n = [asText](int v) { return asText ? json(std::to_string(v)) : json(v); };
    const json data = json::array({
        {{"id", n(10)}, {"level", n(3)}, {"parent_id", n(1)}, {"name", "力学"}},
        {{"id", n(11)}, {"level", n(4)}, {"parent_id", n(10)}, {"name", "运动"}},
        {{"id", n(12)}, {"level", n(5)}, {"parent_id", n(11)}, {"name", "匀速"}},
        {{"id", n(13)}, {"level", n(4)}, {"parent_id", n(10)}, {"name", "牛顿定律"}},
        {{"id", n(14)}, {"level", n(5)}, {"parent_id", n(11)}, {"name", "自由落体"}},
        {{"id", n(20)}, {"level", n(3)}, {"parent_id", n(1)}, {"name", "电学"}},
        {{"id", n(21)}, {"level", n(5)}, {"parent_id", n(20)}, {"name", "under a third level"}},
        {{"id", n(22)}, {"level", n(4)}, {"parent_id", n(99)}, {"name", "orphan"}},
        {{"id", n(23)}, {"level", n(6)}, {"parent_id", n(12)}, {"name", "too deep"}},
        {{"id", n(24)}, {"level", n(2)}, {"parent_id", n(0)}, {"name", "too high"}},
    });
    const TagTree tree = TagTree::build(data);
    // All ten records land in the flat list, including the orphan, the level-6 and the level-2
    // records that the tree below never places.
    EXPECT_EQ(tree.totalArray.size(), 10u);
    // Only level-3 records become roots, kept in input order; record 24 at level 2 is left out
    // even though its parent_id is 0.
    ASSERT_EQ(names(tree.dataArray), (std::vector<std::string>{"力学", "电学"}));
    const auto& mechanics = *tree.dataArray[0];
    ASSERT_TRUE(mechanics.subArray);
    ASSERT_EQ(names(*mechanics.subArray), (std::vector<std::string>{"运动", "牛顿定律"}));
    const auto& motion = *(*mechanics.subArray)[0];
    EXPECT_EQ(motion.tagid, 11);
    EXPECT_EQ(motion.parent_id, 10);
    ASSERT_TRUE(motion.subArray);
    EXPECT_EQ(names(*motion.subArray), (std::vector<std::string>{"匀速", "自由落体"}));
    // Record 13 has no children, so its subArray stays null rather than being an empty list.
    EXPECT_FALSE((*mechanics.subArray)[1]->subArray) << "a fourth-level tag without children has no list";
    ASSERT_TRUE(tree.dataArray[1]->subArray);
    // Record 21 is level 5 but names a level-3 parent, so it is not placed; the second root still
    // gets a list, which stays empty.
    EXPECT_TRUE(tree.dataArray[1]->subArray->empty()) << "a fifth-level tag under a third-level one is not shown";
  }
}

TEST(TagTreeTest, OddRepliesGiveAnEmptyOrPartialTree) {
  // A null value and a bare object are not arrays, so build yields nothing instead of failing.
  EXPECT_TRUE(TagTree::build(json()).totalArray.empty());
  EXPECT_TRUE(TagTree::build(json::object({{"id", 1}})).totalArray.empty());
  EXPECT_TRUE(TagTree::build(json::array()).dataArray.empty());

  // Bad fields fall back to zero instead of rejecting the record, and only the item that is not an
  // object is skipped.
  const TagTree odd = TagTree::build(json::parse(R"([
    {"level": 3, "name": "no id"},
    {"level": "3x", "id": 5, "name": "bad level"},
    {"level": 3, "id": 99999999999, "name": "id out of range"},
    "not an object"
  ])"));
  ASSERT_EQ(odd.totalArray.size(), 3u);
  EXPECT_EQ(odd.totalArray[0]->tagid, 0);
  // The level "3x" does not parse, so it becomes 0; the record stays in the flat list but is never
  // a root.
  EXPECT_EQ(odd.totalArray[1]->level, 0);
  // 99999999999 does not fit the id field, so the id becomes 0 rather than a truncated value.
  EXPECT_EQ(odd.totalArray[2]->tagid, 0);
  // Records 0 and 2 keep level 3, so they are roots with tagid 0.
  EXPECT_EQ(names(odd.dataArray), (std::vector<std::string>{"no id", "id out of range"}));
}

TEST(TagTreeTest, ACopyHoldsTheSameChildrenInItsOwnList) {
  const TagTree tree = TagTree::build(json::parse(R"([
    {"id": 1, "level": 3, "parent_id": 0, "name": "a"},
    {"id": 2, "level": 4, "parent_id": 1, "name": "b"}
  ])"));
  // copy() makes a new node whose subArray is a separate vector holding the same child pointers.
  auto copy = tree.dataArray[0]->copy();
  EXPECT_NE(copy.get(), tree.dataArray[0].get());
  EXPECT_EQ((*copy->subArray)[0].get(), (*tree.dataArray[0]->subArray)[0].get());
  // Clearing the copy's list must leave the original's single child in place, which shows that the
  // two vectors are distinct.
  copy->subArray->clear();
  EXPECT_EQ(tree.dataArray[0]->subArray->size(), 1u);
}

}  // namespace
