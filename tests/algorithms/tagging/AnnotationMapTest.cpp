/*
 * Checks the map that takes ownership of an annotation tree and looks its nodes up by name or
 * index. The tests build small trees with helpers, keep raw pointers to interesting nodes, move
 * the tree into the map and compare what the lookups return. The central rule is which node wins a
 * repeated key: nodes are entered level by level and a later entry replaces an earlier one. Nodes
 * are compared by address, so a copied node would fail.
 */
#include <vyr/algorithms/tagging/AnnotationMap.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>

#include "support/AnnotationTrees.hpp"
#include "support/ThrownMessage.hpp"

namespace {

using vyr::test::messageOf;

using vyr::algorithms::tagging::AnnotationGroup;
using vyr::algorithms::tagging::AnnotationMap;
using vyr::algorithms::tagging::AnnotationNode;
using vyr::test::group;
using vyr::test::indexed;
using vyr::test::leaf;
using vyr::test::tree;

// Reduces the node list to names in the same order, which lets a whole traversal be compared in
// one statement. The pointers must not be null.
std::vector<std::string> namesOf(const std::vector<const AnnotationNode*>& nodes) {
  std::vector<std::string> names;
  for (const AnnotationNode* node : nodes) {
    names.push_back(node->name);
  }
  return names;
}

TEST(AnnotationMap, DefaultConstructedMapIsEmpty) {
  const AnnotationMap map;
  EXPECT_FALSE(map.hasId(0));
  EXPECT_FALSE(map.hasId(-1));
  EXPECT_FALSE(map.hasName(""));
  EXPECT_TRUE(map.getAllNodes().empty());
  EXPECT_EQ(messageOf<std::runtime_error>([&] { map.getNode(0); }),
            "AnnotationMap::getNode - Could not find node with id '0'");
}

TEST(AnnotationMap, NullTreeGivesAnEmptyMap) {
  const AnnotationMap map(nullptr);
  EXPECT_TRUE(map.getAllNodes().empty());
}

// Goes level by level: first g, b, i, then their children h, g2, i1, and last h1. A depth-first
// walk would put h straight after g.
TEST(AnnotationMap, ListsNodesBreadthFirst) {
  const AnnotationMap map(
      tree(group("g", group("h", leaf("h1")), leaf("g2")), leaf("b"), group("i", leaf("i1"))));
  EXPECT_EQ(namesOf(map.getAllNodes()),
            (std::vector<std::string>{"g", "b", "i", "h", "g2", "i1", "h1"}));
}

// Replacement affects only the lookup by name: both nodes called "a" stay in the full list and
// remain reachable through their own indexes.
TEST(AnnotationMap, DeeperNodeWinsARepeatedName) {
  auto root = tree(leaf("a", 1), group("g", leaf("a", 2)));
  // Pointers are taken before the move. Only ownership of the tree changes hands, so the nodes
  // keep their addresses.
  const AnnotationNode* inner =
      dynamic_cast<AnnotationGroup&>(*root->children[1]).children[0].get();
  const AnnotationNode* outer = root->children[0].get();
  const AnnotationMap map(std::move(root));
  EXPECT_EQ(map.getNode("a"), inner);
  EXPECT_EQ(map.getNode(1), outer);
  EXPECT_EQ(map.getNode(2), inner);
  EXPECT_EQ(namesOf(map.getAllNodes()), (std::vector<std::string>{"a", "g", "a"}));
}

// Within one level the order of siblings decides, for indexes and names alike: 7 goes to the
// second node and "x" to the third.
TEST(AnnotationMap, LaterNodeOfEqualDepthWins) {
  auto root = tree(leaf("x", 7), leaf("y", 7), leaf("x", 8));
  const AnnotationNode* second = root->children[1].get();
  const AnnotationNode* third = root->children[2].get();
  const AnnotationMap map(std::move(root));
  EXPECT_EQ(map.getNode(7), second);
  EXPECT_EQ(map.getNode("x"), third);
}

// The nested node precedes the top-level one in a depth-first walk but still wins, so depth counts
// before position.
TEST(AnnotationMap, DeeperWinsEvenWhenItComesFirstInDocumentOrder) {
  auto root = tree(group("g", leaf("n", 4)), leaf("n", 4));
  const AnnotationNode* deep = dynamic_cast<AnnotationGroup&>(*root->children[0]).children[0].get();
  const AnnotationMap map(std::move(root));
  EXPECT_EQ(map.getNode("n"), deep);
  EXPECT_EQ(map.getNode(4), deep);
}

// A node without an index still holds -1 in that field, so the map has to go by the hasIndex flag.
// Index 0 is a valid key, and groups can carry one too.
TEST(AnnotationMap, IndexesOnlyNodesThatCarryAnIndex) {
  const AnnotationMap map(tree(leaf("plain"), indexed(group("g", leaf("c", 0)), 3)));
  EXPECT_TRUE(map.hasName("plain"));
  EXPECT_FALSE(map.hasId(-1)) << "the default index of a node without one is not indexed";
  EXPECT_TRUE(map.hasId(0));
  EXPECT_TRUE(map.hasId(3));
  EXPECT_EQ(map.getNode(3)->name, "g");
  EXPECT_EQ(map.getAllNodes().size(), 3U);
}

// The message quotes the key as it was asked for. Names are case-sensitive, so "A" does not find
// "a".
TEST(AnnotationMap, MissingKeysThrowTheirMessages) {
  const AnnotationMap map(tree(leaf("a", 1)));
  EXPECT_EQ(messageOf<std::runtime_error>([&] { map.getNode(-5); }),
            "AnnotationMap::getNode - Could not find node with id '-5'");
  EXPECT_EQ(messageOf<std::runtime_error>([&] { map.getNode(std::string("A")); }),
            "AnnotationMap::getNode - Could not find node with name 'A'");
  EXPECT_FALSE(map.hasName("A"));
}

// Covers move assignment and then move construction. The lookups hold plain pointers into the
// tree, so they stay valid only if the nodes move along by ownership and are not rebuilt.
TEST(AnnotationMap, MovingKeepsTheIndexesPointingIntoTheTree) {
  auto root = tree(group("g", leaf("a", 1)));
  const AnnotationNode* a = dynamic_cast<AnnotationGroup&>(*root->children[0]).children[0].get();
  AnnotationMap source(std::move(root));
  AnnotationMap target;
  target = std::move(source);
  EXPECT_EQ(target.getNode(1), a);
  EXPECT_EQ(target.getNode("a"), a);
  const AnnotationMap constructed(std::move(target));
  EXPECT_EQ(constructed.getNode(1), a);
  // The parent link inside the tree has to survive both moves as well.
  EXPECT_EQ(constructed.getNode("a")->parent->name, "g");
}

}  // namespace
