/*
 * Checks the search for a node by name or index, from the root or from a group, and the order in
 * which a tree is destroyed. The search goes depth first and returns the first match, with a group
 * tested before its children. This differs from the lookup in AnnotationMap, where the deepest and
 * last match wins. On a miss, the flag passed to findNode decides between a null pointer and an
 * exception whose text depends on the starting point. Results are compared by address, since names
 * and indexes repeat on purpose.
 */
#include <vyr/algorithms/tagging/AnnotationRoot.hpp>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <vyr/algorithms/tagging/AnnotationGroup.hpp>
#include <vyr/algorithms/tagging/AnnotationNode.hpp>

#include "support/AnnotationTrees.hpp"
#include "support/ThrownMessage.hpp"

namespace {

using vyr::algorithms::tagging::AnnotationGroup;
using vyr::algorithms::tagging::AnnotationNode;
using vyr::algorithms::tagging::AnnotationRoot;
using vyr::test::group;
using vyr::test::indexed;
using vyr::test::leaf;
using vyr::test::tree;

// Steps to a child without a cast at each call. A node that is not a group throws std::bad_cast
// and a bad position std::out_of_range, so a wrong tree fails loudly. The reference is valid only
// while the tree lives.
const AnnotationNode& child(const AnnotationNode& node, std::size_t position) {
  return *dynamic_cast<const AnnotationGroup&>(node).children.at(position);
}

// Top level: leaf "x" (index 3), group "g" (index 5) holding leaf "x" (index 5) and group "h"
// holding leaf "g" (index 3); then a top-level leaf "y" (index 5).
std::unique_ptr<AnnotationRoot> repeatedNames() {
  // The helper indexed gives the group its index 5, since group takes only a name and children.
  return tree(leaf("x", 3), indexed(group("g", leaf("x", 5), group("h", leaf("g", 3))), 5),
              leaf("y", 5));
}

// Visits x, g, g's leaf x, h, the leaf g inside h, then y. Index 3 therefore finds the top-level
// "x" before the deep "g", and index 5 finds group "g" before its child or "y".
TEST(AnnotationRoot, FindsTheFirstNodeInDepthFirstPreOrder) {
  const auto root = repeatedNames();
  const AnnotationNode& g = *root->children[1];
  EXPECT_EQ(root->findNode("x", false), root->children[0].get());
  EXPECT_EQ(root->findNode("g", false), &g) << "a group comes before its descendants";
  EXPECT_EQ(root->findNode("h", false), &child(g, 1));
  EXPECT_EQ(root->findNode("y", false), root->children[2].get());
  EXPECT_EQ(root->findNode(3, false), root->children[0].get());
  EXPECT_EQ(root->findNode(5, false), &g) << "a group's own index is tested before its children";
}

// A group's search includes the group itself but never leaves its subtree. So "x" gives the inner
// leaf although the root would return the top-level one, and "y" is not found at all.
TEST(AnnotationGroup, SearchesItselfThenItsSubtree) {
  const auto root = repeatedNames();
  const auto& g = dynamic_cast<const AnnotationGroup&>(*root->children[1]);
  const auto& h = dynamic_cast<const AnnotationGroup&>(child(g, 1));
  EXPECT_EQ(g.findNode("g", false), &g);
  EXPECT_EQ(h.findNode("g", false), &child(h, 0));
  EXPECT_EQ(g.findNode("x", false), &child(g, 0)) << "nodes outside the group are not seen";
  EXPECT_EQ(h.findNode(3, false), &child(h, 0));
  EXPECT_EQ(g.findNode("y", true), nullptr);
  EXPECT_EQ(h.findNode(5, true), nullptr);
}

// Each of these differs from a real name in case, length, spaces or encoding, so the search must
// not trim, shorten, decode or fold anything.
TEST(AnnotationRoot, MatchesNamesAsWholeCaseSensitiveStrings) {
  const auto root = tree(leaf("Sky blue"), leaf("sky"));
  for (const std::string name : {"Sky", "sky blue", "Sky blue ", " sky", "Sky%20blue"}) {
    EXPECT_EQ(root->findNode(name, true), nullptr) << name;
  }
  EXPECT_EQ(root->findNode("Sky blue", true), root->children[0].get());
}

// The field of an unindexed node holds -1, so comparing it alone would match here; the search has
// to test hasIndex first.
TEST(AnnotationRoot, NodesWithoutIndexNeverMatchAnIndex) {
  const auto root = tree(leaf("a"), group("g", leaf("b")));
  ASSERT_EQ(root->children[0]->index, -1);
  EXPECT_EQ(root->findNode(-1, true), nullptr);
}

// The plain base node stands in front and matches both name and index, yet the leaf behind it is
// returned. Inserting at the front moved that leaf to position 1.
TEST(AnnotationRoot, SkipsNodesThatAreNeitherLeavesNorGroups) {
  auto root = tree(leaf("a", 1));
  auto plain = std::make_unique<AnnotationNode>();
  plain->name = "a";
  plain->hasIndex = true;
  plain->index = 1;
  root->children.insert(root->children.begin(), std::move(plain));
  EXPECT_EQ(root->findNode("a", false), root->children[1].get());
  EXPECT_EQ(root->findNode(1, false), root->children[1].get());
}

// Selects one of four searches that find nothing: from root or group, by index or by name, with
// the error text expected.
struct MissCase {
  const char* label;
  bool fromRoot;
  bool byIndex;
  const char* message;
};

void PrintTo(const MissCase& testCase, std::ostream* out) { *out << testCase.label; }

class AnnotationSearchMiss : public testing::TestWithParam<MissCase> {};

// Runs the same failing search twice, once for each setting of the flag.
TEST_P(AnnotationSearchMiss, ReturnsNullOrThrowsItsMessage) {
  const MissCase& miss = GetParam();
  const auto root = tree(group("g", leaf("a", 1)));
  const auto& g = dynamic_cast<const AnnotationGroup&>(*root->children[0]);
  // Chooses start and key from the case. Each branch yields a pointer to a node, so a single
  // return type fits all four.
  const auto find = [&](bool noThrow) {
    if (miss.fromRoot) {
      return miss.byIndex ? root->findNode(-42, noThrow) : root->findNode("absent", noThrow);
    }
    return miss.byIndex ? g.findNode(-42, noThrow) : g.findNode("absent", noThrow);
  };
  EXPECT_EQ(find(true), nullptr);
  EXPECT_EQ(vyr::test::messageOf<std::runtime_error>([&] { find(false); }), miss.message);
}

// Searches from the root put the class name in front of the message, searches from a group do not.
// A missing index is written with the word "index" before its number.
INSTANTIATE_TEST_SUITE_P(
    Messages, AnnotationSearchMiss,
    testing::Values(
        MissCase{"RootByName", true, false,
                 "AnnotationRoot::findNode: annotation node not found: absent"},
        MissCase{"RootByIndex", true, true,
                 "AnnotationRoot::findNode: annotation node not found: index -42"},
        MissCase{"GroupByName", false, false, "findNode: annotation node not found: absent"},
        MissCase{"GroupByIndex", false, true, "findNode: annotation node not found: index -42"}),
    [](const testing::TestParamInfo<MissCase>& info) { return info.param.label; });

// With no children each search misses, even for an empty name or index 0, which shows that the
// root itself is not a candidate.
TEST(AnnotationRoot, EmptyRootFindsNothing) {
  const AnnotationRoot root;
  EXPECT_EQ(root.findNode("", true), nullptr);
  EXPECT_EQ(root.findNode(0, true), nullptr);
  EXPECT_THROW(
      {
        try {
          root.findNode("a b", false);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "AnnotationRoot::findNode: annotation node not found: a b");
          // Rethrown so that EXPECT_THROW sees the exception after its text has been compared.
          throw;
        }
      },
      std::runtime_error);
}

