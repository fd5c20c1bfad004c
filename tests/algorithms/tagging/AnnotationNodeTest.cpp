/*
 * Checks what annotation nodes know about themselves and their surroundings: the defaults of
 * optional fields, the search for a named ancestor, and the test that each referenced name exists
 * in the tree. References are plain strings, so a tree can be built or changed freely and must be
 * checked afterwards. That check starts at the top-level nodes, runs down through groups, and
 * throws at the first unknown name.
 */
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationLeaf.hpp>
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>

#include "support/AnnotationTrees.hpp"
#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::tagging::AnnotationGroup;
using vyr::algorithms::tagging::AnnotationLeaf;
using vyr::algorithms::tagging::AnnotationNode;
using vyr::test::group;
using vyr::test::leaf;
using vyr::test::tree;

// Presence is told by the has... flags, not by the values. The defaults of -1 for an index and
// positive infinity for a threshold are only placeholders.
TEST(AnnotationNode, DefaultsMarkEveryOptionalFieldAbsent) {
  const AnnotationLeaf node;
  EXPECT_TRUE(node.name.empty());
  EXPECT_FALSE(node.hasIndex);
  EXPECT_EQ(node.index, -1);
  EXPECT_TRUE(node.associated.empty());
  EXPECT_TRUE(node.dismiss.empty());
  EXPECT_FALSE(node.unassignable);
  EXPECT_FALSE(node.hasThreshold);
  EXPECT_TRUE(std::isinf(node.threshold) && node.threshold > 0);
  EXPECT_FALSE(node.global);
  EXPECT_FALSE(node.entireImage);
  EXPECT_FALSE(node.hasSoftmaxGroup);
  EXPECT_EQ(node.softmaxGroup, -1);
  EXPECT_EQ(node.parent, nullptr);
  EXPECT_TRUE(AnnotationGroup().children.empty());
}

// The walk starts at the parent, so a node's own name does not count: "n" is not inside "n", but
// the leaf "A" is inside the group "A". Names are compared with case, so "a" finds nothing.
TEST(AnnotationNode, IsInSubtreeOfComparesProperAncestorsOnly) {
  const auto root = tree(group("A", group("B", leaf("n")), leaf("A")));
  const auto& a = dynamic_cast<const AnnotationGroup&>(*root->children[0]);
  const auto& b = dynamic_cast<const AnnotationGroup&>(*a.children[0]);
  const AnnotationNode& n = *b.children[0];
  EXPECT_TRUE(n.isInSubtreeOf("A"));
  EXPECT_TRUE(n.isInSubtreeOf("B"));
  EXPECT_FALSE(n.isInSubtreeOf("n"));
  EXPECT_FALSE(n.isInSubtreeOf("a"));
  EXPECT_FALSE(a.isInSubtreeOf("A")) << "a top-level node has no ancestors";
  EXPECT_TRUE(a.children[1]->isInSubtreeOf("A"));
}

// Names to put into both reference lists of one node, and the name the check must complain about.
struct ValidityCase {
  const char* label;
  std::vector<std::string> associated;
  std::vector<std::string> dismiss;
  std::string missing;  // empty when the references are all found
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// the case type.
void PrintTo(const ValidityCase& testCase, std::ostream* out) { *out << testCase.label; }

class AnnotationNodeValidity : public testing::TestWithParam<ValidityCase> {};

// Plants the references on leaf "b", one level down, so the check has to pass through group "g" to
// find them.
TEST_P(AnnotationNodeValidity, ReportsTheFirstUnknownReference) {
  const ValidityCase& check = GetParam();
  auto root = tree(group("g", leaf("a"), leaf("b")), leaf("c"));
  auto& target = dynamic_cast<AnnotationGroup&>(*root->children[0]).children[1];
  target->associated = check.associated;
  target->dismiss = check.dismiss;
  // Starts the check at each top-level node but always hands over the whole root, because a
  // reference may point anywhere in the tree.
  const auto checkTree = [&root] {
    for (const auto& node : root->children) {
      node->checkValidity(*root);
    }
  };
  if (check.missing.empty()) {
    EXPECT_NO_THROW(checkTree());
    return;
  }
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] { checkTree(); }),
            check.missing + " has no corresponding node in tree!");
  // The node must keep its unknown reference; a check reports it but does not remove it.
  EXPECT_EQ(target->associated, check.associated) << "a failed check changes nothing";
}

// A node may refer to its own parent ("g") and even to itself ("b"). When both lists hold an
// unknown name, the associated one is reported first.
INSTANTIATE_TEST_SUITE_P(
    References, AnnotationNodeValidity,
    testing::Values(ValidityCase{"AllKnown", {"a", "g", "c"}, {"b"}, ""},
                    ValidityCase{"UnknownAssociated", {"a", "x"}, {}, "x"},
                    ValidityCase{"UnknownDismissed", {}, {"c", "y"}, "y"},
                    ValidityCase{"AssociatedBeforeDismissed", {"x"}, {"y"}, "x"},
                    ValidityCase{"CaseMatters", {"C"}, {}, "C"}),
    [](const testing::TestParamInfo<ValidityCase>& info) { return info.param.label; });

// Both group and child carry an unknown name, so the message shows which was checked first. Once
// the group's own list is cleared, the error has to come from the child.
TEST(AnnotationGroup, ChecksItselfBeforeItsChildren) {
  auto root = tree(group("g", leaf("a")));
  auto& g = dynamic_cast<AnnotationGroup&>(*root->children[0]);
  g.dismiss = {"fromGroup"};
  g.children[0]->associated = {"fromChild"};
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] { g.checkValidity(*root); }),
            "fromGroup has no corresponding node in tree!");
  g.dismiss.clear();
  EXPECT_THROW(g.checkValidity(*root), std::runtime_error) << "the child is checked too";
}

}  // namespace