// Records the order in which nodes are destroyed.
struct RecordingLeaf : vyr::algorithms::tagging::AnnotationLeaf {
  // Keeps a pointer to the shared string, which must outlive the node because the destructor
  // writes to it.
  RecordingLeaf(std::string* record, char tag) : record(record), tag(tag) {}
  ~RecordingLeaf() override { *record += tag; }
  std::string* record;
  char tag;
};

// Expects "edca": the last child e goes first, then the inner group with its children d and c, and
// a last. The standard does not fix the order in which std::vector destroys its elements, so the
// node types have to see to it themselves.
TEST(AnnotationRoot, DestroysChildrenFromLastToFirst) {
  // Declared outside the block so it outlives the tree, whose destruction at the end of the block
  // fills it before the comparison.
  std::string record;
  {
    auto inner = std::make_unique<AnnotationGroup>();
    inner->children.push_back(std::make_unique<RecordingLeaf>(&record, 'c'));
    inner->children.push_back(std::make_unique<RecordingLeaf>(&record, 'd'));
    AnnotationRoot root;
    root.children.push_back(std::make_unique<RecordingLeaf>(&record, 'a'));
    root.children.push_back(std::move(inner));
    root.children.push_back(std::make_unique<RecordingLeaf>(&record, 'e'));
  }
  EXPECT_EQ(record, "edca");
}

}  // namespace
